/*
 * Looks up one stored document and answers with its text. onDoStuff() gathers the answer in a
 * DispatchResult; a failed check throws a response code, which the catch writes into that result,
 * so success and failure meet at the same sigDone.
 */
#include "settingsload.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "protocol/requestevent.h"
#include "session/session.h"

namespace AppServer {

QString SettingsLoad::staticSignature()
{
    return QStringLiteral("SettingsLoad");
}

QString SettingsLoad::signature() const
{
    return staticSignature();
}

void SettingsLoad::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        // An absent key keeps the default code, ExecError, with the "Missing key" message.
        const QString key = getStringParameter(QStringLiteral("key"), request, result);
        if (key.isNull())
            throw DispatchResult::ExecError;
        // Set before the session and database are checked, so an answer that fails later still
        // names its key.
        result->createData(QStringLiteral("key")).setValue(key);
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        OrvoSqlQuery query(session->database());
        // The join turns the user's guid into the entity_id that the settings rows are stored
        // under. The brackets let key, an SQL keyword, serve as a column name.
        query.prepare(QStringLiteral("SELECT value  FROM field_settings_data       JOIN       entity_data ON guid = "
                                     ":user_guid WHERE field_settings_data.entity_id = entity_data.entity_id AND "
                                     "      [key] = :key"));
        query.bindValue(QStringLiteral(":user_guid"), session->userGuid());
        query.bindValue(QStringLiteral(":key"), key);
        if (!query.exec())
            throw DispatchResult::ExecError;
        // Saves bind the document as bytes, so the column holds a blob of UTF-8 text.
        if (query.next())
            result->createData(QStringLiteral("value")).setValue(QString::fromUtf8(query.value(0).toByteArray()));
        // Reached without a row too: "value" is then left out, which SettingsClient reads as a
        // null document.
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
