/*
 * Reads the requested properties of a list of messages, dropping those the requester may not read.
 * The guids first pass the reader check, then one property accessor is moved from message to
 * message and yields a JSON object for each. Both steps run inside one read transaction, which
 * ends before the answer is filled in.
 */
#include "mailgetproperties.h"

#include "access/accessvalidator.h"
#include "db/readonlysqltransaction.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "session/session.h"

#include <QJsonObject>
#include <QVariantList>

namespace AppServer {

QString MailGetProperties::staticSignature()
{
    return QStringLiteral("MailGetProperties");
}

QString MailGetProperties::signature() const
{
    return staticSignature();
}

void MailGetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QVariant guidsParam = request->param(QStringLiteral("guids")).value;
        const QVariant namesParam = request->param(QStringLiteral("properties")).value;
        if (!guidsParam.isValid() || !namesParam.isValid())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        using Store = MailServer::SharedFunctionality;
        // The accessor is set up once with the mail bundle and the requested names; the loop only
        // changes the entity it points at.
        PropertyAccess access(session, Store::MailBundleId, PropertyAccess::Remote);
        access.setProperties(namesParam.toStringList());

        QVariantList objects;
        {
            ReadonlySqlTransaction transaction(session->database());
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            const QStringList readable =
                Store(session).readableMails(AccessValidator::requestUserGuid(event), guidsParam.toStringList());
            DbEntityCache* entities = DbEntityCache::instance();
            for (const QString& guid : readable) {
                // A guid the accessor cannot take is skipped, so one bad entry does not fail the
                // whole request.
                if (!access.setEntityId(entities->entityIdFromGuid(guid, session->database())))
                    continue;
                QJsonObject object = access.readObject();
                // This test has to precede the insertion of "guid", after which no object would be
                // empty.
                if (object.isEmpty())
                    continue;
                object.insert(QStringLiteral("guid"), guid);
                objects.append(object.toVariantMap());
            }
        }
        // When nothing was readable the list is empty and the answer is still OK.
        result->createData(QStringLiteral("objects")).setValue(objects);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
