#pragma once

#include "serialization/serialdocument.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace AppServer {

class Session;

// The rows of a project import built in memory and written in one short savepoint, so that the
// database lock is held for the writes alone and not for the walk, the look-ups and the checks.
//
// It covers the trees templates and duplicates carry: projects and tasks with their values, child
// tasks, sub-projects and branches named by existing tags, without instructions and without
// references to other objects (tags, actions, users and subscribers, which the type handlers
// resolve). The rows are those the entity-by-entity import writes, in the same order.
//
// prepare() walks the document and reads what the writes need (rights, option ids, the branch
// tags), statement by statement, outside any transaction. write() checks in its savepoint that
// what prepare() relied on still holds (rights, branch tags, the statuses' types) and writes.
// Either may decline: the caller then imports entity by entity, which also names the reason of a
// failure. Runs on the session's thread. Not copyable.
class ProjectImportRows
{
public:
    using Selection = SerialDocument::PropertySelection;

    // projectNames and taskNames: the selected properties of each type, as the handlers import
    // them.
    ProjectImportRows(Session* session, const QSet<QString>& projectNames, const QSet<QString>& taskNames);

    // False when the document needs what only the entity-by-entity import does (see above), or
    // when a value it names is unknown to the store (a priority or status name, a branch tag the
    // importer would have to make).
    bool prepare(const QJsonObject& object, const SerialDocument::ModifyInstructions& instructions);
    // The new project's guid; nothing, with nothing written, when a check or a write failed.
    std::optional<QString> write();

private:
    Q_DISABLE_COPY(ProjectImportRows)

    struct Node
    {
        qint32 entityType = 0;
        QString guid;
        qint32 priorityId = 0;
        qint32 statusId = 0;
        QString status;
        // The remaining selected values, written through the properties.
        QVariantMap values;
    };
    struct LinkRow
    {
        qint32 linkType = 0;
        int source = 0;
        int target = 0;
        // The branch tag's entity id, 0 for none.
        qint32 context = 0;
    };
    struct OrderRow
    {
        // The node ordered; -1 for a branch's tag given by tagId (0 for the untagged branch).
        int node = -1;
        qint32 tagId = 0;
        int position = 0;
        int context = 0;
        qint32 option = 0;
        qint32 subcontext = 0;
        // Not a row: the order of context, option and subcontext was stored once more, which
        // drops the rows of that order that do not hold one of kept.
        bool dropsRest = false;
        QList<int> kept;
    };
    // One call of the link hook: the links of linkType from source to targets were written.
    struct LinkReport
    {
        qint32 linkType = 0;
        int source = 0;
        QList<int> targets;
    };

    bool addProject(const QJsonObject& object, int depth, int* index);
    bool addTask(const QJsonObject& object, int depth, int* index);
    int addNode(qint32 entityType, const QJsonObject& object, const QSet<QString>& names);
    bool addValues(int node, QSet<QString> names, const QJsonObject& object);
    void addLinks(qint32 linkType, int source, const QList<int>& targets, qint32 context);
    void addOrder(int context, const QList<int>& nodes, qint32 option, qint32 subcontext);
    bool branchTag(const QString& name, qint32* tagId);
    qint32 optionId(const QString& table, const QString& name);

    bool stillHolds();
    bool writeEntities(QList<qint32>* ids);
    bool writeRows(const QList<qint32>& ids);
    bool writeOrders(const QList<qint32>& ids);
    bool writeValues(const QList<qint32>& ids);
    void reportLinks();
    bool run(const QString& sql, const QVariantList& values, int expectedRows = -1);

    Session* m_session;
    const QSet<QString> m_projectNames;
    const QSet<QString> m_taskNames;
    bool m_needsWriteTask = false;
    qint32 m_childOption = 0;
    qint32 m_branchOption = 0;
    QHash<qint32, qint32> m_linkOptions;
    QHash<QString, qint32> m_optionIds;
    // Branch name to its tag's entity id as prepare() found it (0: untagged).
    QHash<QString, qint32> m_branchTags;
    bool m_mayWriteTags = false;

    QList<Node> m_nodes;
    // Node indexes in the order the entity-by-entity import finishes them (children first).
    QList<int> m_finished;
    QList<LinkRow> m_links;
    QList<OrderRow> m_orders;
    // The orders stored so far, as "context option subcontext".
    QSet<QString> m_ordered;
    QList<LinkReport> m_reports;
};

} // namespace AppServer
