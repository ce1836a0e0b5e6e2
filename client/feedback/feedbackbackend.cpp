/*
 * Mails the user's feedback, with an optional screenshot and the current log, over SMTP without
 * holding up the GUI thread. send() copies what the job needs into an Outgoing and starts
 * sendMail() on a pool thread; the future watcher brings the result back to onSendFinished(),
 * which turns it into one signal. The busy object spans that whole path and lets one send run at a
 * time. The cancel flag is shared with the job, so it can outlive the backend that sets it.
 */
#include "feedbackbackend.h"

#include "app/applicationinfo.h"
#include "emailaddress.h"
#include "foundation/busyobject.h"
#include "foundation/logger.h"
#include "mimeattachment.h"
#include "mimemessage.h"
#include "mimetext.h"
#include "smtpclient.h"

#include <QBuffer>
#include <QDebug>
#include <QImageWriter>
#include <QVector>
#include <QtConcurrent>

namespace {

// What one send works on: copies taken on the GUI thread, so the pool thread shares nothing
// with the backend but the screenshot, which it only reads.
struct Outgoing
{
    QString text;
    QString sender;
    bool sendScreenshot = true;
    // setScreenshot() puts a new image in place instead of changing this one, so the picture a
    // running send reads stays as it was.
    QSharedPointer<QImage> screenshot;
    QString version;
    ServiceConfig::FeedbackMail account;
    int connectTimeoutMs = SmtpClient::DefaultConnectTimeoutMs;
    int replyTimeoutMs = SmtpClient::DefaultReplyTimeoutMs;
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name to derive it from.
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

// Runs on the pool thread. The steps depend on each other, so the first that fails ends the send
// and decides the result; lastError() is logged there, while client still exists.
FeedbackBackend::SendResult sendMail(const Outgoing& mail)
{
    if (mail.text.isEmpty())
        return FeedbackBackend::IncompleteMail;

    SmtpClient client(mail.account.host, mail.account.port);
    client.setUser(mail.account.user);
    client.setPassword(mail.account.password);
    client.setTimeouts(mail.connectTimeoutMs, mail.replyTimeoutMs);
    client.setCancelFlag(mail.cancelled);

    MimeMessage message;
    // The account writes to itself: its address is both sender and recipient, and what the user
    // typed as sender is only the display name.
    const EmailAddress address(mail.account.address, mail.sender);
    message.setSender(address);
    message.addTo(address);
    message.setSubject(FeedbackBackend::subjectFor(mail.version, mail.text));
    message.addPart(std::make_unique<MimeText>(mail.text));
    // Without a picture there is nothing to attach.
    if (mail.sendScreenshot && !mail.screenshot->isNull())
        message.addPart(std::make_unique<MimeAttachment>(png(*mail.screenshot), QStringLiteral("Screenshot.png"),
                                                         QByteArrayLiteral("image/png")));
    // Read here: the log may be long, and the GUI thread never waits for it.
    Logger* logger = Logger::instance();
    const QString log = logger->currentLog();
    if (!log.isEmpty())
        message.addPart(std::make_unique<MimeAttachment>(log.toUtf8(), logger->currentLogName(),
                                                         QByteArrayLiteral("text/plain; charset=utf-8")));

    if (!client.connectToHost()) {
        qDebug() << "Failed to connect to host!" << client.lastError();
        return FeedbackBackend::ConnectToHostFailed;
    }
    if (!client.login()) {
        qDebug() << "Failed to login!" << client.lastError();
        return FeedbackBackend::LoginFailed;
    }
    if (!client.sendMail(message)) {
        qDebug() << "Failed to send mail!" << client.lastError();
        return FeedbackBackend::SendMailFailed;
    }
    // The mail has been handed over by now, so nothing here changes the outcome.
    client.quit();
    return FeedbackBackend::SendSuccessful;
}

} // namespace

// The screenshot starts as a null image, not a null pointer, because sendMail() dereferences the
// pointer to ask isNull().
FeedbackBackend::FeedbackBackend(QObject* parent)
    : QObject(parent)
    , m_screenshot(QSharedPointer<QImage>::create())
    , m_busy(new BusyObject(this))
    , m_connectTimeoutMs(SmtpClient::DefaultConnectTimeoutMs)
    , m_replyTimeoutMs(SmtpClient::DefaultReplyTimeoutMs)
{
    connect(&m_watcher, &QFutureWatcher<SendResult>::finished, this, &FeedbackBackend::onSendFinished);
}

FeedbackBackend::~FeedbackBackend()
{
    // Null until the first send. The destructor only raises the flag and does not wait; the job
    // works on its own copies.
    if (m_cancelled)
        m_cancelled->store(true);
}

void FeedbackBackend::setScreenshot(const QImage& image)
{
    m_screenshot = QSharedPointer<QImage>::create(image);
    Q_EMIT screenshotChanged();
}

void FeedbackBackend::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void FeedbackBackend::setSender(const QString& sender)
{
    if (sender == m_sender)
        return;
    m_sender = sender;
    Q_EMIT senderChanged();
}

void FeedbackBackend::setSendScreenshot(bool on)
{
    if (on == m_sendScreenshot)
        return;
    m_sendScreenshot = on;
    Q_EMIT sendScreenshotChanged();
}

void FeedbackBackend::setTimeouts(int connectTimeoutMs, int replyTimeoutMs)
{
    m_connectTimeoutMs = connectTimeoutMs;
    m_replyTimeoutMs = replyTimeoutMs;
}

QString FeedbackBackend::subjectFor(const QString& version, const QString& text)
{
    // Characters as the user typed them: a character outside the BMP is one, not two.
    const QVector<uint> characters = text.toUcs4();
    // With N for SubjectTextLength, a text of N characters stands whole and one of N + 1 is cut to
    // its first N plus "...". Counting code points keeps the cut from splitting a surrogate pair.
    const QString shown = characters.size() <= SubjectTextLength
        ? text
        : QString::fromUcs4(characters.constData(), SubjectTextLength) + QStringLiteral("...");
    // arg() with both values fills the places in one pass, so a "%1" typed by the user stays as
    // text.
    return QStringLiteral("Veltrane %1 Feedback: %2").arg(version, shown);
}

void FeedbackBackend::send()
{
    if (m_busy->isBusy()) {
        qDebug() << Q_FUNC_INFO << "while busy";
        return;
    }
    Outgoing mail;
    mail.text = m_text;
    mail.sender = m_sender;
    mail.sendScreenshot = m_sendScreenshot;
    mail.screenshot = m_screenshot;
    mail.version = ApplicationInfo::instance()->versionString();
    mail.account = ServiceConfig::current().feedbackMail;
    mail.connectTimeoutMs = m_connectTimeoutMs;
    mail.replyTimeoutMs = m_replyTimeoutMs;
    // Each send gets a fresh flag; the old one can be let go because the busy check above has
    // ruled out a running job.
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    mail.cancelled = m_cancelled;
    m_busy->busy();
    m_watcher.setFuture(QtConcurrent::run([mail] { return sendMail(mail); }));
}

void FeedbackBackend::onSendFinished()
{
    // The future is finished, so result() does not block. Going idle before the signals lets a
    // slot call send() again at once.
    const SendResult result = m_watcher.future().result();
    m_busy->idle();
    switch (result) {
    case SendSuccessful:
        Q_EMIT sendSuccessful();
        break;
    case IncompleteMail:
        Q_EMIT errorIncompleteMail();
        break;
    case ConnectToHostFailed:
        Q_EMIT errorConnectToHost();
        break;
    case LoginFailed:
        Q_EMIT errorLogin();
        break;
    case SendMailFailed:
        Q_EMIT errorSendMail();
        break;
    }
}
