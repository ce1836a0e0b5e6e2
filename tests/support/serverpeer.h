#pragma once

// One user's client session against a TestServer, and a client module that sends any request
// and reports its answer's code and data. Header-only and without Q_OBJECT, so any test can
// include it without running moc over it.

#include "connection/clientmodule.h"
#include "protocol/dispatchresult.h"
#include "protocol/responseevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/testserver.h"
#include "support/variantrequests.h"

#include <QTest>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// One answer to a raw request: its code (-1 when none came in time), message and named data.
struct RawAnswer
{
    int code = -1;
    QString message;
    QVariantMap data;
};

// Sends one request of any module and function and hands its answer to a callback, in the
// connection's thread.
class RawRequestClient : public AppServer::ClientModule
{
public:
    using Answer = std::function<void(const RawAnswer& answer)>;

    RawRequestClient(const AppServer::AuthData& auth, AppServer::Client* client)
        : ClientModule(auth, client)
    {
    }

    // Any thread; answer is called once, in the module's thread.
    void request(const QString& module, const QString& function, const QVariantMap& params, Answer answer)
    {
        m_answer = std::move(answer);
        VariantRequests::send(this, module, function, params);
    }

protected:
    void response(AppServer::ResponseEvent* event, int) override { m_answer(answerOf(event, event->responseCode())); }

    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int) override
    {
        m_answer(answerOf(event, result->responseCode));
        return true;
    }

private:
    static RawAnswer answerOf(AppServer::ResponseEvent* event, int code)
    {
        RawAnswer answer;
        answer.code = code;
        if (event)
            answer.message = event->message();
        answer.data = VariantRequests::dataOf(event);
        return answer;
    }

    Answer m_answer;
};

// One client session of one user on the server, over TLS on 127.0.0.1.
struct ServerPeer
{
    static constexpr int Wait = 10000;

    ServerPeer(const TestServer& server, const AppServer::AuthData& auth)
    {
        *session.authData() = auth;
        session.setTrustedCertificates({server.certificate().certificate()});
        session.connection(OrvoSession::Main)->connectToHostSsl(QStringLiteral("127.0.0.1"), server.port());
    }

    // The peer of a user who logs in with name and password.
    static std::unique_ptr<ServerPeer> forUser(const TestServer& server, const QString& name, const QString& password)
    {
        return std::make_unique<ServerPeer>(server, AppServer::AuthData(name, CryptoUtil::makePassHash(password)));
    }

    // The peer of the account's administrator, with the administrator's own password.
    static std::unique_ptr<ServerPeer> forAdmin(const TestServer& server)
    {
        return std::make_unique<ServerPeer>(server,
                                            AppServer::AuthData(TestServer::adminName(), TestServer::adminPassForm()));
    }

    // forAdmin for the name "admin", whatever password says; forUser for any other name. For
    // fixtures whose users and administrator log in alike.
    static std::unique_ptr<ServerPeer> forLogin(const TestServer& server, const QString& name, const QString& password)
    {
        return name == TestServer::adminName() ? forAdmin(server) : forUser(server, name, password);
    }

    bool connected() const
    {
        AppServer::Client* connection = session.connection(OrvoSession::Main);
        return connection && connection->connectionState() == AppServer::Client::ConnectionState::Connected;
    }

    // Whether the connection is up within timeoutMs, the event loop running meanwhile.
    bool waitConnected(int timeoutMs = Wait) const
    {
        return QTest::qWaitFor([this] { return connected(); }, timeoutMs);
    }

    // The answer, taken over from the connection's thread under a lock of its own; code -1
    // when none came within timeoutMs.
    RawAnswer ask(const QString& module, const QString& function, const QVariantMap& params, int timeoutMs = Wait)
    {
        return askOn(session, module, function, params, timeoutMs);
    }

    // ask() on the main connection of any session, such as a logged-in one of the test's own.
    static RawAnswer askOn(OrvoSession& session, const QString& module, const QString& function,
                           const QVariantMap& params, int timeoutMs = Wait)
    {
        auto* client = session.createClient<RawRequestClient>(OrvoSession::Main);
        if (!client)
            return {};
        // A std::mutex rather than a QMutex: ThreadSanitizer sees through it.
        struct State
        {
            std::mutex mutex;
            bool answered = false;
            RawAnswer answer;
        };
        auto state = std::make_shared<State>();
        client->request(module, function, params, [state](const RawAnswer& answer) {
            std::lock_guard<std::mutex> locker(state->mutex);
            state->answered = true;
            state->answer = answer;
        });
        const bool ok = QTest::qWaitFor(
            [&state] {
                std::lock_guard<std::mutex> locker(state->mutex);
                return state->answered;
            },
            timeoutMs);
        client->setDone();
        if (!ok)
            return {};
        // Taken out, not copied: the state dies with the module, in the module's thread, and
        // would free the answer's shared data there after this thread read it, handed over by
        // Qt's own counts alone.
        std::lock_guard<std::mutex> locker(state->mutex);
        return std::exchange(state->answer, RawAnswer());
    }

    OrvoSession session;
};
