#include "projectserialization.h"

#include "projectimportrows.h"

#include "access/accessvalidator.h"
#include "db/sqlsavepoint.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "tasks/entitytreeserialization.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <optional>

namespace AppServer {

namespace {
// Named apart from the helpers of other files that share a unity batch with this one.
namespace ProjectSerial {

using Selection = SerialDocument::PropertySelection;
using Tree = EntityTreeSerialization;

std::atomic<bool> g_rowImport{true};

// Named as the log lines of the import have always shown it, whatever the compiler makes of
// the declaration.
const char ImportSignature[] = "QString AppServer::importProjectEntity(AppServer::SerialDocument *, QJsonObject, "
                               "QHash<EntityType::Id, QSet<QString>>, SerialDocument::ModifyInstructions)";

const QString BranchesKey = QStringLiteral("branches");
const QString TasksKey = QStringLiteral("tasks");
const QString ProjectsKey = QStringLiteral("projects");
const QString NameKey = QStringLiteral("name");

QSet<QString> exportDefaults()
{
    static const QSet<QString> defaults{NameKey, QStringLiteral("displayId"), QStringLiteral("responsibleUser"),
                                        QStringLiteral("creator"), QStringLiteral("creationDate"),
                                        QStringLiteral("status"), QStringLiteral("priority"),
                                        QStringLiteral("annotation"), QStringLiteral("tags"),
                                        QStringLiteral("privateObject"), QStringLiteral("color"),
                                        QStringLiteral("estimatedDuration"), BranchesKey,
                                        QStringLiteral("subscribedUsers")};
    return defaults;
}

QSet<QString> importDefaults()
{
    static const QSet<QString> defaults{NameKey, QStringLiteral("responsibleUser"), QStringLiteral("priority"),
                                        QStringLiteral("annotation"), QStringLiteral("tags"),
                                        QStringLiteral("privateObject"), QStringLiteral("color"),
                                        QStringLiteral("estimatedDuration"), QStringLiteral("startDate"),
                                        QStringLiteral("finishDate"), BranchesKey,
                                        QStringLiteral("subscribedUsers")};
    return defaults;
}

// The project's child order lists its branches; each branch's members are ordered under the
// branch option, in the subcontext of the branch tag's entity id (0 for the untagged branch).
qint32 childOption(Session* session)
{
    return Tree::orderOption(session, LinkTypeIds::Child);
}

qint32 branchOption(Session* session)
{
    return Tree::orderOption(session, LinkTypeIds::Branch);
}

struct Branch
{
    int position = 0;
    qint32 subcontext = 0;
    QString guid;
};

// Every branch link (no page limit) grouped by its context, members in link order, each once.
QHash<QString, QStringList> branchMembers(Session* session, const QString& guid)
{
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = LinkTypeIds::Branch;
    parameters.srcGuid = guid;
    parameters.offsetCount = 0;
    parameters.flags = LinkServer::SharedFunctionality::ResolveContextGuid;
    const QJsonObject listing = LinkServer::SharedFunctionality(session).enumerateLinks(parameters);
    QHash<QString, QStringList> members;
    if (!listing.value(QStringLiteral("success")).toBool())
        return members;
    for (const QJsonValue& link : listing.value(QStringLiteral("links")).toArray()) {
        const QJsonObject entry = link.toObject();
        QStringList& list = members[entry.value(QStringLiteral("contextGuid")).toString()];
        const QString member = entry.value(QStringLiteral("linkedGuid")).toString();
        if (!member.isEmpty() && !list.contains(member))
            list.append(member);
    }
    return members;
}

// The branches with stored order, and those that only have links, by their position in the
// project's child order (unlisted ones count as 0), then by subcontext id, so that one project
// always exports alike.
QList<Branch> orderedBranches(Session* session, const QString& guid, const QHash<QString, QStringList>& members)
{
    const QHash<QString, int> positions = GenericServer::SharedFunctionality::makeHash(
        GenericServer::SharedFunctionality(session).getOrderData(guid, childOption(session), 0));
    QList<Branch> branches;
    QSet<QString> known;
    const QList<QPair<int, QString>> stored =
        GenericServer::SharedFunctionality(session).getOrderSubcontexts(guid, branchOption(session));
    for (const auto& pair : stored) {
        // A subcontext whose entity is gone reads as the untagged branch; that one comes once.
        if (known.contains(pair.second))
            continue;
        branches.append({positions.value(pair.second, 0), pair.first, pair.second});
        known.insert(pair.second);
    }
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        if (known.contains(it.key()))
            continue;
        const qint32 id = it.key().isEmpty()
            ? 0 : DbEntityCache::instance()->entityIdFromGuid(it.key(), session->database());
        branches.append({positions.value(it.key(), 0), id, it.key()});
    }
    std::sort(branches.begin(), branches.end(), [](const Branch& a, const Branch& b) {
        return a.position != b.position ? a.position < b.position : a.subcontext < b.subcontext;
    });
    return branches;
}

// The members in the branch's stored order, then those it does not list in link order.
QStringList orderedMembers(Session* session, const QString& guid, const Branch& branch, const QStringList& members,
                           bool onlyBranch)
{
    QStringList order = Tree::storedOrder(session, guid, branchOption(session), branch.subcontext);
    if (order.isEmpty() && onlyBranch) {
        order = Tree::storedOrder(session, guid, childOption(session), 0);
        if (order.isEmpty())
            order = Tree::linkedGuids(session, guid, LinkTypeIds::Child, {EntityTypeIds::Task, EntityTypeIds::Project});
    }
    return Tree::listedFirst(order, members);
}

QString branchName(Session* session, const QString& branchGuid)
{
    if (branchGuid.isEmpty())
        return QString();
    PropertyAccess tag(session, BundleIds::Tag, PropertyAccess::Local);
    return tag.setEntityFromGuid(branchGuid) ? tag.readValue(PropertyIds::Name).toString() : QString();
}

QJsonObject exportProject(SerialDocument* document, const QString& guid, const Selection& selection, int depth,
                          QSet<QString>& visited);

// The members of one branch in export order.
struct BranchMembers
{
    QString guid;
    QStringList members;
};

QJsonArray exportBranches(SerialDocument* document, const QString& guid, const Selection& selection, int depth,
                          QSet<QString>& visited)
{
    Session* session = document->session();
    const QHash<QString, QStringList> members = branchMembers(session, guid);
    QList<Branch> branches = orderedBranches(session, guid, members);
    if (branches.isEmpty())
        branches.append(Branch());
    // The tasks of all branches are exported together, so that their trees are read level by
    // level for the whole project rather than task by task.
    QList<BranchMembers> listed;
    QStringList tasks;
    for (const Branch& branch : qAsConst(branches)) {
        const QStringList linked = members.value(branch.guid);
        if (linked.isEmpty())
            continue;
        listed.append({branch.guid, orderedMembers(session, guid, branch, linked, branches.size() == 1)});
        for (const QString& member : qAsConst(listed.last().members)) {
            if (DbEntityCache::instance()->entityTypeIdFromGuid(member, session->database()) == EntityTypeIds::Task)
                tasks.append(member);
        }
    }
    const QVector<QJsonObject> exportedTasks = exportTaskEntities(document, tasks, selection);
    int nextTask = 0;
    QJsonArray result;
    for (const BranchMembers& branch : qAsConst(listed)) {
        QJsonArray taskObjects;
        QJsonArray projectObjects;
        for (const QString& member : branch.members) {
            const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(member, session->database());
            if (type == EntityTypeIds::Task) {
                const QJsonObject& object = exportedTasks.at(nextTask++);
                if (!object.isEmpty())
                    taskObjects.append(object);
            } else if (type == EntityTypeIds::Project) {
                if (depth >= ProjectSerialization::MaxTreeDepth) {
                    qDebug() << "exportProjectEntity: sub-project" << member << "left out below depth" << depth;
                    continue;
                }
                const QJsonObject object = exportProject(document, member, selection, depth + 1, visited);
                if (!object.isEmpty())
                    projectObjects.append(object);
            }
        }
        result.append(QJsonObject{{NameKey, branchName(session, branch.guid)},
                                  {TasksKey, taskObjects},
                                  {ProjectsKey, projectObjects}});
    }
    return result;
}

QJsonObject exportProject(SerialDocument* document, const QString& guid, const Selection& selection, int depth,
                          QSet<QString>& visited)
{
    Session* session = document->session();
    if (!Tree::enterReadable(session, guid, EntityTypeIds::Project, visited))
        return {};
    QSet<QString> names = Tree::selectedProperties(selection, EntityTypeIds::Project, exportDefaults());
    QJsonObject result;
    PropertyAccess access(session, BundleIds::Project, guid, PropertyAccess::Local);

    if (Serializer::consumeProperty(names, BranchesKey))
        result.insert(BranchesKey, exportBranches(document, guid, selection, depth, visited));
    Tree::exportReferences(document, guid, names, result, access, selection);
    Serializer::exportProperties(names, result, access);
    return result;
}

QString importProject(SerialDocument* document, QJsonObject object, const Selection& selection,
                      const SerialDocument::ModifyInstructions& instructions, int depth);

// The reasons of a failed import, as its log line numbers them.
enum ErrorCodes {
    NoWriteProjectRight = 0,
    TagImportFailed = 1,
    TaskImportFailed = 2,
    ProjectCreateFailed = 3,
    SubProjectImportFailed = 4,
    BranchTagCreateFailed = 5,
    ChildLinksFailed = 6,
    BranchLinksFailed = 7,
    BranchOrderFailed = 8,
    BranchListOrderFailed = 9,
    SubscriptionLinksFailed = 10,
    RequiredValueMissing = 11,
};

// The reason with which importProject would fail on the object for certain, found from the
// document and the importer's right to write tasks alone (see TaskSerialization::failsForCertain),
// in the order the import meets them: the branches' tasks and sub-projects, then the project's
// own values. Nothing when the import may succeed. Recurses at most MaxTreeDepth levels.
std::optional<ErrorCodes> certainFailure(bool mayWriteTasks, const QJsonObject& object, const Selection& selection,
                                         const SerialDocument::ModifyInstructions& instructions, int depth)
{
    const QSet<QString> names = Tree::selectedProperties(selection, EntityTypeIds::Project, importDefaults());
    if (names.contains(BranchesKey)) {
        for (const QJsonValue& element : object.value(BranchesKey).toArray()) {
            const QJsonObject branch = element.toObject();
            for (const QJsonValue& task : branch.value(TasksKey).toArray()) {
                if (!task.toObject().isEmpty()
                    && TaskSerialization::failsForCertain(mayWriteTasks, task.toObject(), selection, instructions))
                    return TaskImportFailed;
            }
            for (const QJsonValue& project : branch.value(ProjectsKey).toArray()) {
                if (project.toObject().isEmpty())
                    continue;
                if (depth >= ProjectSerialization::MaxTreeDepth
                    || certainFailure(mayWriteTasks, project.toObject(), selection, instructions, depth + 1))
                    return SubProjectImportFailed;
            }
        }
    }
    if (Tree::lacksRequiredValue(names, object, instructions))
        return RequiredValueMissing;
    return std::nullopt;
}

// The branch's tag: an existing one of that name, else a new one for a user with "write_tags";
// empty for the untagged branch and for users without that right.
QString branchTag(Session* session, const QString& name, bool& createFailed)
{
    createFailed = false;
    if (name.isEmpty())
        return QString();
    const QString found = Utility::SqlUtil(session->database()).guidFromName(name, EntityTypeIds::Tag);
    if (!found.isEmpty()
        || !AccessValidator::instance()->validateAccess(session->userGuid(), AccessTypeIds::WriteTags,
                                                        session->database()))
        return found;
    const QString made = Utility::SqlUtil(session).createEntity(session, EntityTypeIds::Tag);
    createFailed = made.isEmpty();
    if (!createFailed)
        PropertyAccess(session, BundleIds::Tag, made, PropertyAccess::Local).writeValue(PropertyIds::Name, name);
    return made;
}

QString importProject(SerialDocument* document, QJsonObject object, const Selection& selection,
                      const SerialDocument::ModifyInstructions& instructions, int depth)
{
    Session* session = document->session();
    if (!session || !session->database())
        return QString();
    QSet<QString> names = Tree::selectedProperties(selection, EntityTypeIds::Project, importDefaults());
    try {
        if (!AccessValidator::instance()->validateAccess(session->userGuid(), AccessTypeIds::WriteProject,
                                                         session->database()))
            throw NoWriteProjectRight;
        // A sub-project fails its parent, whose savepoint takes back the whole tree; one of its
        // own would only make SQLite journal every page written below it once more.
        std::optional<SqlSavepoint> savepoint;
        if (depth == 0) {
            // A document that cannot be imported is refused before its first write: the lock is
            // not held for a tree that would only be rolled back.
            const bool mayWriteTasks = AccessValidator::instance()->validateAccess(
                session->userGuid(), AccessTypeIds::WriteTask, session->database());
            if (const std::optional<ErrorCodes> failure =
                    certainFailure(mayWriteTasks, object, selection, instructions, depth))
                throw *failure;
            // The walk and the look-ups run outside the lock; the lock is held for the writes.
            // What that cannot cover, or what changed in between, goes entity by entity; what
            // the look-ups show to fail (a tag the importer may not make) fails before writing.
            if (g_rowImport) {
                ProjectImportRows rows(session, names, TaskSerialization::importedProperties(selection), selection);
                if (rows.prepare(object, instructions)) {
                    if (const std::optional<QString> written = rows.write())
                        return *written;
                } else if (const std::optional<int> refusal = rows.refusal()) {
                    throw ErrorCodes(*refusal);
                }
            }
            savepoint.emplace(session->database());
            if (!savepoint->isActive())
                throw ProjectCreateFailed;
        }
        const QString guid = Utility::SqlUtil(session).createEntity(session, EntityTypeIds::Project);
        if (guid.isEmpty())
            throw ProjectCreateFailed;
        PropertyAccess access(session, BundleIds::Project, guid, PropertyAccess::Local);

        Tree::importPriorityAndStatus(names, object, access);
        if (!Tree::importTags(document, guid, names, object, selection, instructions, ImportSignature))
            throw TagImportFailed;
        Tree::importResponsibleUser(document, names, object, access, selection);
        if (Serializer::consumeProperty(names, BranchesKey)) {
            Serializer tasks(document, EntityTypeIds::Task, selection, instructions);
            QStringList branchGuids;
            for (const QJsonValue& element : object.value(BranchesKey).toArray()) {
                const QJsonObject branch = element.toObject();
                bool createFailed = false;
                const QString tag = branchTag(session, branch.value(NameKey).toString(), createFailed);
                if (createFailed)
                    throw BranchTagCreateFailed;
                branchGuids.append(tag);
                QStringList members;
                for (const QJsonValue& task : branch.value(TasksKey).toArray()) {
                    if (task.toObject().isEmpty())
                        continue;
                    members.append(tasks.importEntity(task.toObject()));
                    if (members.last().isEmpty())
                        throw TaskImportFailed;
                }
                for (const QJsonValue& project : branch.value(ProjectsKey).toArray()) {
                    if (project.toObject().isEmpty())
                        continue;
                    if (depth >= ProjectSerialization::MaxTreeDepth)
                        throw SubProjectImportFailed;
                    members.append(importProject(document, project.toObject(), selection, instructions, depth + 1));
                    if (members.last().isEmpty())
                        throw SubProjectImportFailed;
                }
                if (!Tree::linkAll(session, LinkTypeIds::Child, guid, members))
                    throw ChildLinksFailed;
                if (!Tree::linkAll(session, LinkTypeIds::Branch, guid, members, tag))
                    throw BranchLinksFailed;
                const qint32 subcontext =
                    tag.isEmpty() ? 0 : DbEntityCache::instance()->entityIdFromGuid(tag, session->database());
                if (!GenericServer::SharedFunctionality(session).setOrderData(guid, members, branchOption(session),
                                                                               subcontext))
                    throw BranchOrderFailed;
            }
            if (!GenericServer::SharedFunctionality(session).setOrderData(guid, branchGuids, childOption(session), 0))
                throw BranchListOrderFailed;
        }
        if (!Tree::importSubscribers(document, guid, names, object, selection, instructions))
            throw SubscriptionLinksFailed;
        if (!Tree::importRemaining(session, guid, names, object, instructions, access))
            throw RequiredValueMissing;
        if (savepoint && !savepoint->commit())
            throw ProjectCreateFailed;
        return guid;
    } catch (ErrorCodes errorCode) {
        qDebug() << ImportSignature << "errorCode =" << int(errorCode);
        return QString();
    }
}

} // namespace ProjectSerial
} // namespace

QSet<QString> ProjectSerialization::importedProperties(const SerialDocument::PropertySelection& selection)
{
    return EntityTreeSerialization::selectedProperties(selection, EntityTypeIds::Project,
                                                       ProjectSerial::importDefaults());
}

void ProjectSerialization::setRowImport(bool enabled)
{
    ProjectSerial::g_rowImport = enabled;
}

QJsonObject exportProjectEntity(SerialDocument* document, const QString& guid,
                                const SerialDocument::PropertySelection& selection)
{
    QSet<QString> visited;
    return ProjectSerial::exportProject(document, guid, selection, 0, visited);
}

QString importProjectEntity(SerialDocument* document, const QJsonObject& object,
                            const SerialDocument::PropertySelection& selection,
                            const SerialDocument::ModifyInstructions& instructions)
{
    return ProjectSerial::importProject(document, object, selection, instructions, 0);
}

} // namespace AppServer
