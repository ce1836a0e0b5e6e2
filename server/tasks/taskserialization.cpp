#include "taskserialization.h"

#include "access/accessvalidator.h"
#include "db/sqlsavepoint.h"
#include "db/sqlutil.h"
#include "generic/genericserversharedfunctionality.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/dbrelationcache.h"
#include "schema/prioritydb.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/statusdb.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "tags/tagserversharedfunctionality.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace AppServer {

namespace {

using Selection = SerialDocument::PropertySelection;

// Named as the log lines of the import have always shown it, whatever the compiler makes of
// the declaration.
const char ImportSignature[] = "QString AppServer::importTaskEntity(AppServer::SerialDocument *, QJsonObject, "
                               "QHash<EntityType::Id, QSet<QString>>, SerialDocument::ModifyInstructions)";

const QString TagsKey = QStringLiteral("tags");
const QString ChildTasksKey = QStringLiteral("childTasks");
const QString EffortsKey = QStringLiteral("efforts");
const QString ResponsibleUserKey = QStringLiteral("responsibleUser");
const QString CreatorKey = QStringLiteral("creator");
const QString ActionsKey = QStringLiteral("actions");
const QString ParentProjectKey = QStringLiteral("parentProject");
const QString SubscribedUsersKey = QStringLiteral("subscribedUsers");
const QString PriorityKey = QStringLiteral("priority");
const QString StatusKey = QStringLiteral("status");
const QString NameKey = QStringLiteral("name");
const QString UsernameKey = QStringLiteral("username");

constexpr qint32 EffortEntityType = 9;
constexpr qint32 EffortLinkType = 23;
constexpr qint32 NormalPriorityId = 2;
constexpr qint32 OpenStatusId = 3;

QSet<QString> exportDefaults()
{
    return {NameKey, QStringLiteral("displayId"), ResponsibleUserKey, CreatorKey, QStringLiteral("creationDate"),
            StatusKey, PriorityKey, QStringLiteral("annotation"), TagsKey, QStringLiteral("color"),
            QStringLiteral("estimatedDuration"), ActionsKey, ChildTasksKey, SubscribedUsersKey};
}

QSet<QString> importDefaults()
{
    return {NameKey, ResponsibleUserKey, PriorityKey, QStringLiteral("annotation"), TagsKey, QStringLiteral("color"),
            QStringLiteral("estimatedDuration"), ActionsKey, ChildTasksKey, SubscribedUsersKey};
}

QSet<QString> selectedProperties(const Selection& selection, const QSet<QString>& defaults)
{
    const QSet<QString> selected = selection.value(EntityTypeIds::Task);
    return selected.isEmpty() ? defaults : selected;
}

// A store per call: its prepared statements are released before the caller recurses.
QStringList linkedGuids(Session* session, const QString& guid, qint32 linkType, qint32 entityType)
{
    return LinkServer::SharedFunctionality(session).enumerateLinksFast(guid, linkType, {entityType});
}

qint32 childOrderOption(Session* session)
{
    return DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, session->database());
}

// The children in stored child order, then those the order does not list in link order (as the
// work-breakdown tree places them), each once.
QStringList orderedChildren(Session* session, const QString& guid)
{
    QStringList children = linkedGuids(session, guid, LinkTypeIds::Child, EntityTypeIds::Task);
    children.removeDuplicates();
    const QStringList order =
        GenericServer::SharedFunctionality(session).getOrderData(guid, childOrderOption(session), 0).second;
    const QSet<QString> linked(children.cbegin(), children.cend());
    QStringList result;
    QSet<QString> placed;
    for (const QString& listed : order) {
        if (linked.contains(listed) && !placed.contains(listed)) {
            result.append(listed);
            placed.insert(listed);
        }
    }
    for (const QString& child : qAsConst(children)) {
        if (!placed.contains(child))
            result.append(child);
    }
    return result;
}

bool mayRead(Session* session, const QString& guid)
{
    return Utility::SqlUtil(session).isLiveEntity(guid, EntityTypeIds::Task)
        && AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::ReadContext);
}

QJsonArray exportAll(SerialDocument* document, qint32 entityType, const QStringList& guids, const Selection& selection)
{
    Serializer serializer(document, entityType, selection);
    QJsonArray array;
    for (const QString& guid : guids)
        array.append(serializer.exportEntity(guid));
    return array;
}

// A task without a responsible user exports {} for it.
QJsonObject exportUser(SerialDocument* document, const QString& guid, const Selection& selection)
{
    return guid.isEmpty() ? QJsonObject() : Serializer(document, EntityTypeIds::User, selection).exportEntity(guid);
}

// Only enabled actions (value 0 or more) belong to a copy; disabled ones are history.
QJsonArray exportActions(SerialDocument* document, const QString& guid, const Selection& selection)
{
    Session* session = document->session();
    const QStringList actions = linkedGuids(session, guid, LinkTypeIds::Child, EntityTypeIds::Action);
    PropertyAccess value(session, BundleIds::Action, PropertyAccess::Local);
    QStringList enabled;
    for (const QString& action : actions) {
        if (value.setEntityFromGuid(action) && value.readValue(PropertyIds::Value).toInt() >= 0)
            enabled.append(action);
    }
    return exportAll(document, EntityTypeIds::Action, enabled, selection);
}

QJsonObject exportTask(SerialDocument* document, const QString& guid, const Selection& selection, int depth,
                       QSet<QString>& visited);

QJsonArray exportChildren(SerialDocument* document, const QString& guid, const Selection& selection, int depth,
                          QSet<QString>& visited)
{
    QJsonArray array;
    if (depth >= TaskSerialization::MaxTreeDepth) {
        qDebug() << "exportTaskEntity: child tasks of" << guid << "left out below depth" << depth;
        return array;
    }
    for (const QString& child : orderedChildren(document->session(), guid)) {
        const QJsonObject object = exportTask(document, child, selection, depth + 1, visited);
        if (!object.isEmpty())
            array.append(object);
    }
    return array;
}

QJsonObject exportTask(SerialDocument* document, const QString& guid, const Selection& selection, int depth,
                       QSet<QString>& visited)
{
    Session* session = document->session();
    // A task met twice (a child link cycle or a shared child) is exported once.
    if (!session || visited.contains(guid) || !mayRead(session, guid))
        return {};
    visited.insert(guid);
    QSet<QString> names = selectedProperties(selection, exportDefaults());
    QJsonObject result;
    PropertyAccess access(session, BundleIds::Task, guid, PropertyAccess::Local);

    if (Serializer::consumeProperty(names, TagsKey)) {
        QStringList tags;
        for (const QJsonValue& tag : TagServer::SharedFunctionality(session).loadTags(guid)) {
            const QString tagGuid = tag.toObject().value(QStringLiteral("guid")).toString();
            if (!tagGuid.isEmpty())
                tags.append(tagGuid);
        }
        result.insert(TagsKey, exportAll(document, EntityTypeIds::Tag, tags, selection));
    }
    if (Serializer::consumeProperty(names, ChildTasksKey)) {
        names.remove(ParentProjectKey);
        result.insert(ChildTasksKey, exportChildren(document, guid, selection, depth, visited));
    }
    if (Serializer::consumeProperty(names, EffortsKey)) {
        result.insert(EffortsKey, exportAll(document, EffortEntityType,
                                            linkedGuids(session, guid, EffortLinkType, EffortEntityType), selection));
    }
    if (Serializer::consumeProperty(names, ResponsibleUserKey)) {
        result.insert(ResponsibleUserKey,
                      exportUser(document, access.readValue(PropertyIds::ResponsibleUser).toString(), selection));
    }
    if (Serializer::consumeProperty(names, CreatorKey)) {
        result.insert(CreatorKey, exportUser(document, access.readValue(PropertyIds::Creator).toString(), selection));
    }
    if (Serializer::consumeProperty(names, ActionsKey))
        result.insert(ActionsKey, exportActions(document, guid, selection));
    if (Serializer::consumeProperty(names, ParentProjectKey)) {
        const QStringList parents = linkedGuids(session, guid, LinkTypeIds::Parent, EntityTypeIds::Project);
        result.insert(ParentProjectKey, parents.isEmpty() ? QJsonObject()
                                                          : Serializer(document, EntityTypeIds::Project, selection)
                                                                .exportEntity(parents.first()));
    }
    if (Serializer::consumeProperty(names, SubscribedUsersKey)) {
        result.insert(SubscribedUsersKey,
                      exportAll(document, EntityTypeIds::User,
                                linkedGuids(session, guid, LinkTypeIds::Subscription, EntityTypeIds::User), selection));
    }
    Serializer::exportProperties(names, result, access);
    return result;
}

// The list under key, without the elements that a "remove" instruction names by one of
// matchKeys, followed by the instruction's "add" elements.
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

bool linkAll(Session* session, qint32 linkType, const QString& source, const QStringList& targets)
{
    if (targets.isEmpty())
        return true;
    const QPair<bool, QStringList> added =
        LinkServer::SharedFunctionality(session).addLinks(linkType, source, targets, QString());
    return added.first && added.second.size() == targets.size();
}

QString importTask(SerialDocument* document, QJsonObject object, const Selection& selection,
                   const SerialDocument::ModifyInstructions& instructions, int depth)
{
    enum ErrorCodes {
        NoWriteAccess = 0,
        CreateFailed = 1,
        TagImportFailed = 2,
        ActionImportFailed = 4,
        ActionLinkFailed = 5,
        ChildImportFailed = 6,
        ChildLinkFailed = 7,
        ChildOrderFailed = 8,
        SubscriptionLinkFailed = 9,
        IncompleteTask = 10,
    };
    Session* session = document->session();
    if (!session || !session->database())
        return QString();
    QSet<QString> names = selectedProperties(selection, importDefaults());
    const QString userGuid = session->userGuid();
    try {
        if (!AccessValidator::instance()->validateAccess(userGuid, AccessTypeIds::WriteTask, session->database()))
            throw NoWriteAccess;
        SqlSavepoint savepoint(session->database());
        if (!savepoint.isActive())
            throw CreateFailed;
        const QString guid = Utility::SqlUtil(session).createEntity(session, EntityTypeIds::Task);
        if (guid.isEmpty())
            throw CreateFailed;
        PropertyAccess access(session, BundleIds::Task, guid, PropertyAccess::Local);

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
            // An unknown user leaves the task without one.
            access.writeValue(PropertyIds::ResponsibleUser,
                              Serializer(document, EntityTypeIds::User, selection)
                                  .importEntity(object.value(ResponsibleUserKey).toObject()));
        }
        access.writeValue(PropertyIds::Priority, Serializer::consumeProperty(names, PriorityKey)
                                                     ? object.value(PriorityKey).toString()
                                                     : PriorityDb::instance()->priorityNameFromId(NormalPriorityId));
        access.writeValue(PropertyIds::Status, Serializer::consumeProperty(names, StatusKey)
                                                   ? object.value(StatusKey).toString()
                                                   : StatusDb::instance()->statusNameFromId(OpenStatusId));
        if (Serializer::consumeProperty(names, ActionsKey)) {
            Serializer serializer(document, EntityTypeIds::Action, selection);
            QStringList actions;
            for (const QJsonValue& action : object.value(ActionsKey).toArray()) {
                actions.append(serializer.importEntity(action.toObject()));
                if (actions.last().isEmpty())
                    throw ActionImportFailed;
            }
            if (!linkAll(session, LinkTypeIds::Child, guid, actions))
                throw ActionLinkFailed;
        }
        if (Serializer::consumeProperty(names, ChildTasksKey)) {
            const QJsonArray elements = object.value(ChildTasksKey).toArray();
            if (!elements.isEmpty() && depth >= TaskSerialization::MaxTreeDepth)
                throw ChildImportFailed;
            QStringList children;
            for (const QJsonValue& element : elements) {
                children.append(importTask(document, element.toObject(), selection, instructions, depth + 1));
                if (children.last().isEmpty())
                    throw ChildImportFailed;
            }
            if (!linkAll(session, LinkTypeIds::Child, guid, children))
                throw ChildLinkFailed;
            if (!children.isEmpty()
                && !GenericServer::SharedFunctionality(session).setOrderData(guid, children,
                                                                              childOrderOption(session), 0))
                throw ChildOrderFailed;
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
                throw SubscriptionLinkFailed;
        }
        for (auto it = instructions.setProperties.cbegin(); it != instructions.setProperties.cend(); ++it) {
            names.insert(it.key());
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
        }
        Serializer::importProperties(names, object, access);

        if (access.readValue(PropertyIds::Name).toString().isEmpty()
            || access.readValue(PropertyIds::Priority).toString().isEmpty()
            || access.readValue(PropertyIds::Status).toString().isEmpty())
            throw IncompleteTask;
        Utility::SqlUtil(session).touchEntity(guid, userGuid, false);
        if (!savepoint.commit())
            throw CreateFailed;
        return guid;
    } catch (ErrorCodes errorCode) {
        qDebug() << ImportSignature << "errorCode =" << int(errorCode);
        return QString();
    }
}

} // namespace

QJsonObject exportTaskEntity(SerialDocument* document, const QString& guid, const Selection& selection)
{
    QSet<QString> visited;
    return exportTask(document, guid, selection, 0, visited);
}

QString importTaskEntity(SerialDocument* document, const QJsonObject& object, const Selection& selection,
                         const SerialDocument::ModifyInstructions& instructions)
{
    return importTask(document, object, selection, instructions, 0);
}

} // namespace AppServer
