#pragma once

// A client module that hands each push it listens to, with its id, event name and data, to a
// handler in the thread of a context object of the test, queued in the order the pushes came:
// the module lives in its connection's thread. Make it with OrvoSession::createClient, call
// reportPushesTo, then listenToPushEvent and subscribe. Header-only and without Q_OBJECT.

#include "connection/clientmodule.h"
#include "protocol/eventdata.h"
#include "protocol/pushevent.h"

#include <QMetaObject>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

class PushListener : public AppServer::ClientModule
{
public:
    struct Push
    {
        // PushEvent::makeId of the push.
        QString id;
        QString event;
        QVariantMap data;
    };
    using PushHandler = std::function<void(const Push& push)>;

    PushListener(const AppServer::AuthData& auth, AppServer::Client* client)
        : ClientModule(auth, client)
    {
    }

    // Once, in the test thread, before the module listens to a push. Once context is gone,
    // nothing reaches the handler any more. Without a handler, pushes are dropped.
    void reportPushesTo(QObject* context, PushHandler onPush)
    {
        {
            std::lock_guard<std::mutex> locker(m_relay->mutex);
            m_relay->context = context;
            m_relay->onPush = std::move(onPush);
        }
        // Direct, in the context's thread, before the context drops what was queued to it.
        QObject::connect(context, &QObject::destroyed, [relay = m_relay] {
            std::lock_guard<std::mutex> locker(relay->mutex);
            relay->context = nullptr;
        });
    }

protected:
    void pushEvent(AppServer::PushEvent* event, QString id) override
    {
        PushHandler onPush;
        {
            std::lock_guard<std::mutex> locker(m_relay->mutex);
            onPush = m_relay->onPush;
        }
        if (!onPush)
            return;
        Push push{id, event->eventName(), {}};
        for (auto it = event->params().cbegin(); it != event->params().cend(); ++it)
            push.data.insert(it.key(), it.value().value);
        deliver([onPush, push] { onPush(push); });
    }

    // Runs call in the context's thread after everything queued there before, such as this
    // module's queued signals; nothing once the context is gone.
    void deliver(std::function<void()> call) const
    {
        std::lock_guard<std::mutex> locker(m_relay->mutex);
        if (m_relay->context)
            QMetaObject::invokeMethod(m_relay->context, std::move(call), Qt::QueuedConnection);
    }

private:
    // Shared with the connection to the context's destroyed(), which may outlive the module:
    // the context is forgotten under the lock as it goes, so that nothing is posted to it after.
    struct Relay
    {
        // A std::mutex rather than a QMutex: ThreadSanitizer sees through it.
        std::mutex mutex;
        QObject* context = nullptr;
        PushHandler onPush;
    };

    std::shared_ptr<Relay> m_relay = std::make_shared<Relay>();
};
