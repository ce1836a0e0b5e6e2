/*
 * Walks a saved tree with an explicit stack and reports changed nodes, either directly to a
 * callback or as a list gathered by a pool job. The asynchronous form runs the direct one in the
 * job, so both give the same order.
 */
#include "changedwbsnodes.h"

#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonValue>
#include <QPair>
#include <QVector>
#include <QtConcurrent>

void forEachChangedWbsNode(const QJsonObject& wbsTree, const std::function<void(const QString& guid)>& visit)
{
    // Nodes still to visit, the next one last, each with whether a changed node lies above it.
    QVector<QPair<QJsonObject, bool>> pending;
    pending.append({wbsTree.value(QStringLiteral("rootNode")).toObject(), false});
    while (!pending.isEmpty()) {
        const QPair<QJsonObject, bool> entry = pending.takeLast();
        const QJsonObject& node = entry.first;
        // The flag passes down: with "action" on A only, A's child B and grandchild C are visited
        // too.
        const bool changed = entry.second || node.contains(QStringLiteral("action"));
        if (changed)
            visit(node.value(QStringLiteral("guid")).toString());
        const QJsonArray children = node.value(QStringLiteral("children")).toArray();
        // Pushed backwards because takeLast() pops the end, so child 0 comes out first.
        for (int i = children.size() - 1; i >= 0; --i)
            pending.append({children.at(i).toObject(), changed});
    }
}

void findChangedWbsNodes(QObject* context, const QJsonObject& wbsTree,
                         const std::function<void(const QStringList& guids)>& found)
{
    // The watcher is context's child: gone with it, it reports nothing.
    auto* watcher = new QFutureWatcher<QStringList>(context);
    // Connected before setFuture(), so even a job that ends at once is reported.
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, found] {
        watcher->deleteLater();
        found(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([wbsTree] {
        QStringList guids;
        forEachChangedWbsNode(wbsTree, [&guids](const QString& guid) { guids.append(guid); });
        return guids;
    }));
}
