#pragma once

// A session's subscriptions are in force at the server only once the server has handled them:
// ClientDispatchProxy::isSubscribed() says that the subscription was asked for, not that it
// arrived. The server handles the requests of one connection in order, so one request with an
// answer, sent after them on the main connection, tells when everything sent before is handled.
// A test that makes a change and waits for its push calls this first. The request is the
// withdrawal of a subscription nobody holds: it changes nothing and loads nothing that a test
// might count.

#include "connection/pusheventsclient.h"
#include "session/orvosession.h"

#include <QObject>
#include <QTest>

// Whether the server answered a request of session's main connection within timeoutMs.
inline bool serverCaughtUp(OrvoSession& session, int timeoutMs)
{
    auto* pushes = session.createClient<AppServer::PushEventsClient>(OrvoSession::Main);
    if (!pushes)
        return false;
    QObject context;
    bool answered = false;
    // A refusal is an answer as well, and it comes in the same order.
    QObject::connect(pushes, &AppServer::PushEventsClient::sigUnsubscribed, &context, [&answered] { answered = true; });
    QObject::connect(pushes, &AppServer::ClientModule::sigError, &context, [&answered] { answered = true; });
    pushes->unsubscribe(QStringLiteral("RoundTrip;RoundTrip;RoundTrip"));
    pushes->setDone();
    return QTest::qWaitFor([&answered] { return answered; }, timeoutMs);
}
