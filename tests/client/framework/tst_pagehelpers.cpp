// The small helpers of QML pages: the stopwatch and the file name of a mail's attachment.

#include "framework/mailutil.h"
#include "framework/orvoelapsedtime.h"

#include <QTest>

// Drives a stopwatch object and a mail helper through their public calls, without a GUI
// application. The stopwatch test follows one object from idle through start, restart and stop, so
// its steps build on each other. The file name test takes its rows from the matching _data slot,
// and the mail test fills in a whole message before it expects sendMail() to return false.
class tst_PageHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stopwatch();
    void fileNameFromPath_data();
    void fileNameFromPath();
    void sendMailSendsNothing();
};

void tst_PageHelpers::stopwatch()
{
    OrvoElapsedTime watch;
    QCOMPARE(watch.property("started"), QVariant(false));
    QCOMPARE(watch.elapsedMs(), qlonglong(0));

    watch.start();
    QVERIFY(watch.started());
    // Lets at least 200 ms pass, within 5 s, so that the reading after the restart has a clearly
    // larger one to fall below.
    QVERIFY(QTest::qWaitFor([&] { return watch.elapsedMs() >= 200; }, 5000));
    // A second start counts from now.
    const qlonglong before = watch.elapsedMs();
    watch.start();
    QVERIFY(watch.elapsedMs() < before);

    watch.stop();
    QVERIFY(!watch.started());
    QCOMPARE(watch.elapsedMs(), qlonglong(0));
}

void tst_PageHelpers::fileNameFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");

    QTest::newRow("doubled separator") << "/tmp/a//b.pdf" << "b.pdf";
    QTest::newRow("trailing separator") << "/tmp/dir/" << "dir";
    QTest::newRow("dot segments") << "/tmp/x/../y/./c.pdf" << "c.pdf";
    QTest::newRow("relative") << "out/Rechnung 7.pdf" << "Rechnung 7.pdf";
    // Without any separator the name is empty, unlike the relative path above, which has one.
    QTest::newRow("bare name") << "b.pdf" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("root") << "/" << "";
}

void tst_PageHelpers::fileNameFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(MailUtil().fileNameFromPath(path), name);
}

void tst_PageHelpers::sendMailSendsNothing()
{
    MailUtil mail;
    mail.setRecipient(QStringLiteral("kunde@example.com"));
    mail.setSubject(QStringLiteral("Rechnung"));
    mail.setAttachmentPath(QStringLiteral("/tmp/r.pdf"));
    QCOMPARE(mail.sendMail(), false);
}

QTEST_GUILESS_MAIN(tst_PageHelpers)
#include "tst_pagehelpers.moc"
