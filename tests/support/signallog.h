#pragma once

// Every emission of the signals it records, in order of arrival, each as the signal's name
// followed by its arguments, taken queued into the thread that made the log (the test thread):
// client modules live in their connections' threads, where a spy would be filled while the test
// reads it. For one signal alone, SignalCatch does. Header-only and without Q_OBJECT.

#include "connection/clientmodule.h"

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QTest>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <utility>

class SignalLog
{
public:
    static constexpr int Wait = 10000;

    SignalLog() = default;

    // Records signal of sender; its name is the one its class declares.
    template <typename Sender, typename Owner, typename... Args>
    void record(Sender* sender, void (Owner::*signal)(Args...))
    {
        const QString name = QString::fromLatin1(QMetaMethod::fromSignal(signal).name());
        QObject::connect(sender, signal, &m_context, [this, name](Args... args) {
            m_values.append(QVariantList{name, QVariant::fromValue(args)...});
        });
    }

    // The failures of every client module: sigTimeout with its function id, and sigError by its
    // name only, as its result is gone by the time the queued call runs.
    void recordFailures(AppServer::ClientModule* module)
    {
        record(module, &AppServer::ClientModule::sigTimeout);
        QObject::connect(module, &AppServer::ClientModule::sigError, &m_context,
                         [this] { m_values.append(QVariantList{QStringLiteral("sigError")}); });
    }

    // Whether count signals have come within timeoutMs, the event loop running meanwhile.
    bool wait(int count, int timeoutMs = Wait)
    {
        return QTest::qWaitFor([&] { return m_values.size() >= count; }, timeoutMs);
    }

    // Waits for count signals and hands over all that came, forgetting them.
    QList<QVariantList> take(int count, int timeoutMs = Wait)
    {
        (void)wait(count, timeoutMs);
        return std::exchange(m_values, {});
    }

    // Whether a signal equal to last (its name and arguments) came within timeoutMs; forgets every
    // signal that came meanwhile, also those after it. For a request that may end without an
    // answer signal, last is its end, {"sigQueueEmpty"}.
    bool takeThrough(const QVariantList& last, int timeoutMs = Wait)
    {
        QList<QVariantList> all;
        return QTest::qWaitFor(
            [&] {
                all += take(0);
                return all.contains(last);
            },
            timeoutMs);
    }

    // As take, sorted by signal name: for answers and pushes whose order between them is not fixed.
    QList<QVariantList> takeSorted(int count, int timeoutMs = Wait)
    {
        QList<QVariantList> values = take(count, timeoutMs);
        std::sort(values.begin(), values.end(), [](const QVariantList& a, const QVariantList& b) {
            return a.first().toString() < b.first().toString();
        });
        return values;
    }

private:
    Q_DISABLE_COPY(SignalLog)

    QObject m_context;
    QList<QVariantList> m_values;
};
