#pragma once

#include "authdata.h"
#include "eventdata.h"
#include "eventtarget.h"
#include "protocolevent.h"

#include <QHash>
#include <QPointer>
#include <QString>

namespace AppServer {

class RequestProtocol;

// A received request (frame type 0): guid, target, credentials and named parameters. Owns its
// RequestProtocol (QObject child) and forgets it when it is destroyed.
class RequestEvent : public ProtocolEvent
{
    Q_OBJECT

public:
    // Takes protocol as child; protocol and hub may be null.
    RequestEvent(RequestProtocol* protocol, ProtocolHub* hub);

    // The request guid; empty before parse().
    QString id() const override;
    // Parameters a request may carry at most; a request with more is not read (its answer is
    // ParameterError). Process-wide; set before the server accepts connections.
    static constexpr int DefaultMaxParameters = 100000;
    static void setMaxParameters(int count);
    static int maxParameters();
    // Bytes the parameters of a request may take at most, counted as they are on the wire once
    // inflated (their count field and every entry); a request with more is not read either
    // (ParameterError). Process-wide; set before the server accepts connections.
    static constexpr qint64 DefaultMaxParameterBytes = qint64(16) << 20;
    static void setMaxParameterBytes(qint64 bytes);
    static qint64 maxParameterBytes();
    // The head (guid, target, credentials) is read from the first HeadWindow uncompressed
    // bytes only: a head that does not fit there is no request of ours.
    static constexpr int HeadWindow = 64 * 1024;

    // parseForAuth(), then parseRest(); a body that does not decode leaves the whole request
    // empty. False only when the protocol is gone.
    bool parse() override;
    // The guid, target and credentials, without inflating the parameters behind them. False
    // only when the protocol is gone. A corrupt payload reads as far as it is intact; fields
    // not reached stay null (an undecodable payload gives an empty request, which fails
    // authentication).
    bool parseForAuth() override;
    // The parameters; false when the protocol is gone or the payload does not decode as a
    // whole (its head may have). More than maxParameters() parameters, or more than
    // maxParameterBytes() of them, are not read: tooManyParameters() or parametersTooLarge()
    // tells.
    bool parseRest() override;
    bool tooManyParameters() const { return m_tooManyParameters; }
    bool parametersTooLarge() const { return m_parametersTooLarge; }
    int protocolIdentifier() const override;
    // A token with the request's guid, credentials and target; child of this event.
    AuthToken* spawnAuthToken() override;

    // The parameter of that name, or m_nullParam (null name, invalid value); adds nothing.
    // Callers must not modify the value returned for a missing name: it is shared.
    EventData& param(const QString& name);
    const QHash<QString, EventData>& params() const { return m_params; }

    const EventTarget& target() const { return m_target; }
    const AuthData& authData() const { return m_auth; }
    RequestProtocol* request() const;

    // The empty value for missing parameters; created at program start, read-only after.
    static EventData m_nullParam;

public Q_SLOTS:
    void onRequestDestroyed();

private:
    void clearHead();

    QPointer<RequestProtocol> m_protocol;
    QString m_guid;
    EventTarget m_target;
    AuthData m_auth;
    QHash<QString, EventData> m_params;
    bool m_tooManyParameters = false;
    bool m_parametersTooLarge = false;
    // A payload small enough for the head window, inflated whole once for both steps; empty
    // when it was larger or did not decode.
    QByteArray m_body;
};

} // namespace AppServer
