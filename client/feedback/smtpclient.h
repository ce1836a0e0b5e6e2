#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class MimeMessage;

// Sends mail to one SMTP server, blocking: meant for a pool thread, never the GUI thread.
//
// The connection always starts in plain TCP and must switch to TLS with STARTTLS before
// anything but EHLO is said: a server that offers no STARTTLS, or whose certificate does not
// verify for the host against the configured CAs (the process's defaults unless set), fails
// connectToHost(). Anything the server sent before the switch and after its go-ahead is taken
// as an attack and fails it too. Credentials therefore never cross in the clear; login() uses
// AUTH PLAIN, or AUTH LOGIN where the server offers only that.
//
// Every wait has a deadline: the connection (connectTimeoutMs) and each reply of the server
// (replyTimeoutMs, counted for the whole reply however slowly its bytes come). Replies longer
// than MaxReplyBytes fail the step.
//
// A cancel flag set from another thread ends any wait for the server within CancelPollMs (the
// connection and the TLS handshake excepted, which only their time-out ends), so a program that
// closes during a send does not wait for a silent server's time-out.
//
// lastError() describes the failed step for the log; it never holds the password.
class SmtpClient
{
public:
    static constexpr int DefaultConnectTimeoutMs = 15000;
    static constexpr int DefaultReplyTimeoutMs = 60000;
    static constexpr int MaxReplyBytes = 64 * 1024;
    static constexpr int CancelPollMs = 200;

    SmtpClient(const QString& host, int port = 587);
    ~SmtpClient();

    void setUser(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    void setTimeouts(int connectTimeoutMs, int replyTimeoutMs);
    // The CAs and TLS settings of the STARTTLS switch; peer verification stays on.
    void setSslConfiguration(const QSslConfiguration& configuration) { m_sslConfiguration = configuration; }
    void setCancelFlag(std::shared_ptr<const std::atomic<bool>> cancelled) { m_cancelled = std::move(cancelled); }

    // TCP connection, greeting, EHLO, STARTTLS, verified TLS, EHLO again.
    bool connectToHost();
    // AUTH over the encrypted connection; true at once when no user is set.
    bool login();
    // MAIL FROM, RCPT TO for each of the message's recipients, DATA with the message dot-stuffed.
    bool sendMail(const MimeMessage& message);
    // QUIT and close; never fails.
    void quit();

    QString lastError() const { return m_lastError; }

    // Lines that start with "." get another one, as DATA needs; the data ends with CRLF "." CRLF.
    static QByteArray dotStuffed(const QByteArray& mail);

private:
    struct Reply
    {
        int code = 0;
        QList<QByteArray> lines;
    };

    bool fail(const QString& error);
    bool isCancelled() const { return m_cancelled && m_cancelled->load(); }
    // Waits for bytes to read (or for the written ones to leave) until the deadline or a cancel.
    bool waitFor(const QDeadlineTimer& deadline, bool reading);
    bool send(const QByteArray& line);
    bool readReply(Reply& reply);
    // Reads a reply and fails unless it has the expected code; step names the command in
    // lastError() (never the line itself: it may carry credentials).
    bool expect(int expected, const char* step, Reply* reply = nullptr);
    bool command(const QByteArray& line, int expected, const char* step, Reply* reply = nullptr);
    bool ehlo();
    bool authPlain();
    bool authLogin();

    QString m_host;
    int m_port;
    QString m_user;
    QString m_password;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    int m_replyTimeoutMs = DefaultReplyTimeoutMs;
    QSslConfiguration m_sslConfiguration = QSslConfiguration::defaultConfiguration();
    std::shared_ptr<const std::atomic<bool>> m_cancelled;
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    QStringList m_capabilities;
    QString m_lastError;
};
