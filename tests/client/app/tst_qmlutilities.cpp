// FileUtils and ClipboardAdapter as QML calls them: file questions on a fixture folder (files in
// mixed case, a hidden file, a folder, a link) and the offscreen platform's clipboard.

#include "app/clipboardadapter.h"
#include "app/fileutils.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the file, or empties an existing one, and writes a single byte. The QFile destructor
// closes it on return, so the byte is on the disk before the caller goes on. The parent folder
// must exist already, otherwise open() fails and the result is false.
bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase() first, and
// calls a test once per row of the slot named like it with "_data". The tests share the folder
// m_dir, and dirEntryList() compares the whole list of files at its top, so a test that adds
// something there has to remove it again.
class TestQmlUtilities : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void fileQuestions_data();
    void fileQuestions();
    void answersFollowTheDisk();
    void relativePathsFollowTheWorkingFolder();
    void dirEntryList_data();
    void dirEntryList();
    void suffixByContentData_data();
    void suffixByContentData();
    void mimeIcon_data();
    void mimeIcon();
    void clipboardText();
    void instancesArePerProcess();

private:
    // Joins the name to the fixture folder without looking at the disk, so it also serves for
    // names that are missing on purpose.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Deletes the folder with its contents when the test object goes.
    QTemporaryDir m_dir;
};

void TestQmlUtilities::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char* name : {"b.txt", "A.txt", "c.TXT", ".hidden", "sub/inner.txt"}) {
        // For "b.txt" the parent is the fixture folder itself, and mkpath() also returns true for
        // a folder that exists. For "sub/inner.txt" it creates "sub", without which touch() would
        // fail.
        QVERIFY(QDir(m_dir.path()).mkpath(QFileInfo(path(QString::fromLatin1(name))).path()));
        QVERIFY(touch(path(QString::fromLatin1(name))));
    }
    // The first argument is the target, the second the link to create.
    QVERIFY(QFile::link(path(QStringLiteral("b.txt")), path(QStringLiteral("link"))));
    QVERIFY(QFile::link(path(QStringLiteral("sub")), path(QStringLiteral("sublink"))));
}

// One row per kind of path; the link resolves to its target.
void TestQmlUtilities::fileQuestions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("isDir");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("file") << "b.txt" << true << false << true << "b.txt" << "b.txt";
    QTest::newRow("folder") << "sub" << true << true << false << "sub" << "sub";
    QTest::newRow("file in a folder") << "sub/inner.txt" << true << false << true << "inner.txt" << "sub/inner.txt";
    QTest::newRow("link to a file") << "link" << true << false << true << "link" << "b.txt";
    // The name is the last part of the text as given, while the canonical path has the ".." worked
    // out.
    QTest::newRow("dots") << "sub/../A.txt" << true << false << true << "A.txt" << "A.txt";
    // A canonical path exists only for something on the disk. The empty string here tells
    // fileQuestions() to expect an empty answer instead of the folder plus a name.
    QTest::newRow("missing") << "none.txt" << false << false << false << "none.txt" << QString();
}

void TestQmlUtilities::fileQuestions()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(bool, isDir);
    QFETCH(bool, isFile);
    QFETCH(QString, fileName);
    QFETCH(QString, canonical);

    FileUtils utils;
    const QString full = path(name);
    // The temporary folder may itself be reached through a link, as on systems where the temp path
    // is one. Expected paths therefore start from its canonical form, not from m_dir.path().
    const QString canonicalDir = QFileInfo(m_dir.path()).canonicalFilePath();
    QCOMPARE(utils.exists(full), exists);
    // The fixture files belong to the user running the test, so here readable and existing come to
    // the same.
    QCOMPARE(utils.isReadable(full), exists);
    QCOMPARE(utils.isDir(full), isDir);
    QCOMPARE(utils.isFile(full), isFile);
    QCOMPARE(utils.fileName(full), fileName);
    // For "link" the expected value is the canonical folder, a slash and "b.txt"; for "missing" it
    // is empty.
    QCOMPARE(utils.canonicalFilePath(full), canonical.isEmpty() ? QString() : canonicalDir + QLatin1Char('/') + canonical);
}

// Two queries of one path in a row see what happened on the disk in between.
void TestQmlUtilities::answersFollowTheDisk()
{
    FileUtils utils;
    const QString file = path(QStringLiteral("comes and goes"));
    QVERIFY(!utils.exists(file));
    QVERIFY(touch(file));
    QVERIFY(utils.exists(file));
    QVERIFY(utils.isFile(file));
    QVERIFY(QFile::remove(file));
    QVERIFY(!utils.exists(file));
    // The path that was just a file comes back as a folder, so an answer remembered from either
    // earlier state would show.
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("comes and goes")));
    QVERIFY(utils.isDir(file));
    QVERIFY(QDir(m_dir.path()).rmdir(QStringLiteral("comes and goes")));
}

// The same relative text names another file once the working folder changed.
void TestQmlUtilities::relativePathsFollowTheWorkingFolder()
{
    // The working folder belongs to the whole process, so it is noted here and put back for the
    // tests that follow.
    const QString before = QDir::currentPath();
    FileUtils utils;
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const bool atTop = utils.isFile(QStringLiteral("b.txt"));
    QVERIFY(QDir::setCurrent(path(QStringLiteral("sub"))));
    const bool inSub = utils.isFile(QStringLiteral("b.txt"));
    const QString canonicalInSub = utils.canonicalFilePath(QStringLiteral("inner.txt"));
    // Restored before the answers are checked: a failing QVERIFY returns at once and would leave
    // the later tests in "sub".
    QVERIFY(QDir::setCurrent(before));
    QVERIFY(atTop);
    QVERIFY(!inSub);
    // "inner.txt" alone has to resolve against "sub", the working folder at the time of the call,
    // although the comparison runs after the switch back.
    QCOMPARE(canonicalInSub, QFileInfo(path(QStringLiteral("sub/inner.txt"))).canonicalFilePath());
}

void TestQmlUtilities::dirEntryList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");

    // By name ignoring case; no folders, nothing hidden; a link to a file is a file.
    QTest::newRow("folder") << QString() << QStringList{"A.txt", "b.txt", "c.TXT", "link"};
    // The folder is given as a link, and the files of its target are listed.
    QTest::newRow("link to a folder") << "sublink" << QStringList{"inner.txt"};
    QTest::newRow("folder with a trailing slash") << "sub/" << QStringList{"inner.txt"};
    // Neither may fall back on the working folder.
    QTest::newRow("missing folder") << "none" << QStringList();
    QTest::newRow("a file") << "b.txt" << QStringList();
}

void TestQmlUtilities::dirEntryList()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);

    const QString before = QDir::currentPath();
    // "sub" holds inner.txt, so a lookup that slipped to the working folder would return that file
    // where the rows "none" and "b.txt" expect an empty list.
    QVERIFY(QDir::setCurrent(path(QStringLiteral("sub"))));
    FileUtils utils;
    // An empty name in the row stands for the fixture folder itself.
    const QStringList entries = utils.dirEntryList(name.isEmpty() ? m_dir.path() : path(name));
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(entries, expected);
}

void TestQmlUtilities::suffixByContentData_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("png") << "image/png" << "png";
    // A type with several usual suffixes has to give this one, "jpg" and not "jpeg".
    QTest::newRow("jpeg") << "image/jpeg" << "jpg";
    QTest::newRow("pdf") << "application/pdf" << "pdf";
    QTest::newRow("unknown") << "no/such-type" << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestQmlUtilities::suffixByContentData()
{
    QFETCH(QString, mimeType);
    QFETCH(QString, suffix);
    QCOMPARE(FileUtils().suffixByContentData(mimeType), suffix);
}

void TestQmlUtilities::mimeIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");

    // By the name alone: the file need not exist, and a folder's suffix does not count.
    QTest::newRow("existing text file") << "b.txt" << "community/note-text-outline";
    QTest::newRow("missing, upper-case suffix") << "sub/Bericht.PDF" << "community/file-pdf-box";
    // The dot belongs to the folder, and the last part has no suffix, so the general file icon is
    // expected and not one for images.
    QTest::newRow("in a folder with a suffix") << "bilder.png/ohneendung" << "community/file-outline";
    QTest::newRow("folder") << "sub" << "community/file-outline";
}

void TestQmlUtilities::mimeIcon()
{
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QCOMPARE(FileUtils().mimeIcon(path(name)), icon);
}

// The property reads and writes the application clipboard; the change is announced once, by
// the clipboard, also when another object set it.
void TestQmlUtilities::clipboardText()
{
    ClipboardAdapter adapter;
    QSignalSpy changed(&adapter, &ClipboardAdapter::dataChanged);
    // setProperty() returns true only for a property the class declares and a value it can take. A
    // renamed property fails here instead of silently becoming a dynamic one.
    QVERIFY(adapter.setProperty("text", QStringLiteral("Kopiert äöü")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Kopiert äöü"));
    QCOMPARE(adapter.text(), QStringLiteral("Kopiert äöü"));
    // One write gives one signal. A setter that announced the change itself, besides the
    // clipboard, would make it two.
    QCOMPARE(changed.count(), 1);

    QGuiApplication::clipboard()->setText(QStringLiteral("von außen"));
    QCOMPARE(adapter.property("text").toString(), QStringLiteral("von außen"));
    QCOMPARE(changed.count(), 2);
    // The selection is another clipboard.
    if (QGuiApplication::clipboard()->supportsSelection()) {
        // Only reached on platforms that have a selection; the adapter has to keep showing the
        // text set before.
        QGuiApplication::clipboard()->setText(QStringLiteral("Auswahl"), QClipboard::Selection);
        QCOMPARE(adapter.text(), QStringLiteral("von außen"));
    }
}

void TestQmlUtilities::instancesArePerProcess()
{
    QCOMPARE(FileUtils::instance(), FileUtils::instance());
    // Without a parent, no other QObject deletes the shared instance along with its children.
    QVERIFY(FileUtils::instance()->parent() == nullptr);
    QCOMPARE(ClipboardAdapter::instance(), ClipboardAdapter::instance());
    // Separate objects may still be made, as the tests above do, and they are distinct from the
    // shared one.
    FileUtils own;
    QVERIFY(&own != FileUtils::instance());
}

// Creates the GUI application object before the tests run, which QGuiApplication::clipboard()
// needs.
QTEST_MAIN(TestQmlUtilities)
#include "tst_qmlutilities.moc"
