#include "emailaddress.h"

#include "mimeencoding.h"

EmailAddress::EmailAddress(const QString& address, const QString& name)
    : m_address(address)
    , m_name(name)
{
}

bool EmailAddress::isValid() const
{
    const int at = m_address.indexOf(QLatin1Char('@'));
    if (at <= 0 || at != m_address.lastIndexOf(QLatin1Char('@')) || at == m_address.size() - 1)
        return false;
    for (const QChar c : m_address) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u >= 0x7f || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"')
            || c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('(')
            || c == QLatin1Char(')'))
            return false;
    }
    return true;
}

QByteArray EmailAddress::toHeaderValue() const
{
    const QByteArray angle = '<' + m_address.toLatin1() + '>';
    const QString name = MimeEncoding::withoutControls(m_name).trimmed();
    if (name.isEmpty())
        return angle;
    // After "From: ", the longest header name it is used with.
    const QByteArray shown = MimeEncoding::displayName(name, 6);
    // The address goes onto a line of its own where the name's last line leaves it no room
    // beside a header name such as "From: ".
    const int lastLine = shown.size() - (shown.lastIndexOf('\n') + 1);
    return shown + (lastLine + angle.size() > 68 ? "\r\n " : " ") + angle;
}
