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
// It covers projects and tasks with their values, child tasks, sub-projects, branches named by
// existing tags, and the references the type handlers resolve with their default selections:
// tags (found by name, or made with "write_tags"), responsible users and subscribers (found, never
// changed: a user whose names the document would change goes entity by entity), and actions
// (made new). The rows are those the entity-by-entity import writes, in the
// same order; a tag or user that import would only rewrite with the value it holds is not
// rewritten, which leaves its rows as they are.
//
// prepare() walks the document and reads what the writes need (rights, option ids, tags, users),
// statement by statement, outside any transaction. write() checks in its savepoint that what
// prepare() relied on still holds (rights, tags, users and their values) and writes. Either may
// decline: the caller then imports entity by entity, which also names the reason of a failure.
// A document that import refuses for a reason prepare() sees (a tag the importer may not make)
// is refused by prepare() itself, before anything is written. Runs on the session's thread. Not
// copyable.
class ProjectImportRows
{
public:
    using Selection = SerialDocument::PropertySelection;

    // projectNames and taskNames: the selected properties of each type, as the handlers import
    // them; selection: the import's, of which the types of the references must name nothing.
    ProjectImportRows(Session* session, const QSet<QString>& projectNames, const QSet<QString>& taskNames,
                      const Selection& selection = Selection());

    // False when the document needs what only the entity-by-entity import does (see above), when
    // a value it names is unknown to the store (a priority or status name, a branch tag the
    // importer would have to make), or when refusal() names why the import fails.
    bool prepare(const QJsonObject& object, const SerialDocument::ModifyInstructions& instructions);
    // The code with which importProjectEntity fails, when prepare() found it; nothing otherwise.
    std::optional<int> refusal() const { return m_refusal; }
    // The new project's guid; nothing, with nothing written, when a check or a write failed.
    std::optional<QString> write();

private:
    Q_DISABLE_COPY(ProjectImportRows)

    // An entity the import makes (node >= 0) or an existing one (id and guid).
    struct Ref
    {
        int node = -1;
        qint32 id = 0;
        QString guid;
    };
    struct Node
    {
        qint32 entityType = 0;
        qint32 bundle = 0;
        // Actions are written as a client may write them.
        bool remote = false;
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
        Ref target;
        // The branch tag's entity id, 0 for none.
        qint32 context = 0;
    };
    struct OrderRow
    {
        Ref entity;
        int position = 0;
        int context = 0;
        qint32 option = 0;
        qint32 subcontext = 0;
        // Not a row: the order of context, option and subcontext was stored once more, which
        // drops the rows of that order that do not hold one of kept.
        bool dropsRest = false;
        QList<Ref> kept;
    };
    // One call of the link hook: the links of linkType from source to targets were written.
    struct LinkReport
    {
        qint32 linkType = 0;
        int source = 0;
        QList<Ref> targets;
    };
    // A user found by login name, with the values the import would write onto it as they are
    // stored (equal to the document's).
    struct FoundUser
    {
        qint32 id = 0;
        QVariantMap values;
    };

    bool addProject(const QJsonObject& object, int depth, int failure, int* index);
    bool addTask(const QJsonObject& object, int depth, int failure, int* index);
    int addNode(qint32 entityType, const QJsonObject& object, const QSet<QString>& names);
    bool addValues(int node, QSet<QString> names, const QJsonObject& object);
    bool addTags(int node, QSet<QString>& names, const QJsonObject& object, int failure);
    bool addTag(const QString& name, int failure, Ref* tag);
    bool addResponsibleUser(int node, QSet<QString>& names, const QJsonObject& object);
    bool addActions(int task, QSet<QString>& names, const QJsonObject& object);
    bool addSubscribers(int node, QSet<QString>& names, const QJsonObject& object);
    bool findUser(const QJsonObject& user, qint32* id);
    bool refuse(int failure);
    void addLinks(qint32 linkType, int source, const QList<Ref>& targets, qint32 context);
    void addOrder(int context, const QList<Ref>& entities, qint32 option, qint32 subcontext);
    bool branchTag(const QString& name, qint32* tagId);
    qint32 optionId(const QString& table, const QString& name);
    bool mirrors(qint32 entityType) const;
    bool linkOption(qint32 linkType);

    bool stillHolds();
    bool writeEntities(QList<qint32>* ids);
    bool writeRows(const QList<qint32>& ids);
    bool writeReferences(const QList<qint32>& ids);
    bool writeOrders(const QList<qint32>& ids);
    bool writeValues(const QList<qint32>& ids);
    void reportLinks();
    bool run(const QString& sql, const QVariantList& values, int expectedRows = -1);

    Session* m_session;
    const QSet<QString> m_projectNames;
    const QSet<QString> m_taskNames;
    const Selection m_selection;
    bool m_needsWriteTask = false;
    qint32 m_childOption = 0;
    qint32 m_branchOption = 0;
    QHash<qint32, qint32> m_linkOptions;
    QHash<QString, qint32> m_optionIds;
    // Branch name to its tag's entity id as prepare() found it (0: untagged).
    QHash<QString, qint32> m_branchTags;
    bool m_mayWriteTags = false;
    bool m_mayWriteUsers = false;
    std::optional<int> m_refusal;

    // Tag name to the tag the references use: an existing one (as prepare() found it, the only
    // live tag of that name) or one the import makes.
    QHash<QString, Ref> m_tags;
    // Login name, and the name a subscriber may be given by, to the user found (id 0: none).
    QHash<QString, FoundUser> m_usersByUsername;
    QHash<QString, qint32> m_usersByName;

    // In the order the entity-by-entity import makes the entities.
    QList<Node> m_nodes;
    // Node indexes in the order the entity-by-entity import writes their values (projects and
    // tasks when finished, children first; tags and actions when made).
    QList<int> m_valueOrder;
    // The entities the import marks as touched, in its order (an object's tags each time they are
    // attached, an object when finished).
    QList<Ref> m_touches;
    // Each object's tags, as the tag store attaches them.
    QList<QPair<int, Ref>> m_tagRows;
    // The responsible user of each object that names one found.
    QList<QPair<int, qint32>> m_responsibleUsers;
    QList<LinkRow> m_links;
    QList<OrderRow> m_orders;
    // The orders stored so far, as "context option subcontext".
    QSet<QString> m_ordered;
    QList<LinkReport> m_reports;
};

} // namespace AppServer
