// Feedback mail end to end: FeedbackBackend sends through our SMTP layer to a python3-aiosmtpd
// server (STARTTLS required, AUTH), which reads each mail with Python's email package. The
// test's certificate joins the process's CAs, as the program trusts the system's.
#include "app/applicationinfo.h"
#include "app/serviceconfig.h"
#include "feedback/feedbackbackend.h"
#include "feedback/smtpclient.h"
#include "foundation/busyobject.h"
#include "foundation/logger.h"
#include "support/smtpstandin.h"
#include "support/testcertificate.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

const QString User = QStringLiteral("feedback-account");
const QString Password = QStringLiteral("s3cret-Pa55");
const QString Address = QStringLiteral("feedback@vendor.example");

// The five outcome signals in the order of FeedbackBackend::SendResult.
struct Outcomes
{
    // The position in this list is the number which() returns, so reordering the spies would make
    // each outcome compare as another SendResult. The spies are held through shared pointers
    // because a QSignalSpy is a QObject and cannot be copied into a list.
    explicit Outcomes(FeedbackBackend* backend)
        : spies{ std::make_shared<QSignalSpy>(backend, &FeedbackBackend::sendSuccessful),
                 std::make_shared<QSignalSpy>(backend, &FeedbackBackend::errorIncompleteMail),
                 std::make_shared<QSignalSpy>(backend, &FeedbackBackend::errorConnectToHost),
                 std::make_shared<QSignalSpy>(backend, &FeedbackBackend::errorLogin),
                 std::make_shared<QSignalSpy>(backend, &FeedbackBackend::errorSendMail) }
    {
    }
    int total() const
    {
        int n = 0;
        for (const auto& spy : spies)
            n += spy->count();
        return n;
    }
    // True at once if a signal came before the call, since the condition is tested first.
    // Otherwise the event loop runs until the first signal or the time-out.
    bool wait(int timeoutMs = 20000) const { return QTest::qWaitFor([&] { return total() > 0; }, timeoutMs); }
    // Which signal came, as a SendResult; -1 for none or several.
    int which() const
    {
        // Two signals from one send, say success and then a send error, give a total of 2 and so
        // -1, which equals no SendResult and fails the caller's comparison.
        if (total() != 1)
            return -1;
        for (int i = 0; i < spies.size(); ++i) {
            if (spies.at(i)->count() == 1)
                return i;
        }
        return -1;
    }
    QList<std::shared_ptr<QSignalSpy>> spies;
};

// The password is the one value a test may want wrong, so it defaults to the right one. An empty
// host stands for an account that was not configured.
ServiceConfig configFor(const QString& host, int port, const QString& password = Password)
{
    ServiceConfig config;
    config.feedbackMail.host = host;
    config.feedbackMail.port = port;
    config.feedbackMail.user = User;
    config.feedbackMail.password = password;
    config.feedbackMail.address = Address;
    return config;
}

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A QImage made from a size alone has undefined pixels. Filling it gives the picture a
    // definite content that can be compared and encoded.
    image.fill(QColor(30, 140, 120));
    return image;
}

// Width and height from a PNG's IHDR chunk; invalid unless the bytes start with the PNG magic.
QSize pngSize(const QByteArray& png)
{
    // The 24 bytes are 8 of magic, 4 of chunk length, 4 of chunk type and 4 each for width and
    // height. Checking the size first keeps the reads at offsets 16 and 20 inside the data.
    if (!png.startsWith("\x89PNG\r\n\x1a\n") || png.size() < 24 || png.mid(12, 4) != "IHDR")
        return QSize();
    return QSize(qFromBigEndian<qint32>(png.constData() + 16), qFromBigEndian<qint32>(png.constData() + 20));
}

// The types come in the order of the parts in the mail, so comparing the list also checks the
// order. A mail without parts gives an empty list.
QStringList partTypes(const QJsonObject& mail)
{
    QStringList types;
    for (const QJsonValue& part : mail.value(QLatin1String("parts")).toArray())
        types << part.toObject().value(QLatin1String("contentType")).toString();
    return types;
}

// A mail server of a few lines on the test thread, for what aiosmtpd will not do: its go-ahead
// for STARTTLS carries one more reply in the same packet, as an attacker on the path would slip
// it in before the TLS handshake. Then it does speak TLS, so only the client's check of the
// bytes left over can refuse the connection.
class InjectingSmtp : public QTcpServer
{
public:
    explicit InjectingSmtp(const TestCertificate& certificate)
        : m_tls(certificate.serverConfiguration())
    {
    }
    // Lines read before and after the TLS handshake both land here, so the number of entries shows
    // how far a client went.
    QList<QByteArray> commands;

protected:
    // Takes the descriptor itself, because the base class would wrap it in a plain QTcpSocket that
    // cannot switch to TLS. The socket is a child of the server and goes with it.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setSslConfiguration(m_tls);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] {
            // One readyRead may bring several lines or only part of one. The loop takes the whole
            // lines and leaves a partial one buffered until more arrives.
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                commands.append(line);
                const QByteArray verb = line.split(' ').first().toUpper();
                if (verb == "EHLO")
                    socket->write("250-scripted\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n");
                else if (verb == "STARTTLS") {
                    socket->write("220 go ahead\r\n250-injected\r\n250 AUTH PLAIN\r\n");
                    // Pushes the plain-text replies out before the socket turns to TLS, so that
                    // they reach the client outside the encrypted stream.
                    socket->flush();
                    socket->startServerEncryption();
                } else
                    socket->write("250 OK\r\n");
            }
        });
        // In SMTP the server speaks first. Without this greeting the client would not send its
        // EHLO.
        socket->write("220 scripted\r\n");
    }

private:
    QSslConfiguration m_tls;
};

} // namespace

// Most tests send to one server, started in initTestCase, so they compare mail counts with the
// count before their own send. ServiceConfig::current() is shared by the whole process; a test
// that changes it puts the previous one back before its checks, because a failed check leaves the
// function at once.
class TestFeedbackBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void properties();
    void mail_data();
    void mail();
    void headersTakeNoInjection();
    void outcomes_data();
    void outcomes();
    void secondSendWhileBusyIsIgnored();
    void repliesSlippedInBeforeTlsAreRefused();
    void destroyedWhileSendingCancelsTheWait();
    void dotStuffing_data();
    void dotStuffing();

private:
    // Sends with this backend against the configured account and waits for the outcome.
    int sendAndWait(FeedbackBackend& backend, int timeoutMs = 20000);

    // Declared first and so destroyed last: the certificate files in it outlast the server that
    // was started with their paths.
    QTemporaryDir m_dir;
    TestCertificate m_trusted;
    // Not added to the CAs in initTestCase, so a server using it has to fail the client's
    // certificate check.
    TestCertificate m_untrusted;
    std::unique_ptr<SmtpStandIn> m_server;
};

void TestFeedbackBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_trusted.create(m_dir.path(), QStringLiteral("trusted-")));
    QVERIFY(m_untrusted.create(m_dir.path(), QStringLiteral("untrusted-")));
    // The default configuration is copied, extended and set again, so the CAs it already had stay.
    // It has to happen before the first send, as sockets take the default when they are created.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(m_trusted.certificate());
    QSslConfiguration::setDefaultConfiguration(tls);
    // This run's log lands in the test's folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    // The name and the data folder are set before the logger is initialised, so that both are in
    // force when it chooses where to write.
    QCoreApplication::setApplicationName(QStringLiteral("tst_feedbackbackend"));
    Logger::instance()->initialize(QString());
    QVERIFY(!Logger::instance()->currentLogName().isEmpty());

    m_server = std::make_unique<SmtpStandIn>();
    QVERIFY(m_server->start({ m_trusted.certPath(), m_trusted.keyPath(), User, Password, QString() }));
    // Comes after start(), because the port is only known once the server is listening.
    ServiceConfig::setCurrent(configFor(QStringLiteral("localhost"), m_server->port()));
}

void TestFeedbackBackend::cleanupTestCase()
{
    // Every send of this run went to the log: none may have left a credential there.
    const QString log = Logger::instance()->currentLog();
    // An empty log would pass the searches below without proving anything.
    QVERIFY(!log.isEmpty());
    QVERIFY(!log.contains(Password));
    // The AUTH PLAIN token is the Base64 form of NUL, user, NUL, password. The first NUL is built
    // as a one-byte array because a "\0" literal would be read as an empty string.
    const QByteArray plainToken = (QByteArray(1, '\0') + User.toUtf8() + '\0' + Password.toUtf8()).toBase64();
    QVERIFY(!log.contains(QString::fromLatin1(plainToken)));
    // AUTH LOGIN sends the password as a Base64 string of its own, which would not show up in a
    // search for the PLAIN token.
    QVERIFY(!log.contains(QString::fromLatin1(Password.toUtf8().toBase64())));
    Logger::instance()->shutdown();
}

int TestFeedbackBackend::sendAndWait(FeedbackBackend& backend, int timeoutMs)
{
    // The spies are connected before send(), so an outcome signalled from within the call is
    // counted too.
    Outcomes outcomes(&backend);
    backend.send();
    if (!outcomes.wait(timeoutMs))
        return -1;
    // Nothing further arrives late.
    QTest::qWait(20);
    return outcomes.which();
}

void TestFeedbackBackend::properties()
{
    FeedbackBackend backend;
    // The wrapper is there from the start although the image in it is null, as the check on the
    // old picture further down shows.
    QVERIFY(!backend.paintableImage().isNull());
    QVERIFY(backend.screenshot().isNull());
    QCOMPARE(backend.screenshotWidth(), 0);
    QVERIFY(backend.sendScreenshot());
    QVERIFY(!backend.busyObject()->isBusy());

    QSignalSpy screenshot(&backend, &FeedbackBackend::screenshotChanged);
    QSignalSpy text(&backend, &FeedbackBackend::textChanged);
    QSignalSpy sender(&backend, &FeedbackBackend::senderChanged);
    QSignalSpy flag(&backend, &FeedbackBackend::sendScreenshotChanged);

    const QImage image = picture(40, 30);
    const ImagePtr before = backend.paintableImage();
    // Setting the same picture twice signals twice, so the screenshot is not compared with the old
    // one. Text, sender and flag below signal only on a real change and count 1 after two equal
    // calls.
    backend.setScreenshot(image);
    backend.setScreenshot(image);
    QCOMPARE(screenshot.count(), 2);
    QCOMPARE(backend.screenshotWidth(), 40);
    QCOMPARE(backend.screenshotHeight(), 30);
    QCOMPARE(*backend.paintableImage().sharedPtr(), image);
    // A holder of the old picture (a running send, a painter) keeps it.
    QVERIFY(before.sharedPtr()->isNull());

    backend.setText(QStringLiteral("Hallo"));
    backend.setText(QStringLiteral("Hallo"));
    backend.setSender(QStringLiteral("a@b.de"));
    backend.setSender(QStringLiteral("a@b.de"));
    // The flag starts as true, so the first call is a change and the second is not.
    backend.setSendScreenshot(false);
    backend.setSendScreenshot(false);
    QCOMPARE(text.count(), 1);
    QCOMPARE(sender.count(), 1);
    QCOMPARE(flag.count(), 1);
}

void TestFeedbackBackend::mail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withPicture");
    QTest::addColumn<bool>("sendScreenshot");
    QTest::addColumn<bool>("withLog");
    QTest::addColumn<QString>("subjectText");

    const QString umlauts = QStringLiteral("Grüße aus Köln: äöüß ÄÖÜ – ");
    // The phrase has 27 characters, so five copies make 135, of which left() keeps 120. Together
    // with the next row this marks the limit: 120 characters stay whole, while 121 become the
    // first 120 and three dots.
    const QString text120 = (umlauts.repeated(5) + QString(120, QLatin1Char('x'))).left(120);
    QTest::newRow("120 characters stand whole") << text120 << true << true << true << text120;
    QTest::newRow("121 characters are cut") << text120 + QStringLiteral("y") << true << true << true
                                            << text120 + QStringLiteral("...");
    // A character outside the BMP counts once, as the user typed it.
    const QString emoji = QString(119, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b");
    QTest::newRow("a character beyond the BMP counts once")
        << emoji << true << true << true << emoji.left(121) + QStringLiteral("...");
    const QString lines = QStringLiteral("Erste Zeile\n.\n..zwei Punkte\n. Punkt vorn\nÜbermäßig lange Zeile ")
        + QString(200, QLatin1Char('=')) + QStringLiteral(" \nEnde mit Leerzeichen   \n");
    // The subject is one line, so each line break turns into a blank before the cut. The first
    // four lines and the start of the fifth fill 63 characters, and 57 of the equals signs bring
    // it to 120.
    QTest::newRow("dot lines, long lines, trailing blanks")
        << lines << true << true << true << QString(lines).replace(QLatin1Char('\n'), QLatin1Char(' ')).left(120) + QStringLiteral("...");
    // From here on the rows switch off one input at a time, and mail() derives the expected list
    // of parts from the flags.
    QTest::newRow("without the screenshot") << QStringLiteral("Nur Text") << true << false << true << QStringLiteral("Nur Text");
    QTest::newRow("with an empty log") << QStringLiteral("Ohne Log") << true << true << false << QStringLiteral("Ohne Log");
    QTest::newRow("neither") << QStringLiteral("Nichts dabei") << true << false << false << QStringLiteral("Nichts dabei");
    // A form that had no picture of the window sends no empty one.
    QTest::newRow("no picture taken") << QStringLiteral("Ohne Bild") << false << true << true << QStringLiteral("Ohne Bild");
}

void TestFeedbackBackend::mail()
{
    QFETCH(QString, text);
    QFETCH(bool, withPicture);
    QFETCH(bool, sendScreenshot);
    QFETCH(bool, withLog);
    QFETCH(QString, subjectText);

    Logger* logger = Logger::instance();
    if (withLog) {
        // An earlier row may have shut the logger down. A row that expects the log attached needs
        // a log with a name and some content.
        if (logger->currentLogName().isEmpty() || logger->currentLog().isEmpty())
            logger->initialize(QString());
        // Written before the send, so the attachment has to contain it.
        qDebug() << "marker before the send" << QTest::currentDataTag();
    } else {
        // With the logger shut down there is no current log, and the mail has to go out without
        // that part.
        logger->shutdown();
    }
    const int before = m_server->mails().size();

    FeedbackBackend backend;
    backend.setText(text);
    backend.setSender(QStringLiteral("Jörg Müller <joerg@kunde.example>"));
    backend.setSendScreenshot(sendScreenshot);
    if (withPicture)
        backend.setScreenshot(picture(321, 123));
    QCOMPARE(sendAndWait(backend), int(FeedbackBackend::SendSuccessful));
    // Read before the logger is started again. The send itself may log more, so this text can be
    // longer than the attachment, and the check below asks only that the attachment is its
    // beginning.
    const QString logAfter = logger->currentLog();
    if (!withLog)
        logger->initialize(QString());

    const QList<QJsonObject> mails = m_server->mails();
    QCOMPARE(mails.size(), before + 1);
    const QJsonObject mail = mails.last();
    QCOMPARE(mail.value(QLatin1String("defects")).toArray().size(), 0);
    // Lines as mail servers take them: CRLF only, and short (text bodies and subjects folded).
    QCOMPARE(mail.value(QLatin1String("bareLineBreaks")).toInt(), 0);
    // The row with 200 equals signs in a run and the subjects of more than 120 characters pass
    // only if the client folds them. On failure the message gives the length found.
    QVERIFY2(mail.value(QLatin1String("longestLine")).toInt() <= 78,
             qPrintable(QString::number(mail.value(QLatin1String("longestLine")).toInt())));
    QCOMPARE(mail.value(QLatin1String("contentType")).toString(), QStringLiteral("multipart/mixed"));
    QCOMPARE(mail.value(QLatin1String("subject")).toString(),
             QStringLiteral("Veltrane %1 Feedback: %2").arg(ApplicationInfo::instance()->versionString(), subjectText));
    // What the user typed as sender becomes the display name as a whole, angle brackets included.
    // The address in From and in the envelope stays that of the configured account.
    QCOMPARE(mail.value(QLatin1String("fromName")).toString(), QStringLiteral("Jörg Müller <joerg@kunde.example>"));
    QCOMPARE(mail.value(QLatin1String("fromAddress")).toString(), Address);
    QCOMPARE(mail.value(QLatin1String("mailFrom")).toString(), Address);
    QCOMPARE(mail.value(QLatin1String("rcptTos")).toArray(), QJsonArray{ Address });

    QStringList expectedTypes{ QStringLiteral("text/plain") };
    // A wanted screenshot that was never taken counts as none, so the "no picture taken" row
    // expects text and log only.
    sendScreenshot = sendScreenshot && withPicture;
    if (sendScreenshot)
        expectedTypes << QStringLiteral("image/png");
    if (withLog)
        expectedTypes << QStringLiteral("text/plain");
    QCOMPARE(partTypes(mail), expectedTypes);

    const QJsonArray parts = mail.value(QLatin1String("parts")).toArray();
    // On the wire every line ends in CRLF.
    QCOMPARE(parts.at(0).toObject().value(QLatin1String("text")).toString().replace(QLatin1String("\r\n"), QLatin1String("\n")),
             text);
    // Index of the next attachment. The log is part 2 when a screenshot precedes it and part 1
    // when none does.
    int next = 1;
    if (sendScreenshot) {
        const QJsonObject png = parts.at(next++).toObject();
        QCOMPARE(png.value(QLatin1String("filename")).toString(), QStringLiteral("Screenshot.png"));
        // The size has to be that of the picture set above, so the PNG was neither scaled nor
        // cropped on its way.
        QCOMPARE(pngSize(QByteArray::fromBase64(png.value(QLatin1String("base64")).toString().toLatin1())), QSize(321, 123));
    }
    if (withLog) {
        const QJsonObject log = parts.at(next++).toObject();
        QCOMPARE(log.value(QLatin1String("filename")).toString(), logger->currentLogName());
        const QString sent = log.value(QLatin1String("text")).toString();
        QVERIFY(sent.contains(QStringLiteral("marker before the send")));
        QVERIFY2(logAfter.startsWith(sent), "the attachment is this run's log as it stood");
    }
}

// Line breaks in the two fields the user fills in must not start new header lines. CR, LF and the
// Unicode line separator each become one blank, so "\r\n" leaves two blanks and "\n" or U+2028
// one, as the expected name and subject show.
void TestFeedbackBackend::headersTakeNoInjection()
{
    const int before = m_server->mails().size();
    FeedbackBackend backend;
    backend.setSender(QStringLiteral("Eve\r\nBcc: victim@else.example\r\nSubject: fake"));
    backend.setText(QStringLiteral("Hallo\r\nBcc: other@else.example\nFrom: eve@else.example\u2028To: x@else.example"));
    QCOMPARE(sendAndWait(backend), int(FeedbackBackend::SendSuccessful));

    const QList<QJsonObject> mails = m_server->mails();
    QCOMPARE(mails.size(), before + 1);
    const QJsonObject mail = mails.last();
    const QJsonObject headers = mail.value(QLatin1String("headerLines")).toObject();
    // The counts tell a duplicated header from a single one. The texts carry From, To, Subject and
    // Bcc lines, so a break that got through would raise a count or add the bcc entry.
    QCOMPARE(headers.value(QLatin1String("from")).toInt(), 1);
    QCOMPARE(headers.value(QLatin1String("subject")).toInt(), 1);
    QCOMPARE(headers.value(QLatin1String("to")).toInt(), 1);
    QVERIFY(!headers.contains(QLatin1String("bcc")));
    // The envelope is checked separately from the headers, since it alone decides who receives the
    // mail.
    QCOMPARE(mail.value(QLatin1String("rcptTos")).toArray(), QJsonArray{ Address });
    QCOMPARE(mail.value(QLatin1String("fromName")).toString(), QStringLiteral("Eve  Bcc: victim@else.example  Subject: fake"));
    QCOMPARE(mail.value(QLatin1String("subject")).toString(),
             QStringLiteral("Veltrane %1 Feedback: Hallo  Bcc: other@else.example From: eve@else.example To: x@else.example")
                 .arg(ApplicationInfo::instance()->versionString()));
}

void TestFeedbackBackend::outcomes_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("outcome");
    // Whether the client may have reached AUTH.
    QTest::addColumn<bool>("authAllowed");

    const QString text = QStringLiteral("Eine Nachricht");
    QTest::newRow("AUTH LOGIN where PLAIN is not offered") << "login" << Password << text
                                                          << int(FeedbackBackend::SendSuccessful) << true;
    QTest::newRow("wrong password") << "trusted" << "wrong" << text << int(FeedbackBackend::LoginFailed) << true;
    QTest::newRow("wrong password, AUTH LOGIN") << "login" << "wrong" << text << int(FeedbackBackend::LoginFailed) << true;
    QTest::newRow("no listener") << "closed" << Password << text << int(FeedbackBackend::ConnectToHostFailed) << false;
    QTest::newRow("no host configured") << "none" << Password << text << int(FeedbackBackend::ConnectToHostFailed) << false;
    QTest::newRow("silent server") << "silent" << Password << text << int(FeedbackBackend::ConnectToHostFailed) << false;
    QTest::newRow("no STARTTLS") << "plain" << Password << text << int(FeedbackBackend::ConnectToHostFailed) << false;
    QTest::newRow("untrusted certificate") << "untrusted" << Password << text << int(FeedbackBackend::ConnectToHostFailed)
                                           << false;
    QTest::newRow("550 on RCPT") << "rcpt" << Password << text << int(FeedbackBackend::SendMailFailed) << true;
    QTest::newRow("550 on DATA") << "data" << Password << text << int(FeedbackBackend::SendMailFailed) << true;
    // Nothing is sent for an empty text; outcomes() checks that the server saw no event at all.
    QTest::newRow("empty text") << "trusted" << Password << QString() << int(FeedbackBackend::IncompleteMail) << false;
}

void TestFeedbackBackend::outcomes()
{
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QString, text);
    QFETCH(int, outcome);
    QFETCH(bool, authAllowed);

    SmtpStandIn own;
    SmtpStandIn* standIn = &own;
    QTcpServer silent;
    ServiceConfig config;
    if (server == QLatin1String("none")) {
        config = configFor(QString(), 587);
        standIn = nullptr;
    } else if (server == QLatin1String("closed") || server == QLatin1String("silent")) {
        // A listener that accepts nothing says nothing; once closed, its port refuses.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The port is read while the listener is still open, because a closed QTcpServer reports
        // port 0.
        config = configFor(QStringLiteral("localhost"), silent.serverPort(), password);
        if (server == QLatin1String("closed"))
            silent.close();
        standIn = nullptr;
    } else {
        // The server expects the right password in each row. The row's own password goes only into
        // the client's configuration, which is how the two differ for "wrong password".
        SmtpStandIn::Options options{ m_trusted.certPath(), m_trusted.keyPath(), User, Password, QString() };
        // Without a certificate the server has nothing to offer STARTTLS with, and the client has
        // to give up before logging in.
        if (server == QLatin1String("plain"))
            options.certPath.clear();
        else if (server == QLatin1String("untrusted"))
            options = { m_untrusted.certPath(), m_untrusted.keyPath(), User, Password, QString() };
        else if (server == QLatin1String("login"))
            options.onlyLogin = true;
        else if (server != QLatin1String("trusted"))
            options.refuse = server;
        QVERIFY(own.start(options));
        config = configFor(QStringLiteral("localhost"), own.port(), password);
    }
    const ServiceConfig previous = ServiceConfig::current();
    ServiceConfig::setCurrent(config);

    FeedbackBackend backend;
    // The silent server lets the client run into its time-out. Short ones keep that row well
    // inside the 20 seconds sendAndWait allows.
    backend.setTimeouts(1000, 1000);
    backend.setText(text);
    backend.setSender(QStringLiteral("kunde@example.org"));
    const int result = sendAndWait(backend);
    // Restored before the first check: a failing QCOMPARE returns from the function and would
    // leave this row's account set for the tests that follow.
    ServiceConfig::setCurrent(previous);
    QCOMPARE(result, outcome);
    QVERIFY(!backend.busyObject()->isBusy());
    // The backend keeps what the user entered.
    QCOMPARE(backend.text(), text);

    if (standIn) {
        // A send that failed at any step must leave no mail behind, even one refused as late as
        // DATA.
        QCOMPARE(standIn->mails().size(), outcome == FeedbackBackend::SendSuccessful ? 1 : 0);
        const QStringList events = standIn->events();
        // The entries show whether the connection was encrypted when AUTH came. An entry without "
        // tls" at its end would mean that credentials travelled in plain text.
        const QStringList auths = events.filter(QStringLiteral("AUTH "));
        if (!authAllowed)
            QCOMPARE(auths, QStringList());
        for (const QString& auth : auths)
            QVERIFY2(auth.endsWith(QLatin1String(" tls")), qPrintable(auth));
        if (server == QLatin1String("login"))
            QVERIFY2(!auths.isEmpty() && auths.first().startsWith(QLatin1String("AUTH LOGIN ")), qPrintable(auths.join(';')));
        if (text.isEmpty())
            QCOMPARE(events, QStringList());
    }
}

void TestFeedbackBackend::secondSendWhileBusyIsIgnored()
{
    const int before = m_server->mails().size();
    FeedbackBackend backend;
    backend.setText(QStringLiteral("Einmal"));
    Outcomes outcomes(&backend);
    backend.send();
    // No event loop runs between the two calls, so the busy flag has to be set inside send()
    // itself for the second call to be ignored.
    QVERIFY(backend.busyObject()->isBusy());
    backend.send();
    QVERIFY(outcomes.wait());
    // Gives a second mail time to arrive. Checking right after the first outcome could miss it.
    QTest::qWait(500);
    QCOMPARE(outcomes.total(), 1);
    QCOMPARE(outcomes.which(), int(FeedbackBackend::SendSuccessful));
    QCOMPARE(m_server->mails().size(), before + 1);
}

void TestFeedbackBackend::repliesSlippedInBeforeTlsAreRefused()
{
    InjectingSmtp server(m_trusted);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const ServiceConfig previous = ServiceConfig::current();
    ServiceConfig::setCurrent(configFor(QStringLiteral("localhost"), server.serverPort()));
    FeedbackBackend backend;
    backend.setTimeouts(2000, 2000);
    backend.setText(QStringLiteral("Text"));
    const int result = sendAndWait(backend);
    ServiceConfig::setCurrent(previous);
    QCOMPARE(result, int(FeedbackBackend::ConnectToHostFailed));
    // The two are EHLO and STARTTLS. A client that took the injected replies as answers would go
    // on inside TLS and add a third entry.
    QCOMPARE(server.commands.size(), 2);
    QVERIFY(server.commands.last().startsWith("STARTTLS"));
}

void TestFeedbackBackend::destroyedWhileSendingCancelsTheWait()
{
    // Accepts nothing and says nothing: the send waits for a greeting with its full time-outs.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const ServiceConfig previous = ServiceConfig::current();
    ServiceConfig::setCurrent(configFor(QStringLiteral("localhost"), silent.serverPort()));
    {
        // The inner block ends the backend's life while its send is still under way.
        FeedbackBackend backend;
        backend.setText(QStringLiteral("Text"));
        backend.send();
        // Lets the send get as far as waiting for the greeting. The pool wait that follows the
        // block runs no event loop, so the cancelled send must be able to end without help from
        // this thread.
        QTest::qWait(300);
    }
    ServiceConfig::setCurrent(previous);
    // Far below the reply time-out the send would otherwise wait for.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(SmtpClient::DefaultReplyTimeoutMs / 4));
}

void TestFeedbackBackend::dotStuffing_data()
{
    QTest::addColumn<QByteArray>("mail");
    QTest::addColumn<QByteArray>("data");
    // On the wire a line with a single dot ends the mail, so a dot that starts a line is doubled
    // and the end mark is added. Here ".a" becomes "..a" and the line "." follows the last line.
    QTest::newRow("leading dot") << QByteArray(".a\r\nb\r\n") << QByteArray("..a\r\nb\r\n.\r\n");
    QTest::newRow("a line of one dot") << QByteArray("a\r\n.\r\nb\r\n") << QByteArray("a\r\n..\r\nb\r\n.\r\n");
    // Only a dot in the first column counts. " x." starts with a blank and stays as it is.
    QTest::newRow("dots inside stay") << QByteArray("a.b\r\n x.\r\n") << QByteArray("a.b\r\n x.\r\n.\r\n");
    // A missing final line break is added before the end mark; otherwise the mark would run on
    // from the last line and not be seen as one.
    QTest::newRow("no final line break") << QByteArray("a\r\n.") << QByteArray("a\r\n..\r\n.\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray("\r\n.\r\n");
}

void TestFeedbackBackend::dotStuffing()
{
    QFETCH(QByteArray, mail);
    QFETCH(QByteArray, data);
    QCOMPARE(SmtpClient::dotStuffed(mail), data);
}

// Supplies main() with an application object and runs the slots in the order of their declaration.
// The include after it is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFeedbackBackend)
#include "tst_feedbackbackend.moc"
