#pragma once

#include "emailaddress.h"
#include "mimepart.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// A mail: sender, recipients, subject and its parts, written as multipart/mixed with the parts
// in the order they were added. The subject and display names are user text and are encoded so
// that none of them adds a header line; the recipients are the envelope's only recipients too
// (no Bcc, nothing read back from the headers).
class MimeMessage
{
public:
    MimeMessage() = default;

    void setSender(const EmailAddress& sender) { m_sender = sender; }
    EmailAddress sender() const { return m_sender; }
    void addTo(const EmailAddress& recipient) { m_recipients.append(recipient); }
    QList<EmailAddress> recipients() const { return m_recipients; }
    void setSubject(const QString& subject) { m_subject = subject; }
    QString subject() const { return m_subject; }

    // The message owns its parts.
    void addPart(std::unique_ptr<MimePart> part);
    int partCount() const { return int(m_parts.size()); }

    // The whole mail (headers and body, CRLF line ends, ending in CRLF), dated `date`.
    QByteArray toBytes(const QDateTime& date = QDateTime::currentDateTime()) const;

private:
    Q_DISABLE_COPY(MimeMessage)

    EmailAddress m_sender;
    QList<EmailAddress> m_recipients;
    QString m_subject;
    std::vector<std::unique_ptr<MimePart>> m_parts;
};
