/*
 * Reads the requested properties of several notes inside one read-only transaction. One
 * PropertyAccess gets the bundle and the property names once and is then pointed at each note in
 * turn. A guid that fails a check is skipped without an error, so the answer can be shorter than
 * the request, and the caller has to match objects to notes by "guid", not by position.
 */
#include "notegetproperties.h"

#include "access/accessvalidator.h"
#include "db/readonlysqltransaction.h"
#include "messaging/noteserver.h"
#include "protocol/requestevent.h"
#include "schema/propertyaccess.h"
#include "session/session.h"

#include <QSet>
#include <QVariantList>

namespace AppServer {

QString NoteGetProperties::staticSignature()
{
    return QStringLiteral("NoteGetProperties");
}

QString NoteGetProperties::signature() const
{
    return staticSignature();
}

void NoteGetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const EventData& guidsParam = request->param(QStringLiteral("guids"));
        const EventData& namesParam = request->param(QStringLiteral("properties"));
        // Absent is not the same as empty: an empty list in "guids" is valid and gives OK with an
        // empty "objects".
        if (!guidsParam.value.isValid() || !namesParam.value.isValid())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;

        const QString userGuid = AccessValidator::requestUserGuid(event);
        PropertyAccess access(session, NoteServer::NoteBundle, PropertyAccess::Remote);
        access.setProperties(namesParam.value.toStringList());
        QVariantList objects;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            QSet<QString> handled;
            const QStringList guids = guidsParam.value.toStringList();
            for (const QString& guid : guids) {
                if (handled.contains(guid))
                    continue;
                // Marked before the checks, so a refused guid is not checked again when repeated.
                // The guids A, B, A are handled as A, B, in the order of their first appearance.
                handled.insert(guid);
                // Ownership comes first, so the access object is never pointed at a note that is
                // not the requester's.
                if (!NoteServer::isOwnNote(session, userGuid, guid) || !access.setEntityFromGuid(guid))
                    continue;
                QJsonObject object = access.readObject();
                // As the generic property read: a note that reads empty is left out.
                if (object.isEmpty())
                    continue;
                // Added only after the test for an empty object; with the guid already inside, no
                // object would ever count as empty.
                object.insert(QStringLiteral("guid"), guid);
                objects.append(object.toVariantMap());
            }
        }
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
