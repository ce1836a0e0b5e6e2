/*
 * Validates a key and a JSON value, stores them for the session's user and announces the change.
 * The order in onDoStuff() matters: the checks come before the database is touched, and the push
 * is built only after the commit. Failures are thrown as response codes to one catch, so a failed
 * write leaves the transaction's block early and skips the push.
 */
#include "settingssave.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "protocol/authtoken.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "session/session.h"

#include <QJsonDocument>

namespace AppServer {

namespace {

// The request's "value" as bytes: a byte array as sent (SettingsClient sends one), any other
// value as UTF-8 text.
QByteArray settingsValueBytes(RequestEvent* request)
{
    const QVariant value = request->param(QStringLiteral("value")).value;
    if (value.userType() == QMetaType::QByteArray)
        return value.toByteArray();
    return value.toString().toUtf8();
}

} // namespace

QString SettingsSave::staticSignature()
{
    return QStringLiteral("SettingsSave");
}

QString SettingsSave::signature() const
{
    return staticSignature();
}

QString SettingsSave::eventName(int eventId)
{
    // This text becomes part of the push id on the client side as well, through
    // SettingsClient::settingsModifiedPushId().
    return eventId == SettingsModified ? QStringLiteral("SettingsModified") : QString();
}

void SettingsSave::registerPushAuthenticators()
{
}

void SettingsSave::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString key = getStringParameter(QStringLiteral("key"), request, result);
        if (key.isNull())
            throw DispatchResult::ParameterError;
        result->createData(QStringLiteral("key")).setValue(key);
        // Asks only whether a value was sent; its content is judged by the parse that follows.
        if (getStringParameter(QStringLiteral("value"), request, result).isNull())
            throw DispatchResult::ParameterError;
        // Qt 5 gives a null document for anything but an object or an array at the top.
        const QJsonDocument document = QJsonDocument::fromJson(settingsValueBytes(request));
        // An empty object {} or array [] parses to an empty document, not a null one, so empty
        // settings can be saved.
        if (document.isNull()) {
            result->message = QStringLiteral("value is not a JSON object or array");
            throw DispatchResult::ParameterError;
        }
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;

        // Declared outside the transaction's block because it is needed after the commit. A throw
        // before that point comes ahead of queuePush(), so no change is announced that was not
        // stored.
        PushBatch pushes(this);
        {
            SqlTransaction transaction(session->database());
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            {
                // The inner block ends the query's life before commit() runs.
                OrvoSqlQuery query(session->database());
                // The subselect finds the entity_id for the user's guid, the same step
                // SettingsLoad makes with its join. OR REPLACE acts on a uniqueness conflict, so
                // overwriting the earlier row relies on the table's unique key.
                query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_settings_data (entity_id, [key], value) "
                                             "VALUES (  (   SELECT entity_id     FROM entity_data    WHERE guid = "
                                             ":user_guid  ),  :key,  :value )"));
                query.bindValue(QStringLiteral(":user_guid"), session->userGuid());
                query.bindValue(QStringLiteral(":key"), key);
                // Written from the parsed document and not from the received bytes: { "a" : 1 } is
                // stored as {"a":1}.
                query.bindValue(QStringLiteral(":value"), document.toJson(QJsonDocument::Compact));
                if (!query.exec())
                    throw DispatchResult::ExecError;
            }
            if (!transaction.commit())
                throw DispatchResult::ExecError;
        }
        // The push carries the key but not the document, so a session that wants the new content
        // has to load it.
        PushProtocol* push =
            PushFactory::build(eventName(SettingsModified), request, {EventData(QStringLiteral("key"), key)});
        // Settings are private: only the saving user's sessions may learn of the change.
        push->setRecipients({event->authToken()->userGuid()});
        queuePush(push, PushToSubscribers);
        pushes.send();
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
