#include "projectserialization.h"

#include "access/accessvalidator.h"
#include "db/sqlsavepoint.h"
#include "db/sqlutil.h"
#include "generic/genericserversharedfunctionality.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/prioritydb.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/statusdb.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "tags/tagserversharedfunctionality.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace AppServer {

namespace {
// Named apart from the helpers of other files that share a unity batch with this one.
namespace ProjectSerial {

using Selection = SerialDocument::PropertySelection;

// Named as the log lines of the import have always shown it, whatever the compiler makes of
// the declaration.
const char ImportSignature[] = "QString AppServer::importProjectEntity(AppServer::SerialDocument *, QJsonObject, "
                               "QHash<EntityType::Id, QSet<QString>>, SerialDocument::ModifyInstructions)";

const QString BranchesKey = QStringLiteral("branches");
const QString TasksKey = QStringLiteral("tasks");
const QString ProjectsKey = QStringLiteral("projects");
const QString TagsKey = QStringLiteral("tags");
const QString ResponsibleUserKey = QStringLiteral("responsibleUser");
const QString CreatorKey = QStringLiteral("creator");
const QString SubscribedUsersKey = QStringLiteral("subscribedUsers");
const QString PriorityKey = QStringLiteral("priority");
const QString StatusKey = QStringLiteral("status");
const QString NameKey = QStringLiteral("name");
const QString UsernameKey = QStringLiteral("username");

constexpr qint32 NormalPriorityId = 2;
constexpr qint32 OpenStatusId = 3;

QSet<QString> exportDefaults()
{
    static const QSet<QString> defaults{NameKey, QStringLiteral("displayId"), ResponsibleUserKey, CreatorKey,
                                        QStringLiteral("creationDate"), StatusKey, PriorityKey,
                                        QStringLiteral("annotation"), TagsKey, QStringLiteral("privateObject"),
                                        QStringLiteral("color"), QStringLiteral("estimatedDuration"), BranchesKey,
                                        SubscribedUsersKey};
    return defaults;
}

QSet<QString> importDefaults()
{
    static const QSet<QString> defaults{NameKey, ResponsibleUserKey, PriorityKey, QStringLiteral("annotation"),
                                        TagsKey, QStringLiteral("privateObject"), QStringLiteral("color"),
                                        QStringLiteral("estimatedDuration"), QStringLiteral("startDate"),
                                        QStringLiteral("finishDate"), BranchesKey, SubscribedUsersKey};
    return defaults;
}

QSet<QString> selectedProperties(const Selection& selection, const QSet<QString>& defaults)
{
    const QSet<QString> selected = selection.value(EntityTypeIds::Project);
    return selected.isEmpty() ? defaults : selected;
}

// The project's child order lists its branches; each branch's members are ordered under the
// branch option, in the subcontext of the branch tag's entity id (0 for the untagged branch).
qint32 childOption(Session* session)
{
    return DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, session->database());
}

qint32 branchOption(Session* session)
{
    return DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, session->database());
}

// A store per call: its prepared statements are released before the caller recurses.
QStringList linkedGuids(Session* session, const QString& guid, qint32 linkType, const QList<qint32>& entityTypes)
{
    return LinkServer::SharedFunctionality(session).enumerateLinksFast(guid, linkType, entityTypes);
}

QStringList orderOf(Session* session, const QString& guid, qint32 option, int subcontext)
{
    return GenericServer::SharedFunctionality(session).getOrderData(guid, option, subcontext).second;
}

bool mayRead(Session* session, const QString& guid)
{
    return Utility::SqlUtil(session).isLiveEntity(guid, EntityTypeIds::Project)
        && AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::ReadContext);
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
    QStringList order = orderOf(session, guid, branchOption(session), branch.subcontext);
    if (order.isEmpty() && onlyBranch) {
        order = orderOf(session, guid, childOption(session), 0);
        if (order.isEmpty())
            order = linkedGuids(session, guid, LinkTypeIds::Child, {EntityTypeIds::Task, EntityTypeIds::Project});
    }
    const QSet<QString> linked(members.cbegin(), members.cend());
    QStringList result;
    QSet<QString> placed;
    for (const QString& listed : qAsConst(order)) {
        if (linked.contains(listed) && !placed.contains(listed)) {
            result.append(listed);
            placed.insert(listed);
        }
    }
    for (const QString& member : members) {
        if (!placed.contains(member))
            result.append(member);
    }
    return result;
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

QJsonArray exportBranches(SerialDocument* document, const QString& guid, const Selection& selection, int depth,
                          QSet<QString>& visited)
{
    Session* session = document->session();
    const QHash<QString, QStringList> members = branchMembers(session, guid);
    QList<Branch> branches = orderedBranches(session, guid, members);
    if (branches.isEmpty())
        branches.append(Branch());
    Serializer tasks(document, EntityTypeIds::Task, selection);
    QJsonArray result;
    for (const Branch& branch : qAsConst(branches)) {
        const QStringList linked = members.value(branch.guid);
        if (linked.isEmpty())
            continue;
        QJsonArray taskObjects;
        QJsonArray projectObjects;
        for (const QString& member : orderedMembers(session, guid, branch, linked, branches.size() == 1)) {
            const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(member, session->database());
            if (type == EntityTypeIds::Task) {
                const QJsonObject object = tasks.exportEntity(member);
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

QJsonArray exportAll(SerialDocument* document, qint32 entityType, const QStringList& guids, const Selection& selection)
{
    Serializer serializer(document, entityType, selection);
    QJsonArray array;
    for (const QString& guid : guids)
        array.append(serializer.exportEntity(guid));
    return array;
}

// A project without a responsible user exports {} for it.
QJsonObject exportUser(SerialDocument* document, const QString& guid, const Selection& selection)
{
    return guid.isEmpty() ? QJsonObject() : Serializer(document, EntityTypeIds::User, selection).exportEntity(guid);
}

QJsonObject exportProject(SerialDocument* document, const QString& guid, const Selection& selection, int depth,
                          QSet<QString>& visited)
{
    Session* session = document->session();
    // A project met twice (a link cycle or a member of two branches) is exported once.
    if (!session || visited.contains(guid) || !mayRead(session, guid))
        return {};
    visited.insert(guid);
    QSet<QString> names = selectedProperties(selection, exportDefaults());
    QJsonObject result;
    PropertyAccess access(session, BundleIds::Project, guid, PropertyAccess::Local);

    if (Serializer::consumeProperty(names, BranchesKey))
        result.insert(BranchesKey, exportBranches(document, guid, selection, depth, visited));
    if (Serializer::consumeProperty(names, ResponsibleUserKey)) {
        result.insert(ResponsibleUserKey,
                      exportUser(document, access.readValue(PropertyIds::ResponsibleUser).toString(), selection));
    }
    if (Serializer::consumeProperty(names, CreatorKey))
        result.insert(CreatorKey, exportUser(document, access.readValue(PropertyIds::Creator).toString(), selection));
    if (Serializer::consumeProperty(names, TagsKey)) {
        QStringList tags;
        for (const QJsonValue& tag : TagServer::SharedFunctionality(session).loadTags(guid)) {
            const QString tagGuid = tag.toObject().value(QStringLiteral("guid")).toString();
            if (!tagGuid.isEmpty())
                tags.append(tagGuid);
        }
        result.insert(TagsKey, exportAll(document, EntityTypeIds::Tag, tags, selection));
    }
    if (Serializer::consumeProperty(names, SubscribedUsersKey)) {
        result.insert(SubscribedUsersKey,
                      exportAll(document, EntityTypeIds::User,
                                linkedGuids(session, guid, LinkTypeIds::Subscription, {EntityTypeIds::User}),
                                selection));
    }
    Serializer::exportProperties(names, result, access);
    return result;
}

// The list without the elements that a "remove" instruction names by one of matchKeys,
// followed by the instruction's "add" elements.
QJsonArray instructedList(const QJsonArray& list, const SerialDocument::ModifyInstructions& instructions,
                          qint32 entityType, const QString& key, const QStringList& matchKeys)
{
    QSet<QString> removed;
    for (const QJsonValue& entry : instructions.remove.value(entityType).value(key)) {
        for (const QString& matchKey : matchKeys) {
            const QString text = entry.toObject().value(matchKey).toString();
            if (!text.isEmpty())
                removed.insert(text);
        }
    }
    QJsonArray result;
    for (const QJsonValue& element : list) {
        const QJsonObject object = element.toObject();
        const bool dropped = std::any_of(matchKeys.cbegin(), matchKeys.cend(), [&](const QString& matchKey) {
            return removed.contains(object.value(matchKey).toString());
        });
        if (!dropped)
            result.append(element);
    }
    for (const QJsonValue& added : instructions.add.value(entityType).value(key))
        result.append(added);
    return result;
}

// A subscriber is only found, never made or changed here: by "name" when the element carries
// one, else through the user handler by "username".
QString subscriberGuid(SerialDocument* document, const QJsonObject& element, const Selection& selection)
{
    Session* session = document->session();
    const QString name = element.value(NameKey).toString();
    if (!name.isEmpty())
        return Utility::SqlUtil(session->database()).guidFromName(name, EntityTypeIds::User);
    if (element.value(UsernameKey).toString().isEmpty())
        return QString();
    return Serializer(document, EntityTypeIds::User, selection).importEntity(element);
}

bool linkAll(Session* session, qint32 linkType, const QString& source, const QStringList& targets,
             const QString& context = QString())
{
    if (targets.isEmpty())
        return true;
    const QPair<bool, QStringList> added =
        LinkServer::SharedFunctionality(session).addLinks(linkType, source, targets, context);
    return added.first && added.second.size() == targets.size();
}

QString importProject(SerialDocument* document, QJsonObject object, const Selection& selection,
                      const SerialDocument::ModifyInstructions& instructions, int depth);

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
    Session* session = document->session();
    if (!session || !session->database())
        return QString();
    QSet<QString> names = selectedProperties(selection, importDefaults());
    const QString userGuid = session->userGuid();
    try {
        if (!AccessValidator::instance()->validateAccess(userGuid, AccessTypeIds::WriteProject, session->database()))
            throw NoWriteProjectRight;
        SqlSavepoint savepoint(session->database());
        if (!savepoint.isActive())
            throw ProjectCreateFailed;
        const QString guid = Utility::SqlUtil(session).createEntity(session, EntityTypeIds::Project);
        if (guid.isEmpty())
            throw ProjectCreateFailed;
        PropertyAccess access(session, BundleIds::Project, guid, PropertyAccess::Local);

        access.writeValue(PropertyIds::Priority, Serializer::consumeProperty(names, PriorityKey)
                                                     ? object.value(PriorityKey).toString()
                                                     : PriorityDb::instance()->priorityNameFromId(NormalPriorityId));
        access.writeValue(PropertyIds::Status, Serializer::consumeProperty(names, StatusKey)
                                                   ? object.value(StatusKey).toString()
                                                   : StatusDb::instance()->statusNameFromId(OpenStatusId));
        if (Serializer::consumeProperty(names, TagsKey)) {
            const QJsonArray tags = instructedList(object.value(TagsKey).toArray(), instructions, EntityTypeIds::Tag,
                                                   TagsKey, {NameKey});
            Serializer serializer(document, EntityTypeIds::Tag, selection);
            QJsonArray collected;
            for (const QJsonValue& tag : tags) {
                const QString tagGuid = serializer.importEntity(tag.toObject());
                if (tagGuid.isEmpty())
                    throw TagImportFailed;
                collected.append(QJsonObject{{QStringLiteral("guid"), tagGuid}});
            }
            try {
                TagServer::SharedFunctionality(session).saveTags(guid, collected);
            } catch (const TagServer::SharedFunctionality::Error& error) {
                // It stops half-way; what it wrote must not outlive the import.
                qDebug() << ImportSignature << error.message();
                throw TagImportFailed;
            }
        }
        if (Serializer::consumeProperty(names, ResponsibleUserKey)) {
            // An unknown user leaves the project without one.
            access.writeValue(PropertyIds::ResponsibleUser,
                              Serializer(document, EntityTypeIds::User, selection)
                                  .importEntity(object.value(ResponsibleUserKey).toObject()));
        }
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
                if (!linkAll(session, LinkTypeIds::Child, guid, members))
                    throw ChildLinksFailed;
                if (!linkAll(session, LinkTypeIds::Branch, guid, members, tag))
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
        if (Serializer::consumeProperty(names, SubscribedUsersKey)) {
            const QJsonArray subscribers =
                instructedList(object.value(SubscribedUsersKey).toArray(), instructions, EntityTypeIds::User,
                               SubscribedUsersKey, {UsernameKey, NameKey});
            QStringList users;
            for (const QJsonValue& subscriber : subscribers) {
                const QString user = subscriberGuid(document, subscriber.toObject(), selection);
                if (!user.isEmpty() && !users.contains(user))
                    users.append(user);
            }
            if (!linkAll(session, LinkTypeIds::Subscription, guid, users))
                throw SubscriptionLinksFailed;
        }
        for (auto it = instructions.setProperties.cbegin(); it != instructions.setProperties.cend(); ++it) {
            names.insert(it.key());
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
        }
        Serializer::importProperties(names, object, access);

        if (access.readValue(PropertyIds::Name).toString().isEmpty()
            || access.readValue(PropertyIds::Priority).toString().isEmpty()
            || access.readValue(PropertyIds::Status).toString().isEmpty())
            throw RequiredValueMissing;
        Utility::SqlUtil(session).touchEntity(guid, userGuid, false);
        if (!savepoint.commit())
            throw ProjectCreateFailed;
        return guid;
    } catch (ErrorCodes errorCode) {
        qDebug() << ImportSignature << "errorCode =" << int(errorCode);
        return QString();
    }
}

} // namespace ProjectSerial
} // namespace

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
