// The stored-file object on its own: the FNV-1a 64 hash against known answers, names from
// paths, progress and its signals, what a new guid clears (and keeps while a transfer runs),
// transfers refused without their preconditions, the size in German, and the local preview,
// which is read off the GUI thread.

#include "session/transfers/orvofile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Each test slot builds its own OrvoFile, so no transfer state passes from one slot to the next.
// What they share is set up by initTestCase: the German default locale, which sizeInGerman relies
// on, and the temporary folder, which localPreview fills. Work that finishes later, such as the
// preview or an object deleting itself, is awaited with the QTRY macros because they run the event
// loop meanwhile.
class tst_OrvoFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hashKnownAnswers_data();
    void hashKnownAnswers();
    void fileNameFromPath_data();
    void fileNameFromPath();
    void progress();
    void newGuidClearsOnlyWhenIdle();
    void transfersNeedTheirPreconditions();
    void sizeInGerman();
    void localPreview();

private:
    QTemporaryDir m_dir;
};

void tst_OrvoFile::initTestCase()
{
    // Moves the standard paths to test locations, so a run leaves the user's own settings and data
    // alone. It has to come before anything asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
    // As the program's start does, before the first size text is made.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_dir.isValid());
}

void tst_OrvoFile::hashKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("hash");
    QTest::newRow("nothing") << QByteArray() << quint64(0xcbf29ce484222325ULL);
    QTest::newRow("a") << QByteArray("a") << quint64(0xaf63dc4c8601ec8cULL);
    QTest::newRow("foobar") << QByteArray("foobar") << quint64(0x85944171f73967e8ULL);
    // The expected value is built by chaining: the hash of the first byte is handed in as the
    // start value for the second. The row thus holds the rule that hashing in pieces gives the
    // same result as hashing in one go.
    QTest::newRow("high bytes") << QByteArray("\xff\x80", 2) << OrvoFile::fnv1a64(QByteArray("\x80", 1), OrvoFile::fnv1a64(QByteArray("\xff", 1)));
}

void tst_OrvoFile::hashKnownAnswers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, hash);
    QCOMPARE(OrvoFile::fnv1a64(bytes), hash);
    // A new object starts at the seed, before any byte is hashed. The check does not depend on the
    // row and simply runs again with each.
    QCOMPARE(OrvoFile().hashValue(), OrvoFile::HashSeed);
}

void tst_OrvoFile::fileNameFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // The path is cleaned before the name is cut off: "/a/b/../c.txt" becomes "/a/c.txt", which
    // leaves "c.txt".
    QTest::newRow("cleaned") << "/a/b/../c.txt" << "c.txt";
    // Without a directory part there is no name: a bare "c.txt" gives an empty text, not "c.txt".
    QTest::newRow("bare name") << "c.txt" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("relative") << "x/Bericht 1.pdf" << "Bericht 1.pdf";
}

void tst_OrvoFile::fileNameFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(OrvoFile::fileNameFromPath(path), name);
}

void tst_OrvoFile::progress()
{
    OrvoFile file;
    QSignalSpy started(&file, &OrvoFile::xferStarted);
    QSignalSpy stopped(&file, &OrvoFile::xferStopped);
    QSignalSpy promille(&file, &OrvoFile::xferPromilleDoneChanged);
    QCOMPARE(file.xferPromilleDone(), 0.0);
    file.setXferDone(5);
    QCOMPARE(file.xferPromilleDone(), 0.0); // nothing expected yet
    file.setXferTotal(20);
    // Done over total, times 1000: 5 / 20 gives 250, and 20 / 20 below gives 1000. While the total
    // is 0 the result is 0, so nothing is divided by zero.
    QCOMPARE(file.xferPromilleDone(), 250.0);
    file.setXferDone(20);
    QCOMPARE(file.xferPromilleDone(), 1000.0);
    // Repeats the value already set, so of the five setter calls in this test it is the one that
    // changes neither counter. That fits the four promille signals counted at the end.
    file.setXferDone(20);
    // Going back to 0 ends the run, so one start and one stop have been signalled by now.
    file.setXferDone(0);
    QCOMPARE(started.count(), 1);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(promille.count(), 4);
}

void tst_OrvoFile::newGuidClearsOnlyWhenIdle()
{
    OrvoFile file;
    file.setGuid(QStringLiteral("{a}"));
    file.setName(QStringLiteral("a.txt"));
    file.setFileSize(12);
    file.setSection(QStringLiteral("Aufgabe"));
    file.setXferTotal(12);
    file.setXferDone(3);

    // A transfer runs: the new guid shows, the rest stays.
    file.busyObject()->busy();
    // Created after the first setGuid, so the spy counts just the change to "{b}".
    QSignalSpy ids(&file, &OrvoFile::clientIdChanged);
    file.setGuid(QStringLiteral("{b}"));
    QCOMPARE(ids.count(), 1);
    // With a guid set, the client id is that guid, and it follows the new one even during a
    // transfer.
    QCOMPARE(file.clientId(), QStringLiteral("{b}"));
    QCOMPARE(file.fileName(), QStringLiteral("a.txt"));
    QCOMPARE(file.xferDone(), 3);

    // Undoes the busy() above. Without it the next setGuid would still count as made during a
    // transfer and would clear nothing.
    file.busyObject()->idle();
    file.setGuid(QStringLiteral("{c}"));
    QCOMPARE(file.fileName(), QString());
    QCOMPARE(file.fileSize(), 0);
    QCOMPARE(file.xferTotal(), 0);
    QCOMPARE(file.xferDone(), 0);
    // The section outlives the clearing: unlike name, size and counters it is kept when an idle
    // object gets a new guid.
    QCOMPARE(file.section(), QStringLiteral("Aufgabe"));
}

void tst_OrvoFile::transfersNeedTheirPreconditions()
{
    OrvoFile file;
    QSignalSpy failed(&file, &OrvoFile::downloadFileFailed);
    QVERIFY(!file.download(OrvoFile::DownloadToMemory)); // no guid
    file.setGuid(QStringLiteral("{a}"));
    QVERIFY(!file.download(OrvoFile::DownloadToMemory)); // no session
    QVERIFY(!file.deleteFile());
    QVERIFY(!file.rename(QStringLiteral("b.txt")));
    // A refused download is told by the return value alone. A caller that waits for
    // downloadFileFailed after a false would wait in vain.
    QCOMPARE(failed.count(), 0);
    QVERIFY(!file.upload(QStringLiteral("{p}"), QStringLiteral("attachment"), QStringLiteral("/tmp/x")));

    // This object is expected to delete itself after the refused upload, so it must live on the
    // heap. The QPointer turns null when that happens, and QTRY_VERIFY leaves the event loop time
    // for a deferred deletion.
    QPointer<OrvoFile> once = new OrvoFile;
    QVERIFY(!once->upload(QStringLiteral("{p}"), QStringLiteral("attachment"), QStringLiteral("/tmp/x"), 1));
    QTRY_VERIFY(!once);
}

void tst_OrvoFile::sizeInGerman()
{
    OrvoFile file;
    QSignalSpy changed(&file, &OrvoFile::fileSizeChanged);
    file.setFileSize(1572864);
    // 1572864 is 1.5 times 1024 times 1024. The decimal comma comes from the default locale set in
    // initTestCase.
    QCOMPARE(file.property("fileSizeAsString").toString(), QStringLiteral("1,5 MB"));
    file.setSize(1025);
    // A started kilobyte counts as a whole one: 1025 / 1024 is just above 1 and shows as 2.
    // setSize signals through fileSizeChanged as setFileSize does, hence two signals in the end.
    QCOMPARE(file.fileSizeAsString(), QStringLiteral("2 kB"));
    QCOMPARE(changed.count(), 2);
}

// The picture is read on the pool: the name shows at once, the preview when the read is done; a
// file that is no picture clears it again.
void tst_OrvoFile::localPreview()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString picture = m_dir.filePath(QStringLiteral("blau.png"));
    QVERIFY(image.save(picture));
    const QString text = m_dir.filePath(QStringLiteral("notiz.txt"));
    QFile note(text);
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write("keine Grafik");
    // Closing writes the buffered text to disk, so the later read finds the whole content.
    note.close();

    OrvoFile file;
    QSignalSpy preview(&file, &OrvoFile::previewImageChanged);
    file.setLocalSourcePath(picture);
    QCOMPARE(file.fileName(), QStringLiteral("blau.png"));
    // As long as no guid is set, the local path serves as the client id.
    QCOMPARE(file.clientId(), picture);
    // Must be checked before the event loop runs again, since the finished read may end the busy
    // state there.
    QVERIFY(file.busyObject()->isBusy());
    QTRY_COMPARE(preview.count(), 1);
    QVERIFY(file.hasPreviewImage());
    QCOMPARE(file.previewImage().sharedPtr()->size(), QSize(40, 30));
    // Waits instead of checking at once, because the busy state may end a little after the preview
    // signal.
    QTRY_VERIFY(!file.busyObject()->isBusy());

    file.setLocalSourcePath(text);
    QTRY_COMPARE(preview.count(), 2);
    QVERIFY(!file.hasPreviewImage());
    QVERIFY(file.previewImage().isNull());
}

QTEST_MAIN(tst_OrvoFile)
#include "tst_orvofile.moc"
