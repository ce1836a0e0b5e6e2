/*
 * Answers a request for the stored manual ordering of one source object. The steps run from
 * parameter to database to access check to read, and each failure throws a response code that the
 * single catch block puts into the result. Every request thus ends in one sigDone.
 */
#include "genericgetorderdata.h"

#include "access/accessvalidator.h"
#include "generic/genericserver.h"
#include "generic/genericsetorderdata.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"

namespace AppServer {

QString GenericGetOrderData::staticSignature()
{
    return QStringLiteral("GenericGetOrderData");
}

QString GenericGetOrderData::signature() const
{
    return staticSignature();
}

void GenericGetOrderData::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString srcGuid = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
        // Tests for null, not for empty: a text that is present but empty goes on to the access
        // check.
        if (srcGuid.isNull())
            throw DispatchResult::ExecError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // The filter gets a list of one guid, so an empty answer means that this source was
        // refused.
        if (AccessValidator::instance()->contextAccessFilter(session, {srcGuid}, AccessTypeIds::ReadContext).isEmpty())
            throw DispatchResult::AccessDenied;

        // Option and subcontext are resolved by the helpers of GenericSetOrderData, so reading and
        // writing address the same ordering.
        const qint32 option = GenericSetOrderData::storedOption(request, db);
        GenericServer::SharedFunctionality::OrderData order;
        {
            // The inner block destroys the store before the result is filled and sent.
            GenericServer::SharedFunctionality store(session);
            order = store.getOrderData(srcGuid, option, GenericSetOrderData::subcontext(request));
        }
        // The first member tells whether the read worked. An empty list with a true flag is a
        // valid answer, not an error.
        if (!order.first)
            throw DispatchResult::ExecError;
        result->createData(QStringLiteral("orderedGuids")).setValue(order.second);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
