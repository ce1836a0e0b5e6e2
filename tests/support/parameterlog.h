#pragma once

// Records, at the server, one parameter of every request of one function, in the order the
// requests reached it: a module of the tests only that hooks the function's calls in every
// session (a before-call trigger). For what a client sent, as the server read it, such as the
// offsets of list pages. Give its factory() to the TestServer's module factory; read from the
// test's thread. Header-only and without Q_OBJECT.

#include "functions/triggerproxy.h"
#include "protocol/requestevent.h"
#include "support/testmodule.h"
#include "support/testserver.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class ParameterLog
{
public:
    ParameterLog(const QString& module, const QString& function, const QString& parameter)
        : m_state(std::make_shared<State>())
    {
        m_state->module = module;
        m_state->function = function;
        m_state->parameter = parameter;
    }

    // Adds the recording module to the session's modules.
    void addTo(QList<AppServer::ServerModule*>& modules) const { modules.append(new RecordingModule(m_state)); }

    // The parameter's values, oldest first (invalid where a request lacked it).
    QVariantList values() const
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        return m_state->values;
    }

    void clear()
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        m_state->values.clear();
    }

private:
    struct State
    {
        QString module;
        QString function;
        QString parameter;
        // A std::mutex rather than a QMutex: ThreadSanitizer sees through it.
        std::mutex mutex;
        QVariantList values;
    };

    class RecordingModule : public TestModule
    {
    public:
        explicit RecordingModule(std::shared_ptr<State> state)
            : TestModule(QStringLiteral("ParameterLog"), {})
            , m_state(std::move(state))
        {
        }

        void registerTriggerHandlers(AppServer::TriggerProxy* proxy) override
        {
            const std::shared_ptr<State> state = m_state;
            proxy->registerBeforeCallHandler(state->module, state->function, [state](AppServer::ProtocolEvent* event) {
                auto* request = qobject_cast<AppServer::RequestEvent*>(event);
                if (!request)
                    return;
                const QVariant value = request->param(state->parameter).value;
                std::lock_guard<std::mutex> locker(state->mutex);
                state->values.append(value);
            });
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};
