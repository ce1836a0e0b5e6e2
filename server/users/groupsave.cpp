/*
 * Saves a list of group changes in one transaction and tells subscribers which groups were
 * touched. onDoStuff checks the right and the form of the request, then passes the items in order
 * to a GroupItemWriter, which checks an item, creates the group if needed, and brings members,
 * name and rights to the stated values. Any item that fails throws, so the commit is reached only
 * when all were written. The validator is informed and the push sent after the commit. The answer
 * carries "errorInfo" once the items are being processed.
 */
#include "groupsave.h"

#include "accessrightsserver.h"
#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "links/linkserver.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "users/groupserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QVariantMap>

namespace AppServer {

namespace {


// Why one item of a save failed: reason, when set, goes to "errorInfo", message to the
// answer's message.
struct GroupItemFailure
{
    QString reason;
    QString message;
};

// For failures that carry no "reason": the text reaches only the answer's message, not
// "errorInfo".
GroupItemFailure failure(const QString& message)
{
    return GroupItemFailure{QString(), message};
}

// Writes the items of one save, inside the caller's transaction. save() answers the item's
// group guid or throws a GroupItemFailure.
class GroupItemWriter
{
public:
    // The session must not be null, as its database is read here. m_db has to stay declared before
    // m_groups and m_rights, because members are initialised in the order of declaration and both
    // are built from it.
    explicit GroupItemWriter(Session* session)
        : m_session(session)
        , m_db(session->database())
        , m_groups(m_db)
        , m_rights(m_db)
    {
    }

    QString save(const QJsonObject& item);

private:
    using Semantics = GroupServer::GroupSemantics;

    bool isLiveGroup(const QString& guid);
    void requireEntity(const QString& guid);
    QStringList memberGuids(const QJsonObject& item);
    QStringList rightNames(const QJsonValue& value, const QString& key);
    QHash<QString, QStringList> contextRights(const QJsonObject& item);
    void applyMembers(const QString& guid, const QStringList& members);
    void applyName(const QString& guid, const QString& name);

    Session* m_session;
    Database* m_db;
    GroupServer::SharedFunctionality m_groups;
    AccessRightsServer::SharedFunctionality m_rights;
};

QString GroupItemWriter::save(const QJsonObject& item)
{
    // Any action other than "add" and "remove", a missing one included, is an update and needs the
    // guid of a live group.
    const QString action = item.value(QStringLiteral("action")).toString();
    const bool add = action == QLatin1String("add");
    const bool remove = action == QLatin1String("remove");
    QString guid = item.value(QStringLiteral("guid")).toString();
    if (!add && !remove && guid.isEmpty())
        throw GroupItemFailure{QStringLiteral("Update kann wegen fehlender gruppen-guid nicht durchgeführt werden."), {}};
    if (add && !guid.isEmpty())
        throw GroupItemFailure{QStringLiteral("Gruppen-guid trotz 'add' action angegeben."), {}};
    if (remove && guid.isEmpty())
        throw GroupItemFailure{QStringLiteral("'Remove' kann wegen fehlender gruppen-guid nicht durchgeführt werden."), {}};
    // The type is read for "add" alone; an update that names a "groupType" does not change the
    // group's type.
    const Semantics::GroupType type =
        add ? Semantics::typeFromDbName(item.value(QStringLiteral("groupType")).toString()) : Semantics::None;
    if (add && type == Semantics::None)
        throw GroupItemFailure{QStringLiteral("groupType für 'add' erforderlich."), {}};
    if (!add && !isLiveGroup(guid))
        throw failure(QStringLiteral("Unknown group '%1'").arg(guid));

    // Everything is read and checked before the first write.
    const QStringList members = memberGuids(item);
    // Both stay empty for "remove", whose rights are not even read, so an unknown right name does
    // not stop a removal.
    QStringList access;
    QHash<QString, QStringList> contexts;
    if (!remove) {
        access = rightNames(item.value(QStringLiteral("access")), QStringLiteral("access"));
        contexts = contextRights(item);
    }

    if (add) {
        const QString context =
            item.value(QStringLiteral("context")).toObject().value(QStringLiteral("guid")).toString();
        if (!context.isEmpty())
            requireEntity(context);
        // Name, members and rights are not passed here; the steps below, shared with updates,
        // write them.
        guid = m_groups.createGroup(m_session, type, QString(), {}, context);
        if (guid.isEmpty())
            throw failure(QStringLiteral("Group of type '%1' not created").arg(Semantics::dbNameFromType(type)));
    }
    // This has to come before deleteGroup, which fails while the group keeps members. A "remove"
    // without "members" wants none, so all are taken out first.
    applyMembers(guid, members);
    if (remove) {
        if (!m_groups.deleteGroup(guid))
            throw failure(QStringLiteral("Group '%1' not deleted: it keeps members").arg(guid));
        return guid;
    }
    // An item states the full target, not a difference: an update without "name" empties the
    // stored name, just as one without "members" removes all members.
    applyName(guid, item.value(QStringLiteral("name")).toString());
    if (!m_rights.setAccessRights(guid, access, &contexts))
        throw failure(QStringLiteral("Rights of group '%1' not written").arg(guid));
    return guid;
}

bool GroupItemWriter::isLiveGroup(const QString& guid)
{
    // Both tests are needed: the guid must belong to a group, and that group must not be deleted.
    return m_groups.verifyGuidEntityType(guid) && Utility::SqlUtil(m_db).isLiveEntity(guid);
}

void GroupItemWriter::requireEntity(const QString& guid)
{
    if (DbEntityCache::instance()->entityIdFromGuid(guid, m_db) == 0)
        throw failure(QStringLiteral("Unknown entity '%1'").arg(guid));
}

QStringList GroupItemWriter::memberGuids(const QJsonObject& item)
{
    const QJsonValue value = item.value(QStringLiteral("members"));
    // A missing or null list counts as empty, while any other type, such as a single text, is
    // refused rather than read as "no members".
    if (!value.isUndefined() && !value.isNull() && !value.isArray())
        throw failure(QStringLiteral("'members' is not a list"));
    QStringList guids;
    for (const QJsonValue& member : value.toArray()) {
        const QString guid = member.toObject().value(QStringLiteral("guid")).toString();
        // Entries without a guid are skipped silently, but an unknown guid fails the item. Repeats
        // collapse to the first: a, b, a gives a, b.
        if (guid.isEmpty())
            continue;
        requireEntity(guid);
        if (!guids.contains(guid))
            guids.append(guid);
    }
    return guids;
}

QStringList GroupItemWriter::rightNames(const QJsonValue& value, const QString& key)
{
    // The key serves only the error text, so that a fault inside a context is reported as
    // "contextAccess.access".
    if (!value.isUndefined() && !value.isNull() && !value.isArray())
        throw failure(QStringLiteral("'%1' is not a list").arg(key));
    const QHash<QString, int> known = m_rights.allAccessRights();
    QStringList names;
    for (const QJsonValue& name : value.toArray()) {
        // For a value that is no text, such as 5, toString() is empty; going through toVariant()
        // puts the 5 into the message.
        if (!known.contains(name.toString()))
            throw failure(QStringLiteral("Unknown right '%1'").arg(name.toVariant().toString()));
        names.append(name.toString());
    }
    return names;
}

QHash<QString, QStringList> GroupItemWriter::contextRights(const QJsonObject& item)
{
    const QJsonValue value = item.value(QStringLiteral("contextAccess"));
    if (!value.isUndefined() && !value.isNull() && !value.isObject())
        throw failure(QStringLiteral("'contextAccess' is not an object"));
    QHash<QString, QStringList> rights;
    const QJsonObject contexts = value.toObject();
    for (auto context = contexts.constBegin(); context != contexts.constEnd(); ++context) {
        requireEntity(context.key());
        // A context without "access" is kept with an empty list instead of being left out.
        rights.insert(context.key(), rightNames(context.value().toObject().value(QStringLiteral("access")),
                                                QStringLiteral("contextAccess.access")));
    }
    return rights;
}

void GroupItemWriter::applyMembers(const QString& guid, const QStringList& members)
{
    const QStringList current = LinkServer::SharedFunctionality(m_db).enumerateLinksFast(guid, LinkTypeIds::Group, {});
    // Only the difference is written. With a and b present and b and c wanted, a is removed, c is
    // added and b keeps its link.
    const QSet<QString> wanted(members.cbegin(), members.cend());
    const QSet<QString> present(current.cbegin(), current.cend());
    QStringList toRemove;
    for (const QString& member : current) {
        // The stored links may name a member more than once, so the second test keeps it from
        // being listed twice. The added list needs no such test, as memberGuids has already
        // dropped repeats.
        if (!wanted.contains(member) && !toRemove.contains(member))
            toRemove.append(member);
    }
    QStringList toAdd;
    for (const QString& member : members) {
        if (!present.contains(member))
            toAdd.append(member);
    }
    if (!toRemove.isEmpty() && !m_groups.removeGroupMembers(guid, toRemove))
        throw failure(QStringLiteral("Members of group '%1' not removed").arg(guid));
    if (!toAdd.isEmpty() && !m_groups.addGroupMembers(guid, toAdd))
        throw failure(QStringLiteral("Members of group '%1' not added").arg(guid));
}

void GroupItemWriter::applyName(const QString& guid, const QString& name)
{
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(guid, m_db);
    QString stored;
    {
        // The block ends the reading query before the same table is written.
        OrvoSqlQuery query(m_db);
        query.prepare(QStringLiteral("SELECT field_value  FROM field_name_data WHERE field_name_data.entity_id = :eid"));
        query.bindValue(QStringLiteral(":eid"), entityId);
        if (query.exec() && query.next())
            stored = query.value(0).toString();
    }
    // An equal name needs no write. Without a stored row the text is null, which Qt treats as
    // equal to an empty name, so an unnamed group gets no row.
    if (stored == name)
        return;
    OrvoSqlQuery write(m_db);
    write.prepare(QStringLiteral("INSERT OR REPLACE INTO field_name_data (entity_id, field_value) VALUES (:eid, :value)"));
    write.bindValue(QStringLiteral(":eid"), entityId);
    write.bindValue(QStringLiteral(":value"), name);
    if (!write.exec())
        throw failure(QStringLiteral("Name of group '%1' not written").arg(guid));
}

} // namespace

QString GroupSave::staticSignature()
{
    return QStringLiteral("GroupSave");
}

QString GroupSave::signature() const
{
    return staticSignature();
}

QString GroupSave::eventName(int eventId)
{
    return eventId == GroupModified ? QStringLiteral("GroupModified") : QString();
}

void GroupSave::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    Session* session = event->session();
    QVariantMap errorInfo;
    bool answered = false;
    try {
        // Comes first and before answered is set, so a requester without the right gets
        // AccessDenied and no "errorInfo".
        if (!AccessValidator::instance()->validateAccess(event, AccessTypeIds::WriteGroups))
            throw DispatchResult::AccessDenied;
        const QVariant json = request->param(QStringLiteral("json")).value;
        // A missing "json" passes and reads as an empty list, which ends in OK with no group
        // touched.
        if (json.isValid() && json.userType() != QMetaType::QVariantList) {
            result->message = QStringLiteral("'json' is not a list");
            throw DispatchResult::ParameterError;
        }
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        // From here on every outcome carries "errorInfo", a failed transaction included;
        // GroupClient emits sigGroupsSaved only when it is there.
        answered = true;
        const QJsonArray items = QJsonArray::fromVariantList(json.toList());

        PushBatch pushes(this);
        QStringList touched;
        {
            SqlTransaction transaction(session->database());
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            GroupItemWriter writer(session);
            // Adds one guid per item in request order, including new and removed groups; two items
            // for the same group list it twice.
            for (const QJsonValue& item : items)
                touched.append(writer.save(item.toObject()));
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        // Called after the commit, so the validator hears only of rights that are really stored.
        AccessValidator::instance()->rightsChanged(session->database());
        queuePush(PushFactory::build(eventName(GroupModified), request,
                                     {EventData(QStringLiteral("guids"), touched),
                                      EventData(QStringLiteral("requestUserGuid"),
                                                AccessValidator::requestUserGuid(event))}),
                  PushToSubscribers);
        pushes.send();
        errorInfo.insert(QStringLiteral("success"), true);
        result->setResponseCode(DispatchResult::OK);
    } catch (const GroupItemFailure& itemFailure) {
        if (!itemFailure.reason.isEmpty())
            errorInfo.insert(QStringLiteral("reason"), itemFailure.reason);
        // An item failure has either a reason or a message. An update without a guid shows its
        // German reason in both places; an unknown group fills the message alone.
        result->message = itemFailure.message.isEmpty() ? itemFailure.reason : itemFailure.message;
        result->setResponseCode(DispatchResult::ExecError);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    if (answered) {
        errorInfo.insert(QStringLiteral("success"), result->responseCode == DispatchResult::OK);
        result->createData(QStringLiteral("errorInfo")).setValue(errorInfo);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
