#pragma once

#include "app/serviceconfig.h"
#include "framework/imageptr.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>

class BusyObject;

// The feedback form's backend: the user's message, address and a picture of the window go to
// the vendor by mail, with this run's log, through the account of ServiceConfig's feedbackMail
// (host, port, user, password, address; the address is both sender and recipient, the user's
// own address only its display name). No account configured means the mail server is
// unreachable.
//
// send() copies what it needs and runs the mail on a pool thread; the log is read there too,
// not on the GUI thread. One send at a time: a send() while one runs is ignored. Each send ends
// in exactly one of the five outcome signals. The backend keeps its values after a send.
// Destroyed while a send runs, it cancels the send's waits for the server, so that the pool
// (and the program's exit) does not wait for a silent server.
//
// GUI thread only.
class FeedbackBackend : public QObject
{
    Q_OBJECT
    /// The picture of the window; a null image when there is none.
    Q_PROPERTY(QImage screenshot READ screenshot WRITE setScreenshot NOTIFY screenshotChanged)
    /// The screenshot for an ImagePainter.
    Q_PROPERTY(ImagePtr paintableImage READ paintableImage NOTIFY screenshotChanged)
    /// The screenshot's size in pixels; 0 without one.
    Q_PROPERTY(int screenshotHeight READ screenshotHeight NOTIFY screenshotChanged)
    Q_PROPERTY(int screenshotWidth READ screenshotWidth NOTIFY screenshotChanged)
    /// The message.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// The user's address as typed.
    Q_PROPERTY(QString sender READ sender WRITE setSender NOTIFY senderChanged)
    /// Whether the screenshot goes with the mail.
    Q_PROPERTY(bool sendScreenshot READ sendScreenshot WRITE setSendScreenshot NOTIFY sendScreenshotChanged)
    /// Busy while a send runs.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT)

public:
    enum SendResult { SendSuccessful = 0, IncompleteMail = 1, ConnectToHostFailed = 2, LoginFailed = 3, SendMailFailed = 4 };
    Q_ENUM(SendResult)

    // A subject holds this many characters of the message (counted as typed); a longer message
    // is cut there and "..." follows.
    static constexpr int SubjectTextLength = 120;

    explicit FeedbackBackend(QObject* parent = nullptr);
    ~FeedbackBackend() override;

    QImage screenshot() const { return *m_screenshot; }
    // Always signals, also for the same picture. A running send keeps the picture it took.
    void setScreenshot(const QImage& image);
    ImagePtr paintableImage() const { return ImagePtr(m_screenshot); }
    int screenshotHeight() const { return m_screenshot->height(); }
    int screenshotWidth() const { return m_screenshot->width(); }

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString sender() const { return m_sender; }
    void setSender(const QString& sender);
    bool sendScreenshot() const { return m_sendScreenshot; }
    void setSendScreenshot(bool on);
    BusyObject* busyObject() const { return m_busy; }

    // SMTP time-outs of the next sends (tests shorten them).
    void setTimeouts(int connectTimeoutMs, int replyTimeoutMs);

    // "Veltrane <version> Feedback: <text>", the text cut after SubjectTextLength characters.
    static QString subjectFor(const QString& version, const QString& text);

    Q_INVOKABLE void send();

Q_SIGNALS:
    void screenshotChanged();
    void textChanged();
    void senderChanged();
    void sendScreenshotChanged();
    void errorIncompleteMail();
    void errorConnectToHost();
    void errorLogin();
    void errorSendMail();
    void sendSuccessful();

protected Q_SLOTS:
    void onSendFinished();

private:
    QSharedPointer<QImage> m_screenshot;
    QString m_text;
    QString m_sender;
    bool m_sendScreenshot = true;
    QFutureWatcher<SendResult> m_watcher;
    BusyObject* m_busy;
    // Set by the destructor; the running send reads it.
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    int m_connectTimeoutMs;
    int m_replyTimeoutMs;
};
