#include "usersetproperties.h"

#include "access/accessvalidator.h"
#include "functions/triggerproxy.h"
#include "protocol/pushevent.h"
#include "protocol/requestevent.h"
#include "push/authusermodified.h"
#include "push/pushauthregistry.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "session/servercontext.h"
#include "session/session.h"
#include "users/userserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

namespace AppServer {

namespace {

// What travels from the noting step to the report on the request itself, so that the
// function keeps nothing between requests: the candidate report records (a QJsonArray) and
// the guids of the users written (a QStringList).
const char* const NotedUsersProperty = "userSetPropertiesNoted";
const char* const WrittenUsersProperty = "userSetPropertiesWritten";

// The server this session reports through when it runs for an account; null otherwise.
ServerContext* accountServerOf(Session* session)
{
    ServerContext* server = session ? session->server() : nullptr;
    return server && !server->accountId().isEmpty() ? server : nullptr;
}

QString sentText(const QJsonObject& object, const QString& key)
{
    return object.value(key).toVariant().toString();
}

// The report record of one sent object, compared with the values stored now; an empty object
// when nothing of it is reported. The password only counts as sent: its value never enters the
// record.
QJsonObject userModificationRecord(PropertyAccess& stored, const QJsonObject& object, const QString& guid,
                                   const QString& adminGuid, const QString& requesterGuid)
{
    QJsonObject record;
    const auto noteIfChanged = [&](const QString& key) {
        const QString sent = sentText(object, key);
        if (!sent.isEmpty() && sent != stored.readValue(key).toString())
            record.insert(key, sent);
    };
    noteIfChanged(QStringLiteral("email"));
    // Retiring the administrator or oneself is not the account service's business.
    const QString archivedKey = QStringLiteral("archived");
    if (object.contains(archivedKey) && guid != adminGuid && guid != requesterGuid) {
        const bool sent = object.value(archivedKey).toVariant().toBool();
        if (sent != stored.readValue(archivedKey).toBool())
            record.insert(archivedKey, sent);
    }
    for (const QString& key : {QStringLiteral("inviteLanguage"), QStringLiteral("inviteMessage")}) {
        const QString sent = sentText(object, key);
        if (!sent.isEmpty())
            record.insert(key, sent);
    }
    // Names alone are not reported; they ride along with a change that is.
    if (record.isEmpty() && sentText(object, QStringLiteral("password")).isEmpty())
        return QJsonObject();
    noteIfChanged(QStringLiteral("firstname"));
    noteIfChanged(QStringLiteral("lastname"));
    record.insert(QStringLiteral("guid"), guid);
    record.insert(QStringLiteral("isAdmin"), guid == adminGuid);
    return record;
}

// Notes on the request, once, the report records of its objects as they compare with the
// stored values; nothing to note when the server does not run for an account.
void noteStoredUserValues(RequestEvent* request)
{
    if (request->property(NotedUsersProperty).isValid())
        return;
    QJsonArray records;
    Session* session = request->session();
    if (accountServerOf(session) && session->database()) {
        PropertyAccess stored(session, BundleIds::User, PropertyAccess::Local);
        const QString adminGuid = AccessValidator::instance()->adminGuid(session->database());
        const QString requesterGuid = AccessValidator::requestUserGuid(request);
        const QVariantList objects = request->param(QStringLiteral("objects")).value.toList();
        for (const QVariant& value : objects) {
            const QJsonObject object = QJsonObject::fromVariantMap(value.toMap());
            const QString guid = object.value(QStringLiteral("guid")).toString();
            // Anything but a user is not written either.
            if (guid.isEmpty() || !stored.setEntityFromGuid(guid))
                continue;
            const QJsonObject record = userModificationRecord(stored, object, guid, adminGuid, requesterGuid);
            if (!record.isEmpty())
                records.append(record);
        }
    }
    request->setProperty(NotedUsersProperty, records);
}

// The fallback of the access test: one's own user object may always be written.
DispatchResult::ResponseCode allowOwnUser(RequestEvent* request, const QJsonObject& object)
{
    const QString guid = object.value(QStringLiteral("guid")).toString();
    return !guid.isEmpty() && guid == AccessValidator::requestUserGuid(request) ? DispatchResult::OK
                                                                               : DispatchResult::AccessDenied;
}

} // namespace

UserSetProperties::UserSetProperties()
{
    // Connected before the module connects to sigDone, so the result is read while it is
    // still this function's.
    connect(this, &ServerFunction::sigDone, this, &UserSetProperties::reportWrittenUsers, Qt::DirectConnection);
}

QString UserSetProperties::staticSignature()
{
    return QStringLiteral("UserSetProperties");
}

QString UserSetProperties::signature() const
{
    return staticSignature();
}

QString UserSetProperties::eventName(int eventId)
{
    switch (eventId) {
    case UserModified:
        return QStringLiteral("UserModified");
    case CredentialsChanged:
        return QStringLiteral("CredentialsChanged");
    default:
        return QString();
    }
}

void UserSetProperties::registerPushAuthenticators()
{
    PushAuthRegistry::instance()->registerAuthenticator<AuthUserModified>(
        PushEvent::makeId(UserServer::staticName(), staticSignature(), eventName(UserModified)));
}

void UserSetProperties::registerBeforeCall(TriggerProxy* proxy)
{
    if (!proxy)
        return;
    proxy->registerBeforeCallHandler(UserServer::staticName(), staticSignature(), [](ProtocolEvent* event) {
        if (auto* request = qobject_cast<RequestEvent*>(event))
            noteStoredUserValues(request);
    });
}

void UserSetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // A session whose modules registered no before-call step notes the values here, still
    // before anything is written.
    noteStoredUserValues(request);
    request->setProperty(WrittenUsersProperty, QStringList());
    const PushFunc announce = [](RequestEvent* request, const QJsonObject& object) {
        defaultPushFunc(request, object, eventName(UserModified));
        QStringList written = request->property(WrittenUsersProperty).toStringList();
        written.append(object.value(QStringLiteral("guid")).toString());
        request->setProperty(WrittenUsersProperty, written);
    };
    processSetProperties(event, BundleIds::User, announce, VerifyAccessFunc(), &allowOwnUser);
}

void UserSetProperties::reportWrittenUsers(ProtocolEvent* event, DispatchResult* result)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request || !result || result->responseCode != DispatchResult::OK)
        return;
    // A successful answer means the writes are committed.
    const QStringList written = request->property(WrittenUsersProperty).toStringList();
    QJsonArray report;
    for (const QJsonValue& record : request->property(NotedUsersProperty).toJsonArray()) {
        if (written.contains(record.toObject().value(QStringLiteral("guid")).toString()))
            report.append(record);
    }
    request->setProperty(NotedUsersProperty, QVariant());
    if (ServerContext* server = accountServerOf(request->session()); server && !report.isEmpty())
        server->orvoUserModified(AccessValidator::requestUserGuid(request), report);
}

} // namespace AppServer
