/*
 * Answers a request for efforts: the parameters are gathered into one structure, the efforts are
 * listed and narrowed to those the requester may read within one read-only transaction, and the
 * rest is sent by column or as objects. At least one of source, context and creator has to be
 * given. Failures are thrown as response codes and answered through the same sigDone as a success.
 */
#include "timeeffortlist.h"

#include "access/accessvalidator.h"
#include "db/readonlysqltransaction.h"
#include "functions/serverclock.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"
#include "timetracking/timeeffortlistcolumns.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

#include <QVariantList>

namespace AppServer {

namespace {

// An absent parameter has an invalid value, which converts to an empty text, so the optional
// filters need no test for presence.
QString effortListText(RequestEvent* request, const QString& name)
{
    return request->param(name).value.toString();
}

// Absent or empty: a null date (no bound).
QDateTime effortListDate(RequestEvent* request, const QString& name)
{
    return TimeEffortServer::SharedFunctionality::fromDateText(effortListText(request, name));
}

} // namespace

QString TimeEffortList::staticSignature()
{
    return QStringLiteral("TimeEffortList");
}

QString TimeEffortList::signature() const
{
    return staticSignature();
}

void TimeEffortList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        TimeEffortServer::SharedFunctionality::EnumerateEffortParameters parameters;
        parameters.srcObjectGuid = getStringParameter(QStringLiteral("srcObjectGuid"), request, result);
        if (parameters.srcObjectGuid.isNull())
            throw DispatchResult::ParameterError;
        parameters.contextGuid = effortListText(request, QStringLiteral("contextGuid"));
        parameters.creatorGuid = effortListText(request, QStringLiteral("creatorGuid"));
        // Dates and filters do not count as a restriction here: a request with nothing but a
        // startDate is refused, while an empty srcObjectGuid with a creatorGuid passes.
        if (parameters.srcObjectGuid.isEmpty() && parameters.contextGuid.isEmpty()
            && parameters.creatorGuid.isEmpty()) {
            result->message = QStringLiteral("Tried to query for ALL efforts in the database.");
            throw DispatchResult::ParameterError;
        }
        parameters.commentFilter = effortListText(request, QStringLiteral("commentFilter"));
        parameters.fullTextFilter = effortListText(request, QStringLiteral("fullTextFilter"));
        parameters.tagFilter = request->param(QStringLiteral("tagFilter")).value.toStringList();
        parameters.rangeBegin = effortListDate(request, QStringLiteral("startDate"));
        parameters.rangeEnd = effortListDate(request, QStringLiteral("finishDate"));
        parameters.queryProperties = request->param(QStringLiteral("queryProperties")).value.toStringList();
        // selectRange is a shorthand that fills in the two dates when no properties are named.
        // With queryProperties {"comment"} it changes nothing, and the list stays {"comment"}.
        if (request->param(QStringLiteral("selectRange")).value.toBool() && parameters.queryProperties.isEmpty())
            parameters.queryProperties = QStringList{QStringLiteral("startDate"), QStringLiteral("finishDate")};

        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // Declared outside the transaction's block because the answer is built from it after the
        // transaction has ended.
        QVariantList efforts;
        {
            ReadonlySqlTransaction transaction(db);
            if (!transaction.isActive())
                throw DispatchResult::ExecError;
            TimeEffortServer::SharedFunctionality shared(session);
            QVariantList listed;
            if (!shared.listEfforts(parameters, listed)) {
                result->message = QStringLiteral("Failed to get TimeEffort list");
                throw DispatchResult::ExecError;
            }
            // Rights are applied after the listing, so efforts the requester may not read are left
            // out without an error; the answer can be OK with an empty list.
            efforts = shared.readableEfforts(AccessValidator::requestUserGuid(event), listed, parameters.creatorGuid);
        }
        // By column for the clients that read them (see TimeEffortListColumns); as objects for
        // every other one.
        QVariantMap columns;
        // When the conversion to columns fails, the objects are sent instead. The answer thus
        // holds one of the two forms, and a client that asks for columns must be able to read
        // both.
        if (request->param(QStringLiteral("columns")).value.toBool()
            && TimeEffortListColumns::fromObjects(efforts, columns))
            result->createData(QStringLiteral("effortColumns")).setValue(columns);
        else
            result->createData(QStringLiteral("effortObjects")).setValue(efforts);
        // Sent in whole seconds, so a clock at 12:00:05.900 arrives as 12:00:05.
        result->createData(QStringLiteral("serverTime")).setValue(ServerClock::nowUtc().toSecsSinceEpoch());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
