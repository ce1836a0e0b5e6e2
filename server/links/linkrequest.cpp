/*
 * Holds the parameter checks shared by the link functions and the whole course of an add or
 * remove. changeLinks reads the parameters, checks write access on source and targets, runs the
 * caller's change on a store, then publishes the outcome and returns it as a result. The order
 * matters: a request that is refused or whose change fails ends before the push, so subscribers
 * hear only of changes that succeeded.
 */
#include "linkrequest.h"

#include "access/accessvalidator.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"
#include "session/session.h"

namespace AppServer {

QString LinkRequest::requiredText(RequestEvent* request, const QString& name)
{
    const EventData& param = request->param(name);
    // Only an absent parameter is refused. An empty one passes, and a caller that cannot accept it
    // must test for it, as LinkList does with "guid".
    if (!param.value.isValid())
        throw DispatchResult::ParameterError;
    const QString text = param.value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

LinkServerQueryType LinkRequest::requiredLinkType(RequestEvent* request)
{
    // An unknown name would list nothing and write nothing while answering success; the
    // caller would not learn that it misspelt the type.
    const LinkServerQueryType type(requiredText(request, QStringLiteral("linkType")));
    if (!type.isValid())
        throw DispatchResult::ParameterError;
    return type;
}

DispatchResult* LinkRequest::changeLinks(RequestEvent* request, const Change& change, const QString& eventName,
                                         const QString& listName)
{
    // Created before the checks so that the catch below can store the code in it; the caller hands
    // it on through sigDone.
    auto* result = new DispatchResult(request);
    try {
        const LinkServerQueryType type = requiredLinkType(request);
        const QString srcGuid = requiredText(request, QStringLiteral("srcGuid"));
        const EventData& targetsParam = request->param(QStringLiteral("tgtGuids"));
        if (!targetsParam.value.isValid())
            throw DispatchResult::ParameterError;
        const QString contextGuid = request->param(QStringLiteral("contextGuid")).value.toString();

        Session* session = request->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        AccessValidator* validator = AccessValidator::instance();
        if (!validator->validateAccess(request, srcGuid)
            || validator->contextAccessFilter(session, {srcGuid}, WriteContext).isEmpty())
            throw DispatchResult::AccessDenied;
        const QStringList targets =
            validator->contextAccessFilter(session, targetsParam.value.toStringList(), WriteContext);
        // The filter above drops targets, while this check refuses the whole request: if c is
        // filtered out of a, b, c and b fails here, not even a is changed. The loop therefore has
        // to finish before the store is called.
        for (const QString& target : targets) {
            if (!validator->validateAccess(request, target))
                throw DispatchResult::AccessDenied;
        }

        QPair<bool, QStringList> changed;
        {
            LinkServer::SharedFunctionality store(session);
            changed = change(store, type.type, srcGuid, targets, contextGuid);
        }
        if (!changed.first)
            throw DispatchResult::ExecError;

        const QList<EventData> data{
            EventData(QStringLiteral("srcGuid"), srcGuid),
            EventData(listName, changed.second),
            EventData(QStringLiteral("requestUserGuid"), AccessValidator::requestUserGuid(request)),
        };
        // Push and answer carry the list the store reports as changed, which can be shorter than
        // the targets passed to it.
        session->sendPushEvent(PushFactory::build(eventName, request, data), Session::PushToSubscribers);
        result->createData(listName).setValue(changed.second);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    return result;
}

} // namespace AppServer
