#include "taskserialization.h"

#include "access/accessvalidator.h"
#include "db/sqlsavepoint.h"
#include "generic/genericserver.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "serialization/entitytreeserialization.h"
#include "serialization/serializer.h"
#include "session/session.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>

namespace AppServer {

namespace {

using Selection = SerialDocument::PropertySelection;
using Tree = EntityTreeSerialization;

// Named as the log lines of the import have always shown it, whatever the compiler makes of
// the declaration.
const char ImportSignature[] = "QString AppServer::importTaskEntity(AppServer::SerialDocument *, QJsonObject, "
                               "QHash<EntityType::Id, QSet<QString>>, SerialDocument::ModifyInstructions)";

const QString ChildTasksKey = QStringLiteral("childTasks");
const QString EffortsKey = QStringLiteral("efforts");
const QString ActionsKey = QStringLiteral("actions");
const QString ParentProjectKey = QStringLiteral("parentProject");

constexpr qint32 EffortEntityType = 9;
constexpr qint32 EffortLinkType = 23;

QSet<QString> exportDefaults()
{
    return {QStringLiteral("name"), QStringLiteral("displayId"), QStringLiteral("responsibleUser"),
            QStringLiteral("creator"), QStringLiteral("creationDate"), QStringLiteral("status"),
            QStringLiteral("priority"), QStringLiteral("annotation"), QStringLiteral("tags"), QStringLiteral("color"),
            QStringLiteral("estimatedDuration"), ActionsKey, ChildTasksKey, QStringLiteral("subscribedUsers")};
}

QSet<QString> importDefaults()
{
    return {QStringLiteral("name"), QStringLiteral("responsibleUser"), QStringLiteral("priority"),
            QStringLiteral("annotation"), QStringLiteral("tags"), QStringLiteral("color"),
            QStringLiteral("estimatedDuration"), ActionsKey, ChildTasksKey, QStringLiteral("subscribedUsers")};
}

// A task's child order is stored under the branch option.
qint32 childOrderOption(Session* session)
{
    return Tree::orderOption(session, LinkTypeIds::Branch);
}

QStringList orderedChildren(Session* session, const QString& guid)
{
    QStringList children = Tree::linkedGuids(session, guid, LinkTypeIds::Child, {EntityTypeIds::Task});
    children.removeDuplicates();
    return Tree::listedFirst(Tree::storedOrder(session, guid, childOrderOption(session), 0), children);
}

// Only enabled actions (value 0 or more) belong to a copy; disabled ones are history.
QJsonArray exportActions(SerialDocument* document, const QString& guid, const Selection& selection)
{
    Session* session = document->session();
    const QStringList actions = Tree::linkedGuids(session, guid, LinkTypeIds::Child, {EntityTypeIds::Action});
    PropertyAccess value(session, BundleIds::Action, PropertyAccess::Local);
    QStringList enabled;
    for (const QString& action : actions) {
        if (value.setEntityFromGuid(action) && value.readValue(PropertyIds::Value).toInt() >= 0)
            enabled.append(action);
    }
    return Tree::exportAll(document, EntityTypeIds::Action, enabled, selection);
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
    if (!Tree::enterReadable(session, guid, EntityTypeIds::Task, visited))
        return {};
    QSet<QString> names = Tree::selectedProperties(selection, EntityTypeIds::Task, exportDefaults());
    QJsonObject result;
    PropertyAccess access(session, BundleIds::Task, guid, PropertyAccess::Local);

    if (Serializer::consumeProperty(names, ChildTasksKey)) {
        names.remove(ParentProjectKey);
        result.insert(ChildTasksKey, exportChildren(document, guid, selection, depth, visited));
    }
    if (Serializer::consumeProperty(names, EffortsKey)) {
        result.insert(EffortsKey,
                      Tree::exportAll(document, EffortEntityType,
                                      Tree::linkedGuids(session, guid, EffortLinkType, {EffortEntityType}), selection));
    }
    if (Serializer::consumeProperty(names, ActionsKey))
        result.insert(ActionsKey, exportActions(document, guid, selection));
    if (Serializer::consumeProperty(names, ParentProjectKey)) {
        const QStringList parents = Tree::linkedGuids(session, guid, LinkTypeIds::Parent, {EntityTypeIds::Project});
        result.insert(ParentProjectKey, parents.isEmpty() ? QJsonObject()
                                                          : Serializer(document, EntityTypeIds::Project, selection)
                                                                .exportEntity(parents.first()));
    }
    Tree::exportReferences(document, guid, names, result, access, selection);
    Serializer::exportProperties(names, result, access);
    return result;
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
    QSet<QString> names = Tree::selectedProperties(selection, EntityTypeIds::Task, importDefaults());
    try {
        if (!AccessValidator::instance()->validateAccess(session->userGuid(), AccessTypeIds::WriteTask,
                                                         session->database()))
            throw NoWriteAccess;
        SqlSavepoint savepoint(session->database());
        if (!savepoint.isActive())
            throw CreateFailed;
        const QString guid = Utility::SqlUtil(session).createEntity(session, EntityTypeIds::Task);
        if (guid.isEmpty())
            throw CreateFailed;
        PropertyAccess access(session, BundleIds::Task, guid, PropertyAccess::Local);

        if (!Tree::importTags(document, guid, names, object, selection, instructions, ImportSignature))
            throw TagImportFailed;
        Tree::importResponsibleUser(document, names, object, access, selection);
        Tree::importPriorityAndStatus(names, object, access);
        if (Serializer::consumeProperty(names, ActionsKey)) {
            Serializer serializer(document, EntityTypeIds::Action, selection);
            QStringList actions;
            for (const QJsonValue& action : object.value(ActionsKey).toArray()) {
                actions.append(serializer.importEntity(action.toObject()));
                if (actions.last().isEmpty())
                    throw ActionImportFailed;
            }
            if (!Tree::linkAll(session, LinkTypeIds::Child, guid, actions))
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
            if (!Tree::linkAll(session, LinkTypeIds::Child, guid, children))
                throw ChildLinkFailed;
            if (!children.isEmpty()
                && !GenericServer::SharedFunctionality(session).setOrderData(guid, children,
                                                                              childOrderOption(session), 0))
                throw ChildOrderFailed;
        }
        if (!Tree::importSubscribers(document, guid, names, object, selection, instructions))
            throw SubscriptionLinkFailed;
        if (!Tree::importRemaining(session, guid, names, object, instructions, access))
            throw IncompleteTask;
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
