#pragma once

#include "vessa_export.h"

#include "foundation/cryptoutil.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class AsyncResult;

// Table of named commands; turns one JSON request message into the call of one command.
//
// A command gets (request object, result) and must finish the result exactly once, from any
// thread. Plain commands get the request object as it came and run on the global thread pool.
// Sealed commands get the "payload" of a signed envelope:
//   {"content": Base64(UTF-8 JSON of {"seal": {"recipient": {"path", "name"}, "time", "guid"},
//                                     "payload": {...}}),
//    "signature": Base64(RSA signature whose public-key recovery is the bare SHA-512 digest of
//                        the bytes of the "content" text)}
// They run on the calling thread, and only when the signature verifies with the configured
// public key, the recipient names this command and server, and the seal is fresh. Without a
// usable key every sealed request is refused.
//
// Freshness is kept per process, shared by every handler under one lock: a seal is accepted when
// its time (whole seconds since 1970) is later than the latest accepted seal time, or equal to it
// with a guid not yet accepted at that time. Refused requests leave that state untouched.
//
// Every refusal of a sealed request sets the error "Seal verification" and finishes the result.
// A command that throws is treated as a refusal (sealed) or finished with the error
// "Command failed" (plain). The handler lives on its owner's thread; registerCommand,
// setPublicKey and handleRequest are called there only.
class VESSA_EXPORT WebRequestHandler : public QObject
{
    Q_OBJECT

public:
    enum Authenticate
    {
        Plain = 0,
        Sealed = 1
    };
    Q_ENUM(Authenticate)

    using Command = std::function<void(QJsonObject, AsyncResult*)>;

    explicit WebRequestHandler(QObject* parent = nullptr);

    // A path registered before gets the new function and the new mode.
    void registerCommand(const QString& path, Authenticate mode, const Command& command);
    bool isCommandRegistered(const QString& path) const;

    // keyFile holds an RSA public key as a "BEGIN PUBLIC KEY" PEM block. A file that cannot be
    // read or holds no such key leaves no usable key, also when one was set before.
    void setPublicKey(const QString& keyFile);
    bool hasPublicKey() const { return m_hasKey; }

    // Switches on the debug lines of the sealed checks ("OK Signature", "FAIL Time", ...).
    bool isVerbose() const { return m_verbose; }
    void setVerbose(bool verbose) { m_verbose = verbose; }

    // Null when no command is filed under path. Otherwise a new result without parent, living in
    // the handler's thread, that deletes itself after it has finished (also when the handler is
    // gone by then); a command must finish it.
    // name is the receiving server's name, which a seal's recipient must carry.
    AsyncResult* handleRequest(const QString& path, const QString& message, const QString& name);

private:
    void runPlain(const Command& command, const QJsonObject& request, AsyncResult* result) const;
    void runSealed(const Command& command, const QJsonObject& request, AsyncResult* result, const QString& path,
                   const QString& name);
    // The payload when the envelope passes every check; false (after a verbose FAIL line) when not.
    bool openSeal(const QJsonObject& request, const QString& path, const QString& name, QJsonObject* payload) const;
    bool acceptSealTime(const QJsonObject& seal) const;
    void debug(const QString& line) const;

    QHash<QString, QPair<Command, Authenticate>> m_commands;
    CryptoUtil m_crypto;
    bool m_hasKey = false;
    bool m_verbose = false;
};
