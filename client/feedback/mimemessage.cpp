/*
 * Builds the complete mail as bytes: the headers first, then each part between boundary lines.
 * User text passes through the encoders on its way into a header, while the parts deliver their
 * own headers and bodies through toBytes(). Each call makes a new boundary and a new Message-ID,
 * so writing the same message twice gives different bytes.
 */
#include "mimemessage.h"

#include "mimeencoding.h"

#include <QLocale>
#include <QUuid>

namespace {

// "Tue, 15 Dec 2026 16:04:05 +0100" in English whatever the locale.
QByteArray dateHeader(const QDateTime& date)
{
    // Minutes east of UTC: -12600 seconds give -210 and so "-0330". The sign is written separately
    // because -30 / 60 is 0 and would lose it.
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

QByteArray uniqueToken()
{
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces).replace('-', "");
}

} // namespace

void MimeMessage::addPart(std::unique_ptr<MimePart> part)
{
    // A null part is dropped here, since toBytes() dereferences each one.
    if (part)
        m_parts.push_back(std::move(part));
}

QByteArray MimeMessage::toBytes(const QDateTime& date) const
{
    // "=_" appears neither in Base64 nor in quoted-printable, so no part can hold the boundary.
    const QByteArray boundary = "=_veltrane_" + uniqueToken();
    const QString address = m_sender.address();
    // Without an "@" indexOf() gives -1 and the whole address is taken.
    const QByteArray domain = address.mid(address.indexOf(QLatin1Char('@')) + 1).toLatin1();

    QByteArray to;
    // Each further recipient starts on a folded line of its own.
    for (const EmailAddress& recipient : m_recipients)
        to += (to.isEmpty() ? "" : ",\r\n ") + recipient.toHeaderValue();

    QByteArray out;
    out += "From: " + m_sender.toHeaderValue() + "\r\n";
    out += "To: " + to + "\r\n";
    out += "Subject: " + MimeEncoding::headerText(m_subject, int(qstrlen("Subject: "))) + "\r\n";
    out += "Date: " + dateHeader(date) + "\r\n";
    out += "Message-ID: <" + uniqueToken() + '@' + domain + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
    out += "\r\n";
    for (const std::unique_ptr<MimePart>& part : m_parts)
        out += "--" + boundary + "\r\n" + part->toBytes() + "\r\n";
    out += "--" + boundary + "--\r\n";
    return out;
}
