#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TaskSetSubscription" of the module "TaskServer": the requesting user subscribes to a task
// ("subscriptionState" true: a "subscription" link from the task to the user) or ends its
// subscription (false: the link goes), and the task is stamped as modified by the user.
// Subscribing twice, or unsubscribing while not subscribed, answers OK.
//
// Every reader of the task may do it: a live task with read_context, no write right. Answers OK
// with "guid" and "subscriptionState" (as received) and, after the commit, sends
// "SubscriptionStateChanged" with "guid" and "subscriptionState" (bool) to the requesting user's
// sessions only. A missing "guid" answers ParameterError "Missing guid", a missing
// "subscriptionState" ParameterError "Missing state", a guid that names no live task
// ParameterError, a task outside the requester's read_context (another user's private task
// included) AccessDenied, a failed link change ExecError; none of them changes anything or
// pushes.
class TaskSetSubscription : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        SubscriptionStateChanged = 0,
    };

    TaskSetSubscription() = default;

    // "TaskSetSubscription".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "SubscriptionStateChanged"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
