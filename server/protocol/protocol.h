#pragma once

#include <QByteArray>
#include <QObject>

namespace AppServer {

class ProtocolEvent;
class ProtocolHub;

// The payload of one frame, filled by the frame parser (FrameHandler) and turned into an event
// by the session (createEvent). Each frame type has its own subclass; the type number travels
// in the frame header.
class Protocol : public QObject
{
    Q_OBJECT

public:
    // Frame types of the wire.
    enum Id {
        Request = 0,
        Response = 1,
        Push = 2,
        Stream = 3,
        KeepAlive = 4,
    };
    Q_ENUM(Id)

    explicit Protocol(qint64 length, QObject* parent = nullptr);

    // A copy of the payload bytes received so far.
    virtual QByteArray data() const;
    // How many payload bytes it holds so far.
    qint64 receivedSize() const { return m_data.size(); }
    // The payload length announced by the frame header.
    virtual qint64 length() const;
    virtual int protocolIdentifier() const = 0;
    // Takes payload bytes from buffer at cursor and moves cursor past them; true once the
    // payload is complete. Never reads past the end of buffer.
    virtual bool addData(const QByteArray& buffer, const char*& cursor);
    // A new event for this payload, or none for frame types without events. The caller owns it.
    virtual ProtocolEvent* createEvent(ProtocolHub* hub) = 0;

protected:
    QByteArray& payload() { return m_data; }

private:
    QByteArray m_data;
    qint64 m_length = 0;
};

} // namespace AppServer
