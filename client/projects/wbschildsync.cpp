#include "wbschildsync.h"

#include "framework/genericmodelbase.h"
#include "session/linetreenode.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace WbsChildSync {

namespace {

GenericModelBase* modelOf(LineTreeNode* holder, List list)
{
    return list == List::Horizontal ? holder->horizontalNodes() : holder->verticalNodes();
}

const QVector<LineTreeNode*>& childrenOf(const LineTreeNode* holder, List list)
{
    return list == List::Horizontal ? holder->horizontalChildren() : holder->verticalChildren();
}

} // namespace

void sync(LineTreeNode* holder, List list, const QStringList& guids, const QHash<QString, QJsonObject>& objects,
          const Update& update, const Make& make)
{
    GenericModelBase* model = modelOf(holder, list);
    Q_EMIT model->beforeSync();

    QHash<QString, int> position;
    for (int i = 0; i < guids.size(); ++i) {
        if (!position.contains(guids.at(i)))
            position.insert(guids.at(i), i);
    }
    QSet<QString> wanted(position.keyBegin(), position.keyEnd());

    const QVector<LineTreeNode*> snapshot = childrenOf(holder, list);
    int row = 0;
    for (LineTreeNode* child : snapshot) {
        // A second child with the same guid is not wanted any more and leaves too.
        if (wanted.remove(child->guid())) {
            update(child, objects.value(child->guid()));
            ++row;
        } else if (list == List::Horizontal) {
            holder->removeHorizontalNodeByIndex(row);
        } else {
            holder->removeVerticalNodeByIndex(row);
        }
    }
    for (const QString& guid : guids) {
        if (!wanted.remove(guid))
            continue;
        LineTreeNode* child = make(guid, objects.value(guid));
        if (!child)
            continue;
        if (list == List::Horizontal)
            holder->addHorizontalNode(child, -1);
        else
            holder->addVerticalNode(child, -1);
    }

    order(holder, list, [&position](const LineTreeNode* child) {
        return position.value(child->guid(), std::numeric_limits<int>::max());
    });
    Q_EMIT model->afterSync();
}

void order(LineTreeNode* holder, List list, const std::function<int(const LineTreeNode*)>& rank)
{
    GenericModelBase* model = modelOf(holder, list);
    const QVector<LineTreeNode*>& children = childrenOf(holder, list);

    QVector<QPair<int, LineTreeNode*>> ranked;
    ranked.reserve(children.size());
    for (LineTreeNode* child : children)
        ranked.append({rank(child), child});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const QPair<int, LineTreeNode*>& l, const QPair<int, LineTreeNode*>& r) {
                         return l.first < r.first;
                     });

    // Row by row from the top, the child that belongs there is moved up from below: any
    // permutation ends in order, one row move per displaced child.
    for (int row = 0; row < ranked.size(); ++row) {
        LineTreeNode* wanted = ranked.at(row).second;
        const int from = children.indexOf(wanted, row);
        if (from > row)
            model->move(from, row);
    }
    if (!children.isEmpty())
        Q_EMIT model->dataChanged(model->index(0), model->index(children.size() - 1));
}

} // namespace WbsChildSync
