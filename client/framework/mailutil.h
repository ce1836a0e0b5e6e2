#pragma once

#include <QObject>
#include <QString>

// The fields of an outgoing e-mail with a document attached, as the invoice editor fills them.
// The client hands no mail to any program or server: sendMail sends nothing and says so, and
// the mail actions stay hidden (ApplicationInfo::supportsSendMail is false).
class MailUtil : public QObject
{
    Q_OBJECT

public:
    explicit MailUtil(QObject* parent = nullptr);

    void setRecipient(const QString& recipient) { m_recipient = recipient; }
    void setSubject(const QString& subject) { m_subject = subject; }
    void setAttachmentPath(const QString& path) { m_attachmentPath = path; }
    QString recipient() const { return m_recipient; }
    QString subject() const { return m_subject; }
    QString attachmentPath() const { return m_attachmentPath; }

    // The last segment of the cleaned path ("/tmp/dir/" gives "dir"); empty for a path
    // without any "/", a bare file name included.
    QString fileNameFromPath(const QString& path) const;

public Q_SLOTS:
    // Always false: nothing is sent.
    bool sendMail();

private:
    QString m_recipient;
    QString m_subject;
    // Never filled by any caller; kept for the body a mail program would take.
    QString m_body;
    QString m_attachmentPath;
};
