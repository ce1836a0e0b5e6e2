/*
 * Drives one SMTP session over a blocking socket. The steps build on each other: connectToHost()
 * sets up the encrypted connection and gathers the capabilities, login() picks its mechanism from
 * them, sendMail() carries the mail and quit() closes. Below them, command() sends a line and
 * expect() checks the answer that readReply() takes from m_buffer, where bytes beyond the reply
 * stay for the next read. Failures end in fail(), which drops the connection, so a failed session
 * has to start again with connectToHost().
 */
#include "smtpclient.h"

#include "mimeencoding.h"
#include "mimemessage.h"

#include <QHostAddress>

SmtpClient::SmtpClient(const QString& host, int port)
    : m_host(host)
    , m_port(port)
{
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::setTimeouts(int connectTimeoutMs, int replyTimeoutMs)
{
    m_connectTimeoutMs = connectTimeoutMs;
    m_replyTimeoutMs = replyTimeoutMs;
}

// Returns false so that a step can fail in one statement. abort() closes at once and discards
// unsent bytes, so a later send() finds no connection and quit() sends no QUIT.
bool SmtpClient::fail(const QString& error)
{
    m_lastError = error;
    if (m_socket)
        m_socket->abort();
    return false;
}

bool SmtpClient::waitFor(const QDeadlineTimer& deadline, bool reading)
{
    while (!deadline.hasExpired() && !isCancelled()) {
        // Short slices let the cancel flag be seen during a long wait: with 500 ms left the waits
        // last at most 200, 200 and 100 ms.
        const int slice = int(qMin<qint64>(deadline.remainingTime(), CancelPollMs));
        if (reading ? m_socket->waitForReadyRead(slice) : m_socket->waitForBytesWritten(slice))
            return true;
        // A slice that merely ran out also returns false from the socket; only a lost connection
        // ends the loop early.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
    }
    return false;
}

bool SmtpClient::send(const QByteArray& data)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return fail(QStringLiteral("not connected"));
    m_socket->write(data);
    // One deadline covers the whole write, so after DATA it covers the complete mail.
    const QDeadlineTimer deadline(m_replyTimeoutMs);
    while (m_socket->bytesToWrite() > 0) {
        if (!waitFor(deadline, false))
            return fail(isCancelled() ? QStringLiteral("cancelled")
                                      : QStringLiteral("writing failed: %1").arg(m_socket->errorString()));
    }
    return true;
}

bool SmtpClient::readReply(Reply& reply)
{
    reply = Reply();
    const QDeadlineTimer deadline(m_replyTimeoutMs);
    // Counts the lines already taken out of m_buffer. Added to the unfinished line still in it,
    // this bounds a reply of many short lines as well as one endless line.
    int replyBytes = 0;
    for (;;) {
        const int end = m_buffer.indexOf('\n');
        if (end < 0) {
            if (m_buffer.size() + replyBytes > MaxReplyBytes)
                return fail(QStringLiteral("the server's reply is too long"));
            if (!waitFor(deadline, true))
                return fail(isCancelled() ? QStringLiteral("cancelled")
                                          : QStringLiteral("no reply from the server: %1").arg(m_socket->errorString()));
            m_buffer += m_socket->readAll();
            continue;
        }
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        replyBytes += end + 1;
        if (replyBytes > MaxReplyBytes)
            return fail(QStringLiteral("the server's reply is too long"));
        if (line.endsWith('\r'))
            line.chop(1);
        bool ok = false;
        const int code = line.left(3).toInt(&ok);
        // A reply may span lines: "250-SIZE" announces more, "250 HELP" or a bare "250" is the
        // last. Each line must repeat the code of the first; a 0 in reply.code means that no line
        // has been read yet.
        if (!ok || code < 200 || code > 599 || (line.size() > 3 && line.at(3) != ' ' && line.at(3) != '-')
            || (reply.code != 0 && code != reply.code))
            return fail(QStringLiteral("the server's reply cannot be read"));
        reply.code = code;
        reply.lines.append(line.mid(4));
        if (line.size() <= 3 || line.at(3) == ' ')
            return true;
    }
}

bool SmtpClient::expect(int expected, const char* step, Reply* reply)
{
    Reply own;
    Reply& answer = reply ? *reply : own;
    if (!readReply(answer))
        return false;
    if (answer.code == expected)
        return true;
    // The server's text is cut to 200 characters and loses its line breaks, so it stays one line
    // in the error.
    return fail(QStringLiteral("%1 answered %2 %3")
                    .arg(QLatin1String(step))
                    .arg(answer.code)
                    .arg(MimeEncoding::withoutControls(QString::fromUtf8(answer.lines.value(0)).left(200))));
}

bool SmtpClient::command(const QByteArray& line, int expected, const char* step, Reply* reply)
{
    return send(line + "\r\n") && expect(expected, step, reply);
}

bool SmtpClient::ehlo()
{
    // An address literal: the machine's name says nothing the server needs and may leak more.
    const QHostAddress local = m_socket->localAddress();
    const QByteArray literal = local.protocol() == QAbstractSocket::IPv6Protocol
        ? "[IPv6:" + local.toString().toLatin1() + ']'
        : '[' + local.toString().toLatin1() + ']';
    Reply reply;
    if (!command("EHLO " + literal, 250, "EHLO", &reply))
        return false;
    // Replaced at each EHLO, so nothing offered before TLS counts afterwards. The loop starts at 1
    // because the first reply line is the server's greeting, not a capability.
    m_capabilities.clear();
    for (int i = 1; i < reply.lines.size(); ++i)
        m_capabilities.append(QString::fromLatin1(reply.lines.at(i)).toUpper().trimmed());
    return true;
}

bool SmtpClient::connectToHost()
{
    if (m_host.isEmpty())
        return fail(QStringLiteral("no mail host is configured"));
    // Leftover bytes of an earlier connection would otherwise be read as this server's greeting.
    m_buffer.clear();
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration tls = m_sslConfiguration;
    // setSslConfiguration() replaces the socket's own verify mode, so verification is set on the
    // copy too, whatever the caller's configuration says.
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    m_socket->setSslConfiguration(tls);
    m_socket->connectToHost(m_host, quint16(m_port));
    if (!m_socket->waitForConnected(m_connectTimeoutMs))
        return fail(QStringLiteral("cannot connect to %1:%2: %3").arg(m_host).arg(m_port).arg(m_socket->errorString()));
    Reply greeting;
    if (!readReply(greeting))
        return false;
    if (greeting.code != 220)
        return fail(QStringLiteral("the server greeted with %1").arg(greeting.code));
    if (!ehlo())
        return false;
    if (!m_capabilities.contains(QLatin1String("STARTTLS")))
        return fail(QStringLiteral("the server offers no STARTTLS"));
    if (!command("STARTTLS", 220, "STARTTLS"))
        return false;
    // Bytes that came with the go-ahead were sent before TLS and could be anybody's.
    if (!m_buffer.isEmpty() || m_socket->bytesAvailable() > 0)
        return fail(QStringLiteral("the server sent data before the TLS handshake"));
    m_socket->startClientEncryption();
    if (!m_socket->waitForEncrypted(m_connectTimeoutMs)) {
        QStringList errors;
        // These errors name what is wrong with the certificate, which the socket's own error
        // string may not tell in full.
        for (const QSslError& error : m_socket->sslHandshakeErrors())
            errors << error.errorString();
        return fail(QStringLiteral("TLS with %1 failed: %2 %3").arg(m_host, m_socket->errorString(), errors.join(QLatin1String("; "))));
    }
    // SMTP starts afresh after the TLS handshake, and servers often offer AUTH only now, so the
    // capabilities are asked for again.
    return ehlo();
}

bool SmtpClient::login()
{
    if (!m_socket || !m_socket->isEncrypted())
        return fail(QStringLiteral("no encrypted connection to log in over"));
    if (m_user.isEmpty())
        return true;
    QStringList mechanisms;
    for (const QString& capability : qAsConst(m_capabilities)) {
        // Both prefixes are five characters long, hence mid(5): "AUTH PLAIN LOGIN" gives PLAIN and
        // LOGIN. The capabilities are upper case already.
        if (capability.startsWith(QLatin1String("AUTH ")) || capability.startsWith(QLatin1String("AUTH=")))
            mechanisms += capability.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    if (mechanisms.contains(QLatin1String("PLAIN")))
        return authPlain();
    if (mechanisms.contains(QLatin1String("LOGIN")))
        return authLogin();
    return fail(QStringLiteral("the server offers neither AUTH PLAIN nor AUTH LOGIN"));
}

bool SmtpClient::authPlain()
{
    // PLAIN wants authorization identity, user and password separated by NULs; the first stays
    // empty, which means the user itself. The leading NUL is built as a one-byte array because the
    // literal "\0" would count as an empty string.
    const QByteArray token = QByteArray(1, '\0') + m_user.toUtf8() + '\0' + m_password.toUtf8();
    return command("AUTH PLAIN " + token.toBase64(), 235, "AUTH PLAIN");
}

bool SmtpClient::authLogin()
{
    // The chain stops at the first unexpected answer, so the password goes out only after the
    // server has asked for it with 334.
    return command("AUTH LOGIN", 334, "AUTH LOGIN") && command(m_user.toUtf8().toBase64(), 334, "AUTH LOGIN user")
        && command(m_password.toUtf8().toBase64(), 235, "AUTH LOGIN password");
}

bool SmtpClient::sendMail(const MimeMessage& message)
{
    if (!m_socket || !m_socket->isEncrypted())
        return fail(QStringLiteral("no encrypted connection to send over"));
    const EmailAddress sender = message.sender();
    const QList<EmailAddress> recipients = message.recipients();
    // All addresses are checked before MAIL FROM, so an invalid mail never begins a transaction.
    if (!sender.isValid() || recipients.isEmpty())
        return fail(QStringLiteral("the mail has no valid sender or no recipient"));
    for (const EmailAddress& recipient : recipients) {
        if (!recipient.isValid())
            return fail(QStringLiteral("the mail has an invalid recipient"));
    }
    if (!command("MAIL FROM:<" + sender.address().toLatin1() + '>', 250, "MAIL FROM"))
        return false;
    // Not done with command(), as two codes mean success: 250, and 251 for a recipient the server
    // will forward to. One refused recipient fails the mail for all, before DATA.
    for (const EmailAddress& recipient : recipients) {
        Reply reply;
        if (!send("RCPT TO:<" + recipient.address().toLatin1() + ">\r\n") || !readReply(reply))
            return false;
        if (reply.code != 250 && reply.code != 251)
            return fail(QStringLiteral("RCPT answered %1").arg(reply.code));
    }
    // The mail goes through send() because dotStuffed() already ends it; the CRLF that command()
    // adds would reach the server as an empty command. Only the final 250 means that the server
    // has accepted the mail.
    return command("DATA", 354, "DATA") && send(dotStuffed(message.toBytes())) && expect(250, "end of DATA");
}

void SmtpClient::quit()
{
    if (!m_socket)
        return;
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        Reply reply;
        // The answer is read but not judged. If this exchange fails, its error replaces
        // lastError(), so an earlier one has to be fetched before quit().
        if (send("QUIT\r\n"))
            readReply(reply);
        m_socket->disconnectFromHost();
        if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->waitForDisconnected(1000);
    }
    m_socket->abort();
}

QByteArray SmtpClient::dotStuffed(const QByteArray& mail)
{
    QByteArray out;
    out.reserve(mail.size() + mail.size() / 64 + 8);
    // The first byte counts as a line start too: ".a" becomes "..a", then CRLF and the closing "."
    // line.
    bool lineStart = true;
    for (const char c : mail) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // The closing dot ends the mail only on a line of its own, so a missing line end is added
    // first.
    if (!out.endsWith("\r\n"))
        out += "\r\n";
    return out + ".\r\n";
}
