#pragma once

#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <utility>

// Minimal HTTP/1.1 account web service on 127.0.0.1 for tests, recording every request:
// keep-alive connections, Content-Length bodies, and the account exchanges a session relies on.
//   POST /user/login?_format=json   name/pass match: 200, session cookie, both tokens
//   POST /user/logout?_format=json&token=T   cookie and logout token match: 204, session closed
//   POST /echo...                   200 with the request body, no checks
//   POST cloudServicePaths()        the cloud account service: no web session needed; 200 with
//                                   answers[path] ({} when none is set), or what cloudService
//                                   answers when set
//   POST any other path             cookie and "X-CSRF-Token" match: 200 with answers[path]
//                                   ({"ok":true} when none is set), or 404 for a path in
//                                   notFound; else 403
//   GET a path of files             getStatus when set (not 0); 304 when "If-Modified-Since"
//                                   is not before filesModified; else 200 with the file and
//                                   "Last-Modified"; 404 for another path
// Every request is recorded before it is answered. The mode makes the service answer logins
// without tokens, answer everything with 404, or never answer at all. startTls() serves HTTPS
// with a test certificate instead of plain HTTP.
class WebAccountStandIn
{
public:
    enum class Mode { Normal, NoTokens, NotFound, Never };

    struct Received
    {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QString path() const { return QUrl(QString::fromLatin1(target)).path(); }
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    };

    QString accountName = QStringLiteral("alice");
    QString accountPass = QStringLiteral("pw-S3cret!");
    QString csrfToken = QStringLiteral("csrf-7f3a9c");
    QString logoutToken = QStringLiteral("logout-b41e2d");
    QByteArray cookieName = "SSESSstandin";
    QByteArray cookieValue = "sess-99c0e1";
    Mode mode = Mode::Normal;
    QList<Received> received;
    QMap<QString, QByteArray> answers;
    // The cloud account service's answer to a request: status and body.
    std::function<std::pair<int, QByteArray>(const Received&)> cloudService;
    QStringList notFound;
    QMap<QString, QByteArray> files;
    QDateTime filesModified = QDateTime::currentDateTimeUtc();
    int getStatus = 0;

    static QByteArray httpDate(const QDateTime& time)
    {
        return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT";
    }
    static QDateTime fromHttpDate(const QByteArray& text)
    {
        QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text.left(25)), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
        time.setTimeSpec(Qt::UTC);
        return time;
    }

    WebAccountStandIn()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this]() {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer]() {
                    buffer->append(socket->readAll());
                    serve(socket, *buffer);
                });
            }
        });
    }
    ~WebAccountStandIn()
    {
        m_server.close();
        for (const QPointer<QTcpSocket>& socket : qAsConst(m_sockets)) {
            if (socket) {
                socket->abort();
                delete socket;
            }
        }
    }

    // The cloud account service's routes.
    static QStringList cloudServicePaths()
    {
        return { QStringLiteral("/orvo/account/proxy"), QStringLiteral("/orvo/user/accounts"),
                 QStringLiteral("/orvo/user/reset"), QStringLiteral("/orvo/account/status"),
                 QStringLiteral("/orvo/account/register") };
    }

    bool start() { return m_server.listen(QHostAddress::LocalHost); }
    // HTTPS on 127.0.0.1 with configuration's certificate and key (TestCertificate's server side).
    bool startTls(const QSslConfiguration& configuration)
    {
        m_server.tls = configuration;
        return start();
    }
    // "localhost" with TLS, so that the certificate's name matches.
    QUrl baseUrl() const
    {
        return QUrl(m_server.tls.isNull() ? QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())
                                          : QStringLiteral("https://localhost:%1").arg(m_server.serverPort()));
    }
    bool sessionOpen() const { return m_sessionOpen; }

    int count(const QString& path) const
    {
        int n = 0;
        for (const Received& r : received)
            n += r.path() == path ? 1 : 0;
        return n;
    }
    // The last report received at path; a default one when none came.
    Received last(const QString& path) const
    {
        for (int i = received.size() - 1; i >= 0; --i) {
            if (received.at(i).path() == path)
                return received.at(i);
        }
        return {};
    }
    QStringList paths() const
    {
        QStringList list;
        for (const Received& r : received)
            list << r.path();
        return list;
    }

private:
    void serve(QTcpSocket* socket, QByteArray& buffer)
    {
        for (;;) {
            const int headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Received request;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const int length = request.header("Content-Length").toInt();
            if (buffer.size() < headerEnd + 4 + length)
                return;
            request.body = buffer.mid(headerEnd + 4, length);
            buffer.remove(0, headerEnd + 4 + length);
            received.append(request);
            answer(socket, request);
        }
    }

    bool hasSessionCookie(const Received& request) const
    {
        return m_sessionOpen && request.header("Cookie").contains(cookieName + '=' + cookieValue);
    }

    void answer(QTcpSocket* socket, const Received& request)
    {
        if (mode == Mode::Never)
            return;
        if (mode == Mode::NotFound)
            return reply(socket, 404, R"({"message":"No route found"})");
        const QString path = request.path();
        const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
        if (request.method == "GET")
            return serveFile(socket, request);
        if (path.startsWith(QLatin1String("/echo")))
            return reply(socket, 200, request.body, request.header("Content-Type"));
        if (path == QLatin1String("/user/login")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            if (body.value(QStringLiteral("name")).toString() != accountName
                || body.value(QStringLiteral("pass")).toString() != accountPass) {
                return reply(socket, 400, R"({"message":"Sorry, unrecognized username or password."})");
            }
            m_sessionOpen = true;
            QJsonObject answer{{QStringLiteral("current_user"), QJsonObject{{QStringLiteral("name"), accountName}}}};
            if (mode != Mode::NoTokens) {
                answer.insert(QStringLiteral("csrf_token"), csrfToken);
                answer.insert(QStringLiteral("logout_token"), logoutToken);
            }
            return reply(socket, 200, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json",
                         "Set-Cookie: " + cookieName + '=' + cookieValue + "; path=/; HttpOnly\r\n");
        }
        if (cloudServicePaths().contains(path)) {
            if (cloudService) {
                const std::pair<int, QByteArray> answer = cloudService(request);
                return reply(socket, answer.first, answer.second);
            }
            return reply(socket, 200, answers.value(path, "{}"));
        }
        if (path == QLatin1String("/user/logout")) {
            if (!hasSessionCookie(request) || query.queryItemValue(QStringLiteral("token")) != logoutToken)
                return reply(socket, 403, R"({"message":"'csrf_token' URL query argument is invalid."})");
            m_sessionOpen = false;
            return reply(socket, 204, QByteArray());
        }
        if (!hasSessionCookie(request) || request.header("X-CSRF-Token") != csrfToken.toUtf8())
            return reply(socket, 403, R"({"message":"Access denied"})");
        if (notFound.contains(path))
            return reply(socket, 404, R"({"message":"No route found"})");
        reply(socket, 200, answers.value(path, R"({"ok":true})"));
    }

    void serveFile(QTcpSocket* socket, const Received& request)
    {
        if (!files.contains(request.path()))
            return reply(socket, 404, R"({"message":"No route found"})");
        if (getStatus != 0)
            return reply(socket, getStatus, "failure", "text/plain");
        const QDateTime since = fromHttpDate(request.header("If-Modified-Since"));
        const QDateTime modified = filesModified.toUTC().addMSecs(-filesModified.time().msec());
        if (since.isValid() && since >= modified)
            return reply(socket, 304, QByteArray());
        reply(socket, 200, files.value(request.path()), "application/zip",
              "Last-Modified: " + httpDate(filesModified) + "\r\n");
    }

    static void reply(QTcpSocket* socket, int status, const QByteArray& body,
                      const QByteArray& contentType = "application/json", const QByteArray& extraHeaders = {})
    {
        static const QMap<int, QByteArray> reasons{
            {200, "OK"}, {204, "No Content"}, {304, "Not Modified"}, {400, "Bad Request"}, {403, "Forbidden"},
            {404, "Not Found"}, {500, "Internal Server Error"}};
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status) + "\r\n";
        const bool hasBody = status != 204 && status != 304;
        if (hasBody)
            out += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += extraHeaders + "\r\n";
        if (hasBody)
            out += body;
        socket->write(out);
    }

    // Plain TCP, or TLS once a configuration is set: the sockets it hands out are then
    // QSslSockets whose server handshake has started.
    class Listener : public QTcpServer
    {
    public:
        QSslConfiguration tls;

    protected:
        void incomingConnection(qintptr descriptor) override
        {
            if (tls.isNull())
                return QTcpServer::incomingConnection(descriptor);
            auto* socket = new QSslSocket(this);
            if (!socket->setSocketDescriptor(descriptor)) {
                delete socket;
                return;
            }
            socket->setSslConfiguration(tls);
            socket->startServerEncryption();
            addPendingConnection(socket);
        }
    };

    Listener m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    bool m_sessionOpen = false;
};
