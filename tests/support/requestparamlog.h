#pragma once

// Logs, at the server, the parameters of every request of one function as the server received
// them, in arrival order and with the guid of the user who sent it: a module of the tests only that hooks the
// function's calls in every session (a before-call trigger). Give its factory() to the
// TestServer; read the log from the test's thread. Header-only and without Q_OBJECT.

#include "functions/triggerproxy.h"
#include "protocol/requestevent.h"
#include "support/testmodule.h"
#include "support/testserver.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

class RequestParamLog
{
public:
    RequestParamLog(const QString& module, const QString& function)
        : m_state(std::make_shared<State>())
    {
        m_state->module = module;
        m_state->function = function;
    }

    // Adds the logging module to each session's modules.
    TestServer::ModuleFactory factory() const
    {
        const std::shared_ptr<State> state = m_state;
        return [state](QList<AppServer::ServerModule*>& modules) { modules.append(new LoggingModule(state)); };
    }

    // The requests the user of that guid has sent (every user's for an empty guid), each as its
    // parameters by name.
    QList<QVariantMap> requests(const QString& user) const
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        QList<QVariantMap> result;
        for (const auto& entry : qAsConst(m_state->log)) {
            if (user.isEmpty() || entry.first == user)
                result << entry.second;
        }
        return result;
    }

    // One parameter of each of user's requests, from request from on.
    QVariantList values(const QString& user, const QString& name, int from = 0) const
    {
        QVariantList result;
        const QList<QVariantMap> all = requests(user);
        for (int i = from; i < all.size(); ++i)
            result << all.at(i).value(name);
        return result;
    }

private:
    struct State
    {
        QString module;
        QString function;
        // A std::mutex rather than a QMutex: ThreadSanitizer sees through it.
        std::mutex mutex;
        QList<QPair<QString, QVariantMap>> log;
    };

    class LoggingModule : public TestModule
    {
    public:
        explicit LoggingModule(std::shared_ptr<State> state)
            : TestModule(QStringLiteral("RequestParamLog"), {})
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
                QVariantMap params;
                for (auto it = request->params().cbegin(); it != request->params().cend(); ++it)
                    params.insert(it.key(), it.value().value);
                std::lock_guard<std::mutex> locker(state->mutex);
                state->log.append({request->authData().user, params});
            });
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};
