#pragma once

#include <QString>

namespace AppServer {

class DispatchResult;
class RequestEvent;
class ServerFunction;

// A link between one object and the requesting user that only this user sets and hears of: a
// subscription, an active mark. Runs the whole request of such a function: reads "guid" and the
// state parameter, checks that the object is live and within the requester's read_context,
// adds the link for a true state or removes it for a false one, stamps the object for the user
// and, after the commit, pushes the new state to the user's own sessions.
//
// Setting the present state again answers OK. Answers on the given result: OK with "guid" and
// the state parameter as received; ParameterError "Missing guid" or "Missing state" for an
// absent parameter, ParameterError for a guid naming no live object of the type, AccessDenied
// without read_context, ExecError when the link could not be written. A refusal changes and
// pushes nothing.
class UserLinkState
{
public:
    // Which end of the link the user stands at.
    enum UserEnd {
        UserIsSource,
        UserIsTarget,
    };

    struct Kind
    {
        qint32 entityType;
        qint32 linkType;
        UserEnd userEnd;
        // The request's, the answer's and the push's name of the state, such as
        // "subscriptionState".
        QString stateName;
        QString pushEventName;
        // Stamps only the user's private record of the object, not the object itself.
        bool touchPrivately;
    };

    explicit UserLinkState(const Kind& kind);

    // Answers on result; the push leaves through function.
    void apply(ServerFunction* function, RequestEvent* request, DispatchResult* result) const;

private:
    // Throws ExecError when the state could not be set.
    void setLink(ServerFunction* function, RequestEvent* request, const QString& guid, const QString& user,
                 bool linked) const;

    Kind m_kind;
};

} // namespace AppServer
