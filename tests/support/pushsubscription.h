#pragma once

#include "connection/pusheventsclient.h"
#include "session/orvosession.h"

#include <QObject>
#include <QStringList>
#include <QTest>

// Subscribes the session's main connection to every push id and waits until the server has
// confirmed each one. The push client lives in the connection's thread: its answers are taken
// queued into the calling thread (a spy would be filled from the other thread while this one
// reads it). False when the connection is not up, goes down meanwhile (at once, not at the
// time-out) or a confirmation did not come in time.
inline bool subscribeAll(OrvoSession& session, const QStringList& pushIds, int timeoutMs = 10000)
{
    auto* push = session.createClient<AppServer::PushEventsClient>(OrvoSession::Main);
    if (!push)
        return false;
    QObject context;
    int confirmed = 0;
    QObject::connect(push, &AppServer::PushEventsClient::sigSubscribed, &context, [&confirmed] { ++confirmed; });
    for (const QString& id : pushIds)
        push->subscribe(id);
    const auto down = [&session] {
        const AppServer::Client* connection = session.connection(OrvoSession::Main);
        return !connection || connection->connectionState() != AppServer::Client::ConnectionState::Connected;
    };
    const bool settled = QTest::qWaitFor([&] { return confirmed >= pushIds.size() || down(); }, timeoutMs);
    // Disconnected while the push client surely lives: once done it deletes itself in its thread,
    // and the context must not take the connection down from this thread at the same time.
    QObject::disconnect(push, nullptr, &context, nullptr);
    push->setDone();
    return settled && confirmed >= pushIds.size();
}
