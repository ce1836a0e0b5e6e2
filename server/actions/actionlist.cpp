/*
 * Answers with the live actions of one object. onDoStuff checks the parameter, then that the
 * object is live, then the read right, and only then loads the list through loadActions inside a
 * read-only transaction. Refusals are thrown as codes and leave through the same sigDone as the
 * list.
 */
#include "actionlist.h"

#include "access/accessvalidator.h"
#include "actions/actionserver.h"
#include "actions/actionserversharedfunctionality.h"
#include "db/readonlysqltransaction.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QJsonArray>

namespace AppServer {

QString ActionList::staticSignature()
{
    return QStringLiteral("ActionList");
}

QString ActionList::signature() const
{
    return staticSignature();
}

void ActionList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString parentGuid = getStringParameter(QStringLiteral("parentGuid"), request, result);
        // Absent and empty are treated alike here, both as ParameterError, whereas ActionCreate
        // answers ExecError for an absent parent.
        if (parentGuid.isEmpty())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // Tested before the right, so an unknown object gives ParameterError and not AccessDenied.
        if (!Utility::SqlUtil(session).isLiveEntity(parentGuid))
            throw DispatchResult::ParameterError;
        if (!AccessValidator::instance()->hasContextAccess(event->session(), parentGuid, AccessTypeIds::ReadContext))
            throw DispatchResult::AccessDenied;
        // Declared outside the block so that the list outlives the snapshot, which can then end
        // before the answer is built.
        QJsonArray actions;
        {
            // One snapshot: the links, the order and the properties of the same moment.
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            actions = ActionServer::SharedFunctionality(session).loadActions(parentGuid);
        }
        // An empty list is still answered with OK. The name "objects" is the one property reads
        // use too, which lets ActionClient decode both answers the same way.
        result->createData(QStringLiteral("objects")).setValue(actions.toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
