// The feedback dialog, driven from the shell as a person would: it opens with a picture of the
// window, sends only with a message and an address, waits with its fields disabled, and shows
// each outcome as its toast; a sent message closes it (the mail server, python3-aiosmtpd, holds
// the mail), a failed one keeps what was typed. Enter sends from the address field and breaks
// the line in the message; Escape closes.

#include "support/accountusers.h"
#include "support/smtpstandin.h"
#include "support/testcertificate.h"
#include "support/testserver.h"
#include "support/windowfixture.h"

#include "app/serviceconfig.h"
#include "feedback/feedbackbackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTcpServer>

namespace {

const QString User = QStringLiteral("feedback-account");
const QString Password = QStringLiteral("s3cret-Pa55");
const QString Address = QStringLiteral("feedback@vendor.example");

ServiceConfig mailAccount(int port, const QString& password = Password)
{
    ServiceConfig config;
    // The braces fill the fields by position. User, password and address are all strings, so
    // swapping two of them would still compile.
    config.feedbackMail = { QStringLiteral("localhost"), port, User, password, Address };
    return config;
}

} // namespace

// One window, logged in once by initTestCase(), serves the test functions, which Qt Test runs in
// the order declared here. Dialog state carries over from one to the next, so each test types its
// own fields and sets its own mail account where it sends.
class tst_FeedbackDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void opensWithPictureAndNeedsBothFields();
    void outcomes_data();
    void outcomes();
    void enterAndEscape();

private:
    void openDialog();
    FeedbackBackend* backend() const;

    // Declared first and so destroyed last: the mail certificate's files lie in this directory.
    QTemporaryDir m_dir;
    TestCertificate m_mailCertificate;
    TestServer m_server;
    std::unique_ptr<WindowFixture> m_window;
};

void tst_FeedbackDialog::initTestCase()
{
    QVERIFY(m_mailCertificate.create(m_dir.path(), QStringLiteral("mail-")));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The certificate is added to a copy of the default configuration, which keeps the authorities
    // already in it. The default is process-wide and applies to connections made later, so this
    // comes before the first mail is sent.
    tls.addCaCertificate(m_mailCertificate.certificate());
    QSslConfiguration::setDefaultConfiguration(tls);

    QVERIFY(m_server.start());
    QVERIFY(!AccountUsers::createUser(m_server.server()->database(), QStringLiteral("olga"), QStringLiteral("pw-olga"),
                                      { QStringLiteral("login") })
                 .isEmpty());
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->open());
    QVERIFY(m_window->logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("olga"),
                                   QStringLiteral("pw-olga")));
    // openDialog() clicks this button without waiting for it, so its appearance after the login is
    // awaited here.
    QTRY_VERIFY(m_window->item(QStringLiteral("shell.feedback")));
}

void tst_FeedbackDialog::cleanupTestCase()
{
    m_window.reset();
}

FeedbackBackend* tst_FeedbackDialog::backend() const
{
    // Searches the window's whole object tree anew on each call and gives null if there is no
    // backend.
    return m_window->window()->findChild<FeedbackBackend*>();
}

void tst_FeedbackDialog::openDialog()
{
    // A failed send leaves the dialog open, so the row after "server silent" finds it there and
    // must not click the button behind it.
    if (!m_window->isOpen(QStringLiteral("feedback.dialog")))
        m_window->click(QStringLiteral("shell.feedback"));
    QObject* dialog = m_window->object(QStringLiteral("feedback.dialog"));
    QVERIFY(dialog);
    // A popup's opened turns true only once its enter transition has ended; keys and clicks wait
    // for that.
    QTRY_VERIFY(dialog->property("opened").toBool());
}

void tst_FeedbackDialog::opensWithPictureAndNeedsBothFields()
{
    openDialog();
    // The picture shows the window as it was: the shell, without the dialog.
    QVERIFY(backend());
    QCOMPARE(backend()->screenshotWidth(), qRound(m_window->item(QStringLiteral("shell.page"))->width()));
    QVERIFY(m_window->isOpen(QStringLiteral("feedback.preview")));
    const QStringList faults = m_window->accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));

    // Looks the button up on each call, so every check reads its present state.
    const auto sendEnabled = [this] { return m_window->item(QStringLiteral("feedback.send"))->isEnabled(); };
    // Both fields start out empty; then the message alone must not enable sending, and message and
    // address together must.
    m_window->type(QStringLiteral("feedback.message.text"), QString());
    m_window->type(QStringLiteral("feedback.sender"), QString());
    QVERIFY(!sendEnabled());
    QVERIFY(m_window->isOpen(QStringLiteral("feedback.hint")));
    m_window->type(QStringLiteral("feedback.message.text"), QStringLiteral("Hallo"));
    QVERIFY(!sendEnabled());
    m_window->type(QStringLiteral("feedback.sender"), QStringLiteral("olga@kunde.example"));
    QVERIFY(sendEnabled());
    QVERIFY(!m_window->isOpen(QStringLiteral("feedback.hint")));
    // The backend follows the fields as they are typed, before anything is sent.
    QCOMPARE(backend()->text(), QStringLiteral("Hallo"));
    QCOMPARE(backend()->sender(), QStringLiteral("olga@kunde.example"));

    // Unticked, the picture stays home and the preview goes.
    m_window->click(QStringLiteral("feedback.sendScreenshot"));
    QVERIFY(!backend()->sendScreenshot());
    QVERIFY(!m_window->isOpen(QStringLiteral("feedback.preview")));
    // The second click puts the tick back: the "sent" row of outcomes() expects a picture in its
    // mail.
    m_window->click(QStringLiteral("feedback.sendScreenshot"));
    QVERIFY(backend()->sendScreenshot());
}

void tst_FeedbackDialog::outcomes_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("closes");

    QTest::newRow("sent") << "good" << QStringLiteral("Nachricht gesendet! Vielen Dank für ihr feedback!") << true;
    QTest::newRow("server silent") << "silent" << QStringLiteral("Fehler: Mailserver nicht erreichbar.") << false;
    QTest::newRow("login refused") << "password" << QStringLiteral("Fehler: Login am Mailserver fehlgeschlagen.") << false;
    QTest::newRow("mail refused") << "rcpt" << QStringLiteral("Fehler: Fehler beim Versand der Mail.") << false;
}

void tst_FeedbackDialog::outcomes()
{
    QFETCH(QString, server);
    QFETCH(QString, toast);
    QFETCH(bool, closes);

    SmtpStandIn mail;
    QTcpServer silent;
    if (server == QLatin1String("silent")) {
        // Accepts nothing and says nothing: the send waits until its time-out.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // listen() was given no port, so the system chose one, known only from serverPort()
        // afterwards.
        ServiceConfig::setCurrent(mailAccount(silent.serverPort()));
    } else {
        SmtpStandIn::Options options{ m_mailCertificate.certPath(), m_mailCertificate.keyPath(), User, Password, {} };
        if (server == QLatin1String("rcpt"))
            options.refuse = server;
        QVERIFY(mail.start(options));
        // The server keeps the right password and only the client's differs, which makes the login
        // fail.
        ServiceConfig::setCurrent(mailAccount(mail.port(), server == QLatin1String("password") ? QStringLiteral("wrong") : Password));
    }

    openDialog();
    // Short time-outs let the silent row fail well within the 15 seconds the toast is waited for.
    backend()->setTimeouts(1500, 1500);
    // The row's name makes each text different, so one left over from the row before cannot pass.
    // The umlauts check the encoding on the way to the mail.
    const QString text = QStringLiteral("Grüße aus dem Test: ") + QLatin1String(QTest::currentDataTag());
    m_window->type(QStringLiteral("feedback.message.text"), text);
    m_window->type(QStringLiteral("feedback.sender"), QStringLiteral("olga@kunde.example"));
    m_window->click(QStringLiteral("feedback.send"));
    // Only the silent server surely keeps the send pending here; with the others it might already
    // have ended.
    if (server == QLatin1String("silent")) {
        // Nothing can be changed while the mail is on its way.
        for (const char* name : { "feedback.message.text", "feedback.sender", "feedback.sendScreenshot", "feedback.send" })
            QVERIFY2(!m_window->item(QLatin1String(name))->isEnabled(), name);
    }
    // The four rows expect four different texts, so an earlier row's toast cannot satisfy this.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->object(QStringLiteral("feedback.toast"))->property("text").toString(), toast, 15000);
    QVERIFY(m_window->isOpen(QStringLiteral("feedback.toast")));
    QTRY_COMPARE(m_window->isOpen(QStringLiteral("feedback.dialog")), !closes);
    // What was typed stays; the fields are back.
    QCOMPARE(backend()->text(), text);
    QCOMPARE(backend()->sender(), QStringLiteral("olga@kunde.example"));
    if (!closes) {
        // Waited for, as the fields may come back a moment after the toast shows.
        QTRY_VERIFY(m_window->item(QStringLiteral("feedback.message.text"))->isEnabled());
        QCOMPARE(m_window->text(QStringLiteral("feedback.message.text")), text);
        QCOMPARE(m_window->text(QStringLiteral("feedback.sender")), QStringLiteral("olga@kunde.example"));
    }

    if (server != QLatin1String("silent")) {
        const QList<QJsonObject> mails = mail.mails();
        QCOMPARE(mails.size(), closes ? 1 : 0);
        if (closes) {
            // The text comes first, the picture second. A missing part reads as an empty string
            // and fails the comparison.
            const QJsonArray parts = mails.first().value(QLatin1String("parts")).toArray();
            QCOMPARE(parts.at(0).toObject().value(QLatin1String("text")).toString(), text);
            QCOMPARE(parts.at(1).toObject().value(QLatin1String("contentType")).toString(), QStringLiteral("image/png"));
            // The typed address is expected as the sender's display name.
            QCOMPARE(mails.first().value(QLatin1String("fromName")).toString(), QStringLiteral("olga@kunde.example"));
        }
    }
    // The toast goes by itself, leaving the window to the next row.
    m_window->object(QStringLiteral("feedback.toast"))->setProperty("duration", 1);
    QMetaObject::invokeMethod(m_window->object(QStringLiteral("feedback.toast")), "close");
}

void tst_FeedbackDialog::enterAndEscape()
{
    SmtpStandIn mail;
    QVERIFY(mail.start({ m_mailCertificate.certPath(), m_mailCertificate.keyPath(), User, Password, {} }));
    ServiceConfig::setCurrent(mailAccount(mail.port()));
    openDialog();
    m_window->type(QStringLiteral("feedback.message.text"), QStringLiteral("Zeile"));
    // The key goes to the window and from there to the item with focus, the message just typed.
    // Return and A must turn "Zeile" into "Zeile", a line break and "a", with the dialog still
    // open.
    QTest::keyClick(m_window->window(), Qt::Key_Return);
    QTest::keyClick(m_window->window(), Qt::Key_A);
    QCOMPARE(m_window->text(QStringLiteral("feedback.message.text")), QStringLiteral("Zeile\na"));
    QVERIFY(m_window->isOpen(QStringLiteral("feedback.dialog")));

    m_window->type(QStringLiteral("feedback.sender"), QStringLiteral("olga@kunde.example"));
    // Focus is now in the address field and both fields are filled, so the same key sends.
    QTest::keyClick(m_window->window(), Qt::Key_Return);
    QTRY_COMPARE(mail.mails().size(), 1);
    QTRY_VERIFY(!m_window->isOpen(QStringLiteral("feedback.dialog")));

    // The sent mail closed the dialog, so it is opened again, fully, before Escape is pressed.
    openDialog();
    QTest::keyClick(m_window->window(), Qt::Key_Escape);
    QTRY_VERIFY(!m_window->isOpen(QStringLiteral("feedback.dialog")));
}

QTEST_MAIN(tst_FeedbackDialog)
#include "tst_feedbackdialog.moc"
