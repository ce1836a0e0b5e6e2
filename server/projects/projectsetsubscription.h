#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ProjectSetSubscription" of the module "ProjectServer": subscribes the requester to the
// project "guid" ("subscriptionState" true) or unsubscribes it (anything that converts to
// false): a "subscription" link from the project to the requester's user, without context.
// Any reader of the project may do so; no write right is asked.
//
// The project is stamped for the requester and, after the commit, "SubscriptionStateChanged"
// with "guid" and "subscriptionState" goes to the requester's own subscribed sessions only.
// Answers OK with "guid" and "subscriptionState" (as received). ParameterError "Missing guid" /
// "Missing state" for an absent parameter and ParameterError for anything but a live project;
// AccessDenied without read_context on it (another user's private project included); ExecError
// when the link could not be written. A refusal changes and pushes nothing.
class ProjectSetSubscription : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        SubscriptionStateChanged = 0,
    };

    ProjectSetSubscription() = default;

    // "ProjectSetSubscription".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "SubscriptionStateChanged"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
