#pragma once

// Takes the emissions of a signal of an object that lives in another thread (a client module
// in its connection's thread) queued into the test thread, where the test reads them: a
// QSignalSpy would be filled from the other thread while this one reads it. Header-only.

#include <QList>
#include <QObject>
#include <QTest>
#include <QVariant>
#include <QVariantList>

#include <memory>

template <typename Sender, typename... Args>
class SignalCatch
{
public:
    SignalCatch(Sender* sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(sender, signal, &m_context,
                         [this](Args... args) { m_values.append(QVariantList{QVariant::fromValue(args)...}); });
    }

    // Whether count emissions have arrived within timeoutMs, the event loop running meanwhile.
    bool wait(int count = 1, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_values.size() >= count; }, timeoutMs);
    }
    // The arguments of each emission, in order.
    const QList<QVariantList>& values() const { return m_values; }

private:
    QObject m_context;
    QList<QVariantList> m_values;
};

template <typename Sender, typename... Args>
std::unique_ptr<SignalCatch<Sender, Args...>> catching(Sender* sender, void (Sender::*signal)(Args...))
{
    return std::make_unique<SignalCatch<Sender, Args...>>(sender, signal);
}
