#pragma once

// Holds, at the server, the requests of one function while closed: the session thread that
// received one waits in a before-call trigger until the test opens the gate, and with it every
// later request of that connection. A test keeps an answer on its way this way, to see what the
// client does meanwhile. Give its factory() to the TestServer; it starts open, and it opens when
// it goes, so no session thread is left waiting at the server's end. Header-only and without
// Q_OBJECT.

#include "functions/triggerproxy.h"
#include "support/testmodule.h"
#include "support/testserver.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

class RequestGate
{
public:
    RequestGate(const QString& module, const QString& function)
        : m_state(std::make_shared<State>())
    {
        m_state->module = module;
        m_state->function = function;
    }

    ~RequestGate() { open(); }

    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Adds the holding module to each session's modules.
    TestServer::ModuleFactory factory() const
    {
        const std::shared_ptr<State> state = m_state;
        return [state](QList<AppServer::ServerModule*>& modules) { modules.append(new GateModule(state)); };
    }

    void close()
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        m_state->closed = true;
    }

    // Lets the held requests and every later one through.
    void open()
    {
        {
            std::lock_guard<std::mutex> locker(m_state->mutex);
            m_state->closed = false;
        }
        m_state->opened.notify_all();
    }

    // How many requests wait at the gate now.
    int held() const
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        return m_state->held;
    }

private:
    struct State
    {
        QString module;
        QString function;
        std::mutex mutex;
        std::condition_variable opened;
        bool closed = false;
        int held = 0;
    };

    class GateModule : public TestModule
    {
    public:
        explicit GateModule(std::shared_ptr<State> state)
            : TestModule(QStringLiteral("RequestGate"), {})
            , m_state(std::move(state))
        {
        }

        void registerTriggerHandlers(AppServer::TriggerProxy* proxy) override
        {
            const std::shared_ptr<State> state = m_state;
            proxy->registerBeforeCallHandler(state->module, state->function, [state](AppServer::ProtocolEvent*) {
                std::unique_lock<std::mutex> locker(state->mutex);
                ++state->held;
                state->opened.wait(locker, [&state] { return !state->closed; });
                --state->held;
            });
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};
