#pragma once

#include "links/linkserver.h"
#include "relations/linkserverquerytype.h"

#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace AppServer {

class DispatchResult;
class RequestEvent;

// What the four "LinkServer" functions share: reading their parameters and the common road of
// adding and removing links. Failures are thrown as DispatchResult::ResponseCode values, the
// way every server function raises them inside onDoStuff.
class LinkRequest
{
public:
    // The two rights the link functions check through the access validator.
    static constexpr int ReadContext = 7;
    static constexpr int WriteContext = 8;

    // The text of a required parameter; throws ParameterError when it is absent. An empty text
    // is present.
    static QString requiredText(RequestEvent* request, const QString& name);
    // The declared link type named by "linkType"; throws ParameterError when the parameter is
    // absent or names no declared type.
    static LinkServerQueryType requiredLinkType(RequestEvent* request);

    // addLinks or removeLinks of the link store, on the store made for the request's session.
    using Change = std::function<QPair<bool, QStringList>(LinkServer::SharedFunctionality& store, qint32 linkType,
                                                          const QString& srcGuid, const QStringList& tgtGuids,
                                                          const QString& contextGuid)>;

    // "LinkAdd" and "LinkRemove": reads "linkType", "srcGuid", "tgtGuids" and "contextGuid";
    // checks the source (validateAccess and write_context), drops targets outside the user's
    // write_context silently and refuses the whole request when validateAccess denies a
    // remaining target; runs change; then publishes eventName to every subscriber with
    // "srcGuid", listName (the targets change reports as really changed) and
    // "requestUserGuid", and answers OK with the same list under listName. Nothing is written
    // and nothing pushed on a refusal; a failed change (ExecError) pushes nothing. The store is
    // gone, and with it the database lock, before the push blocks on the listener.
    static DispatchResult* changeLinks(RequestEvent* request, const Change& change, const QString& eventName,
                                       const QString& listName);

private:
    LinkRequest() = delete;
};

} // namespace AppServer
