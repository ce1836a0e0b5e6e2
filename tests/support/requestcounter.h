#pragma once

// Counts, at the server, the requests of chosen functions per user: a module of the tests only
// that hooks the calls of those functions in every session (before-call triggers) and files
// each under the name its request carries. Give its factory() to the TestServer; read counts
// from the test's thread. Header-only and without Q_OBJECT.

#include "functions/triggerproxy.h"
#include "protocol/requestevent.h"
#include "support/testmodule.h"
#include "support/testserver.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <mutex>

class RequestCounter
{
public:
    // "Module", "Function" pairs to count.
    using Functions = QList<QPair<QString, QString>>;

    explicit RequestCounter(Functions functions)
        : m_state(std::make_shared<State>())
    {
        m_state->functions = std::move(functions);
    }

    // Adds the counting module to each session's modules.
    TestServer::ModuleFactory factory() const
    {
        const std::shared_ptr<State> state = m_state;
        return [state](QList<AppServer::ServerModule*>& modules) { modules.append(new CountingModule(state)); };
    }

    // Requests of module's function that user (the name the client logs in with) has sent.
    int count(const QString& user, const QString& module, const QString& function) const
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        return m_state->counts.value(key(user, module, function));
    }

    // The same for every user.
    int total(const QString& module, const QString& function) const
    {
        std::lock_guard<std::mutex> locker(m_state->mutex);
        int sum = 0;
        const QString suffix = QLatin1Char('|') + module + QLatin1Char(':') + function;
        for (auto it = m_state->counts.cbegin(); it != m_state->counts.cend(); ++it) {
            if (it.key().endsWith(suffix))
                sum += it.value();
        }
        return sum;
    }

private:
    struct State
    {
        Functions functions;
        // A std::mutex rather than a QMutex: ThreadSanitizer sees through it.
        std::mutex mutex;
        QHash<QString, int> counts;
    };

    static QString key(const QString& user, const QString& module, const QString& function)
    {
        return user + QLatin1Char('|') + module + QLatin1Char(':') + function;
    }

    class CountingModule : public TestModule
    {
    public:
        explicit CountingModule(std::shared_ptr<State> state)
            : TestModule(QStringLiteral("RequestCounter"), {})
            , m_state(std::move(state))
        {
        }

        void registerTriggerHandlers(AppServer::TriggerProxy* proxy) override
        {
            for (const auto& function : qAsConst(m_state->functions)) {
                const std::shared_ptr<State> state = m_state;
                const QString module = function.first;
                const QString name = function.second;
                proxy->registerBeforeCallHandler(module, name, [state, module, name](AppServer::ProtocolEvent* event) {
                    auto* request = qobject_cast<AppServer::RequestEvent*>(event);
                    if (!request)
                        return;
                    std::lock_guard<std::mutex> locker(state->mutex);
                    ++state->counts[key(request->authData().user, module, name)];
                });
            }
        }

    private:
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};
