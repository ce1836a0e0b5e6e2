#pragma once

// Raises, once armed, a push right after the next read of a chosen function in any session, as
// if another user's change had been stored just after that read: the push then reaches the
// asking client right behind the read's answer, while whatever asked is still loading the rest
// of what the read began. Give its factory() to the TestServer; arm it from the test's thread.
// Header-only and without Q_OBJECT.

#include "functions/triggerproxy.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/protocolevent.h"
#include "protocol/pushfactory.h"
#include "session/session.h"
#include "support/testmodule.h"
#include "support/testserver.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

class PushAfterRead
{
public:
    // After a call of readModule's readFunction, the push `event` of pushModule's pushFunction.
    PushAfterRead(const QString& readModule, const QString& readFunction, const QString& pushModule,
                  const QString& pushFunction, const QString& event)
        : m_state(std::make_shared<State>())
    {
        m_state->readModule = readModule;
        m_state->readFunction = readFunction;
        m_state->pushModule = pushModule;
        m_state->pushFunction = pushFunction;
        m_state->event = event;
    }

    TestServer::ModuleFactory factory() const
    {
        const std::shared_ptr<State> state = m_state;
        return [state](QList<AppServer::ServerModule*>& modules) { modules.append(new RaisingModule(state)); };
    }

    // The next read raises the push with data, once.
    void arm(const QList<AppServer::EventData>& data)
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        m_state->data = data;
        m_state->armed = true;
    }

    bool fired() const
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        return m_state->fired;
    }

private:
    struct State
    {
        QString readModule;
        QString readFunction;
        QString pushModule;
        QString pushFunction;
        QString event;
        mutable std::mutex mutex;
        QList<AppServer::EventData> data;
        bool armed = false;
        bool fired = false;
    };

    class RaisingModule : public TestModule
    {
    public:
        explicit RaisingModule(std::shared_ptr<State> state)
            : TestModule(QStringLiteral("PushAfterRead"), {})
            , m_state(std::move(state))
        {
        }

        void registerTriggerHandlers(AppServer::TriggerProxy* proxy) override
        {
            const std::shared_ptr<State> state = m_state;
            proxy->registerAfterCallHandler(state->readModule, state->readFunction,
                                            [state](AppServer::ProtocolEvent* event, AppServer::DispatchResult*) {
                QList<AppServer::EventData> data;
                {
                    std::lock_guard<std::mutex> locker(state->mutex);
                    if (!state->armed || !event->session())
                        return;
                    state->armed = false;
                    state->fired = true;
                    data = state->data;
                }
                const AppServer::EventTarget target(state->pushModule, state->pushFunction);
                event->session()->sendPushEvent(AppServer::PushFactory::build(state->event, target, data),
                                                AppServer::Session::PushToSubscribers);
            });
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};
