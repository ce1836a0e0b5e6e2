#pragma once

#include <QObject>

namespace AppServer {

// Process-wide figures the user interface reads: two byte counters for network traffic, a
// memory figure and the time since the user's last keyboard or pointer input. Nothing in the
// system writes the counters; they keep what is written through their properties.
//
// User interface thread only; no locking.
class Statistics : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 outbound READ outbound WRITE setOutbound NOTIFY outboundChanged)
    Q_PROPERTY(qint64 inbound READ inbound WRITE setInbound NOTIFY inboundChanged)

public:
    // The single object, made on first use without parent; it lives until the process ends.
    static Statistics* instance();

    qint64 outbound() const { return m_outbound; }
    qint64 inbound() const { return m_inbound; }
    // Emit their change signal only when the value differs.
    void setOutbound(qint64 value);
    void setInbound(qint64 value);

    // Always -1: the memory in use is not measured.
    Q_INVOKABLE qint64 usedMemory() const;
    // Whole milliseconds since the last keyboard or pointer input of the user's display; -1
    // when that is unknown (no X display, or no screen-saver extension to ask).
    Q_INVOKABLE qint64 getIdleTime() const;

Q_SIGNALS:
    void outboundChanged();
    void inboundChanged();

private:
    Statistics() = default;

    qint64 m_outbound = 0;
    qint64 m_inbound = 0;
};

} // namespace AppServer
