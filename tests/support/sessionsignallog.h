#pragma once

// The signals of client modules of several sessions in order of arrival, each as the session,
// the signal's name and its arguments, for end-to-end tests with more than one session. Client
// modules live in their connections' threads, so every emission is handed over queued into the
// thread that made the log (the test thread), where the test reads it. For one session,
// SignalLog does. Header-only and without Q_OBJECT.

#include "connection/clientmodule.h"
#include "protocol/dispatchresult.h"

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QVariant>
#include <QVariantList>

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
