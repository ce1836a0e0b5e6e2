#pragma once

// The signals of client modules of several sessions in order of arrival, each as the session,
// the signal's name and its arguments, for end-to-end tests with more than one session. Client
// modules live in their connections' threads, so every emission is handed over queued into the
// thread that made the log (the test thread), where the test reads it. For one session,
// SignalLog does. Header-only and without Q_OBJECT.

#include "connection/clientmodule.h"
#include "protocol/dispatchresult.h"

#include <QList>
#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QVariantList>

#include <functional>

class SessionSignalLog
{
public:
    static constexpr int Wait = 10000;

    template <typename Sender, typename Owner, typename... Args>
    void record(const QString& session, Sender* sender, void (Owner::*signal)(Args...))
    {
        const QString name = QString::fromLatin1(QMetaMethod::fromSignal(signal).name());
        QObject::connect(sender, signal, &m_context, [this, session, name](Args... args) {
            m_values.append(QVariantList{session, name, QVariant::fromValue(args)...});
        });
    }

    // sigError with the answer's code and message, and sigTimeout. The result of sigError lives
    // only while it is emitted: its values are copied in the module's thread, then queued.
    void recordFailures(const QString& session, AppServer::ClientModule* module)
    {
        record(session, module, &AppServer::ClientModule::sigTimeout);
        QObject::connect(
            module, &AppServer::ClientModule::sigError, &m_context,
            [this, session](AppServer::DispatchResult* result) {
                const QVariantList values{session, QStringLiteral("sigError"), int(result->responseCode),
                                          result->message};
                QMetaObject::invokeMethod(
                    &m_context, [this, values] { m_values.append(values); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    int size() const { return m_values.size(); }
    // The arguments of each signal of name that reached session from index from on, in order.
    QList<QVariantList> since(int from, const QString& session, const QString& name) const
    {
        QList<QVariantList> found;
        for (int i = from; i < m_values.size(); ++i) {
            if (m_values.at(i).at(0) == session && m_values.at(i).at(1) == name)
                found << m_values.at(i).mid(2);
        }
        return found;
    }
    QList<QVariantList> of(const QString& session, const QString& name) const { return since(0, session, name); }
    // Whether count signals of name have reached session within the wait.
    bool wait(const QString& session, const QString& name, int count = 1)
    {
        return QTest::qWaitFor([&] { return of(session, name).size() >= count; }, Wait);
    }
    // The end of the request that session's module sent after index from: the code of its first
    // sigError, 0 for none; -1 when no sigQueueEmpty came within timeoutMs or a sigTimeout came.
    // Wants sigQueueEmpty and the failures recorded for session.
    int answerCode(int from, const QString& session, int timeoutMs = Wait)
    {
        if (!QTest::qWaitFor([&] { return !since(from, session, QStringLiteral("sigQueueEmpty")).isEmpty(); },
                             timeoutMs))
            return -1;
        if (!since(from, session, QStringLiteral("sigTimeout")).isEmpty())
            return -1;
        const QList<QVariantList> errors = since(from, session, QStringLiteral("sigError"));
        return errors.isEmpty() ? 0 : errors.first().value(0).toInt();
    }

    // Runs cause, then waits until each of sessions has received one more signal of name whose
    // first argument is first than it had before; whether all did within timeoutMs. Pushes of
    // one session arrive in order, so once a change made last has reached every session, so has
    // every push before it.
    bool eachReceivesAfter(const std::function<void()>& cause, const QStringList& sessions, const QString& name,
                           const QString& first, int timeoutMs = Wait)
    {
        const auto count = [&](const QString& session) {
            int found = 0;
            for (const QVariantList& values : of(session, name))
                found += values.value(0).toString() == first;
            return found;
        };
        QMap<QString, int> before;
        for (const QString& session : sessions)
            before.insert(session, count(session));
        cause();
        return QTest::qWaitFor(
            [&] {
                for (const QString& session : sessions) {
                    if (count(session) <= before.value(session))
                        return false;
                }
                return true;
            },
            timeoutMs);
    }

    // "session name" of every signal, in order.
    QStringList names() const
    {
        QStringList all;
        for (const QVariantList& values : m_values)
            all << values.at(0).toString() + QLatin1Char(' ') + values.at(1).toString();
        return all;
    }
    void clear() { m_values.clear(); }

private:
    QObject m_context;
    QList<QVariantList> m_values;
};
