// The demo archive unpacked into its folder: archives made by Debian's zip and by Python's
// zipfile (which writes names and links exactly as given), hostile ones included; nothing may
// land outside the target folder.

#include "session/demoarchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Succeeds only when the program starts, ends within 30 seconds, does not crash and returns 0. A
// program that is not installed therefore fails the calling test instead of skipping it, with its
// error output in the log.
bool run(const QString& program, const QStringList& arguments, const QString& workDir = QString())
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (!ok)
        qWarning() << program << arguments << process.readAllStandardError();
    return ok;
}

// Creates the missing parent folders first, since opening a QFile for writing makes none. An
// existing file is truncated, and a short write counts as failure.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// An unreadable file and an empty one both give an empty array, so a caller that must tell them
// apart has to check further.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An archive written by Python's zipfile: each entry "file" or "link" with its name as stored
// and its content (a link's content is where it points).
struct Entry
{
    // The script tests for "link" only; every other kind is written as an ordinary file.
    QString kind;
    QString name;
    // Travels to Python as a command line argument, so it has to be UTF-8 text without null bytes.
    QByteArray content;
};

} // namespace

// Lets a test table hold entry lists in its columns. The macro has to stand at global scope, which
// is why the unnamed namespace is closed before it and opened again after it.
Q_DECLARE_METATYPE(QList<Entry>)

namespace {

// Passes each entry as three arguments after the output path: the first entry is sys.argv[2] to
// [4], the second [5] to [7], hence the script's step of 3. Every call overwrites python.zip in
// dir, which is harmless because the bytes are returned. Empty when Python fails.
QByteArray pythonZip(const QString& dir, const QList<Entry>& entries)
{
    // A link in a zip archive is an entry whose Unix mode, in the upper 16 bits of external_attr,
    // says so; create_system 3 marks the attributes as Unix ones.
    static const QString script = QStringLiteral(R"(
import stat, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for i in range(2, len(sys.argv), 3):
        info = zipfile.ZipInfo(sys.argv[i + 1])
        if sys.argv[i] == 'link':
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
        z.writestr(info, sys.argv[i + 2])
)");
    const QString out = QDir(dir).filePath(QStringLiteral("python.zip"));
    QStringList arguments{QStringLiteral("-c"), script, out};
    for (const Entry& entry : entries)
        arguments << entry.kind << entry.name << QString::fromUtf8(entry.content);
    return run(QStringLiteral("python3"), arguments) ? readFile(out) : QByteArray();
}

} // namespace

class TestDemoArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void relativeEntryPath_data();
    void relativeEntryPath();
    void installWritesEveryEntry();
    void hostileArchivesAreRefused_data();
    void hostileArchivesAreRefused();
    void unusableArchivesFail_data();
    void unusableArchivesFail();
    void cacheIsReplacedWhole();

private:
    QString path(const QString& relative) const { return QDir(m_root->path()).filePath(relative); }
    // Lies beside "outside" under the same root, so an entry that climbs one level out of it lands
    // where the test can look for it.
    QString target() const { return path(QStringLiteral("demo")); }

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestDemoArchive::init()
{
    // Runs before every data row. Replacing the pointer deletes the previous root with its
    // contents, so no row sees another's files.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(path(QStringLiteral("outside"))));
    // Shows later whether install emptied the target: the file is gone once it did.
    QVERIFY(writeFile(path(QStringLiteral("demo/stale.txt")), "from the last installation"));
}

void TestDemoArchive::relativeEntryPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // null: refused

    QTest::newRow("plain") << "orvo.db3" << "orvo.db3";
    QTest::newRow("folder entry") << "files/" << "files";
    // "." is dropped and ".." cancels "a", which leaves files/b.txt: climbing is allowed as long
    // as the path stays inside.
    QTest::newRow("dots inside") << "files/./a/../b.txt" << "files/b.txt";
    QTest::newRow("the folder itself") << "./" << ".";
    QTest::newRow("parent") << "../x" << QString();
    QTest::newRow("absolute") << "/etc/x" << QString();
    // The first ".." cancels "a", the second would leave the target folder.
    QTest::newRow("climbing through a folder") << "a/../../b" << QString();
    // Refused although a backslash is an ordinary name character on Linux.
    QTest::newRow("backslashes climbing") << "..\\x" << QString();
    QTest::newRow("drive letter") << "C:/x" << QString();
    // Only a whole path part of two dots climbs; dots within a name are kept.
    QTest::newRow("two dots in a name") << "a..b/..c" << "a..b/..c";
}

void TestDemoArchive::relativeEntryPath()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString actual = DemoArchive::relativeEntryPath(name);
    // QString compares a null and an empty string as equal, so the refusal has to be checked apart
    // from the text.
    QCOMPARE(actual.isNull(), expected.isNull());
    QCOMPARE(actual, expected);
}

// Folders listed or not, a file larger than one copy block, an empty folder; what the last
// installation left is gone.
void TestDemoArchive::installWritesEveryEntry()
{
    // The extra 4321 bytes force the copying past its first block. Random bytes hardly compress
    // and take on every value, zero included.
    QByteArray large(int(DemoArchive::BlockSize) + 4321, Qt::Uninitialized);
    for (char& c : large)
        c = char(QRandomGenerator::global()->bounded(256));
    const QMap<QString, QByteArray> files{{QStringLiteral("orvo.db3"), "SQLite format 3"},
                                          {QStringLiteral("files/readme.txt"), "Grüße aus der Demo\n"},
                                          {QStringLiteral("files/Übersicht.txt"), "German names"},
                                          {QStringLiteral("files/sub/large.bin"), large}};
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QVERIFY(writeFile(path(QStringLiteral("src/") + it.key()), it.value()));
    QVERIFY(QDir().mkpath(path(QStringLiteral("src/files/empty"))));
    // Zipped from inside src, so the stored names start at its contents and not with "src/".
    QVERIFY(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), path(QStringLiteral("demo.zip")),
                                        QStringLiteral(".")},
                path(QStringLiteral("src"))));

    QVERIFY(DemoArchive::install(readFile(path(QStringLiteral("demo.zip"))), target()));
    QVERIFY(!QFile::exists(path(QStringLiteral("demo/stale.txt"))));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(readFile(path(QStringLiteral("demo/") + it.key())), it.value());
    QVERIFY(QFileInfo(path(QStringLiteral("demo/files/empty"))).isDir());

    // Python's zipfile lists no folders: files in subfolders still land below the target. It marks
    // names as UTF-8, where Debian's zip leaves them unmarked.
    const QByteArray flat = pythonZip(m_root->path(), {{QStringLiteral("file"), QStringLiteral("a/b/Größe.txt"), "c"}});
    // Installs over the first archive's files. This archive holds no orvo.db3 and still has to
    // succeed, so install does not insist on a database.
    QVERIFY(DemoArchive::install(flat, target()));
    QCOMPARE(readFile(path(QStringLiteral("demo/a/b/Größe.txt"))), QByteArray("c"));
    QVERIFY(!QFile::exists(path(QStringLiteral("demo/orvo.db3"))));
}

void TestDemoArchive::hostileArchivesAreRefused_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("outside"); // must not exist afterwards, relative to the root

    // Stands first in each archive: a good entry before the bad one must not make the install
    // count as a success.
    const Entry ok{QStringLiteral("file"), QStringLiteral("ok.txt"), "ok"};
    const QString root = path(QString());
    QTest::newRow("parent") << QList<Entry>{ok, {QStringLiteral("file"), QStringLiteral("../escaped"), "x"}}
                            << "escaped";
    // Aimed into the test's folder, so that a fault writes nowhere else.
    QTest::newRow("absolute") << QList<Entry>{ok, {QStringLiteral("file"), root + QStringLiteral("/outside/abs"), "x"}}
                              << "outside/abs";
    QTest::newRow("climbing through a folder")
        << QList<Entry>{ok, {QStringLiteral("file"), QStringLiteral("a/../../climbed"), "x"}} << "climbed";
    // The name link/through climbs nowhere by itself; it would reach outside/through only if the
    // link before it had been created.
    QTest::newRow("symbolic link, then a file through it")
        << QList<Entry>{ok, {QStringLiteral("link"), QStringLiteral("link"), "../outside"},
                        {QStringLiteral("file"), QStringLiteral("link/through"), "x"}}
        << "outside/through";
}

void TestDemoArchive::hostileArchivesAreRefused()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, outside);
    const QByteArray archive = pythonZip(m_root->path(), entries);
    // An empty archive would be refused too, and the test would pass without having tried the
    // entries.
    QVERIFY(!archive.isEmpty());

    // Also a check: the test fails when no such message is logged.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^FAIL ")));
    QVERIFY(!DemoArchive::install(archive, target()));
    QVERIFY(!QFileInfo::exists(path(outside)));
    QVERIFY(QDir(path(QStringLiteral("outside"))).isEmpty());
    // Asks for the link itself, since an existence check would follow it to its destination.
    QVERIFY(!QFileInfo(path(QStringLiteral("demo/link"))).isSymLink());
}

void TestDemoArchive::unusableArchivesFail_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("targetKept"); // the refusal comes before the folder is emptied

    QTest::newRow("not a zip archive") << "garbage" << true;
    QTest::newRow("damaged entry") << "damaged" << false;
    QTest::newRow("link kept by zip -y") << "zip -y" << false;
}

void TestDemoArchive::unusableArchivesFail()
{
    QFETCH(QString, kind);
    QFETCH(bool, targetKept);
    QByteArray archive;
    const QString zipPath = path(QStringLiteral("made.zip"));
    if (kind == QLatin1String("garbage")) {
        archive = "<html>Service Unavailable</html>";
    } else if (kind == QLatin1String("damaged")) {
        QVERIFY(writeFile(path(QStringLiteral("src/data.txt")), "0123456789 demo data 0123456789"));
        // Stored, not deflated: the flipped byte reaches the checksum, not the decompressor.
        QVERIFY(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"), zipPath, QStringLiteral("data.txt")},
                    path(QStringLiteral("src"))));
        archive = readFile(zipPath);
        // Finds the text within the stored data. Overwriting one byte keeps the length, so all
        // offsets in the archive stay valid and only the content is wrong.
        const int at = archive.indexOf("demo data");
        QVERIFY(at > 0);
        archive[at] = 'X';
    } else {
        QVERIFY(QDir().mkpath(path(QStringLiteral("src"))));
        // With -y zip stores the link itself instead of what it points to.
        QVERIFY(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("src/link"))));
        QVERIFY(run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-y"), zipPath, QStringLiteral("link")},
                    path(QStringLiteral("src"))));
        archive = readFile(zipPath);
    }

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^FAIL ")));
    QVERIFY(!DemoArchive::install(archive, target()));
    // Garbage is refused with the old installation untouched; the other two are noticed only after
    // the folder was emptied.
    QCOMPARE(QFile::exists(path(QStringLiteral("demo/stale.txt"))), targetKept);
    QVERIFY(!QFileInfo(path(QStringLiteral("demo/link"))).isSymLink());
    QVERIFY(QDir(path(QStringLiteral("outside"))).isEmpty());
}

// A shorter archive leaves a cache of exactly its length; the old one is never half replaced.
void TestDemoArchive::cacheIsReplacedWhole()
{
    const QString cache = path(QStringLiteral("demo_cache/demo.zip"));
    // The folder demo_cache does not exist yet, so writeCache has to create it. Writing 5 bytes
    // over 5000 without truncating would leave 4995 old ones behind.
    QVERIFY(DemoArchive::writeCache(QByteArray(5000, 'a'), cache));
    QVERIFY(DemoArchive::writeCache("short", cache));
    bool ok = false;
    QCOMPARE(DemoArchive::readCache(cache, &ok), QByteArray("short"));
    QVERIFY(ok);
    // No temporary file may remain beside the cache.
    QCOMPARE(QDir(path(QStringLiteral("demo_cache"))).entryList(QDir::Files), QStringList{QStringLiteral("demo.zip")});

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^FAIL Reading the demo cache")));
    // ok is still true from the read before, so a failing read has to set it to false itself.
    DemoArchive::readCache(path(QStringLiteral("nothing.zip")), &ok);
    QVERIFY(!ok);
}

QTEST_GUILESS_MAIN(TestDemoArchive)
#include "tst_demoarchive.moc"
