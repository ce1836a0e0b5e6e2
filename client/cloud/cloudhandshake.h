#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AsyncResult;
class QTimer;

namespace AppServer {
class Client;
}

// The raw handshake on one server connection with the cloud proxy, before the first frame of
// the protocol: the request {"account": name} goes out with Client::sendRaw, and the answer is
// taken out of the connection's received bytes by a raw-data hook on its Session, so that no
// byte of it reaches the frame parser. The answer is accepted when its "status" is "accepted";
// then the result carries the answer object ({"status", "guid", "name"}). Errors (texts):
// "Invalid handshake data", "Invalid handshake response size" (MaxAnswerBytes + 1 bytes or more
// without a complete answer), "Timeout".
//
// Threads: the object, its timer and its result live on the thread that starts it (the GUI
// thread). Session::setRawDataHook is a plain setter, so the hook is set and cleared only on the
// connection's thread (posted there); the hook runs there too and reports its decision back by a
// queued call. The state the hook needs is held by a shared pointer that the hook itself holds,
// so clearing the hook while it runs destroys nothing, and the hook forgets this object (under a
// mutex) as soon as it is destroyed.
//
// Deletes itself once its result has finished.
class CloudHandshake : public QObject
{
    Q_OBJECT

public:
    // Bytes an answer may take; one more without a complete answer ends the handshake.
    static constexpr int MaxAnswerBytes = 65000;
    static const QString AcceptedStatus;

    struct Link;

    // connection: the connection to the proxy (not owned); resultParent: parent of the result.
    CloudHandshake(AppServer::Client* connection, QObject* resultParent, QObject* parent);
    ~CloudHandshake() override;

    // Sends the request and returns the result, finished once (successful with the accepted
    // answer). A connection that is gone or not connected finishes it at once without success
    // and without error. Call once.
    AsyncResult* start(const QString& cloudUsername, int timeoutMs);

private:
    // On this object's thread, from the hook's queued report.
    void decide(const QJsonObject& answer, const QString& error);
    void onTimeout();
    void finish();
    // Posts the hook's removal onto the connection's thread.
    void removeHook();

    QPointer<AppServer::Client> m_connection;
    QObject* m_resultParent = nullptr;
    AsyncResult* m_result = nullptr;
    QTimer* m_timer = nullptr;
    std::shared_ptr<Link> m_link;
    bool m_finished = false;
};
