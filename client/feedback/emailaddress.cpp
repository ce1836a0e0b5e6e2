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
    return MimeEncoding::displayName(name) + ' ' + angle;
}
