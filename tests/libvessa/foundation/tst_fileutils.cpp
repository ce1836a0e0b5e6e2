/*
 * Qt Test suite for free functions that empty, remove, copy and move directory trees, prepare a
 * clean directory, check a path and hand out console streams. The tree tests share one pattern:
 * makeTree builds a known layout in a fresh temporary directory, the function under test runs on
 * it, and treeOf flattens the result into a sorted string list for comparison. File content
 * records which tree a file came from and its original relative path, so a list mismatch shows
 * overwritten, misplaced and leftover files alike. Tests keep no state in common, since each works
 * in its own temporary directory.
 */
#include "foundation/fileutils.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <unistd.h>

namespace {

// Builds a directory tree: an entry ending in "/" is a directory, any other a file whose
// content is "<tag>:<entry>", so copies can be told from files that were there before.
bool makeTree(const QString& root, const QString& tag, const QStringList& entries)
{
    // Creating the root first means an empty entry list still yields an existing, empty directory,
    // which the rows with no entries rely on. A root that already exists is accepted.
    if (!QDir().mkpath(root))
        return false;
    for (const QString& entry : entries) {
        const QString path = root + QLatin1Char('/') + entry;
        // For example, with tag "x" the entry "empty/" becomes a bare directory, while "sub/b.txt"
        // becomes a file holding "x:sub/b.txt".
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        QFile file(path);
        // Parent directories must exist before open() runs, because opening for writing creates
        // the file but not its directories. The left-to-right evaluation of || guarantees that
        // order, and it lets "sub/deeper/c.txt" be listed without separate entries for its
        // parents.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly))
            return false;
        file.write((tag + QLatin1Char(':') + entry).toUtf8());
    }
    return true;
}

// Everything below root, hidden entries included, sorted: "dir/" for directories and
// "file=content" for files; "(missing)" when root does not exist.
QStringList treeOf(const QString& root)
{
    // The marker keeps a root that does not exist apart from an existing empty one, which yields
    // an empty list.
    if (!QFileInfo(root).isDir())
        return { QStringLiteral("(missing)") };
    const QDir base(root);
    QStringList tree;
    // Hidden has to be requested explicitly, or surviving dot files would go unnoticed.
    // Subdirectories without FollowSymlinks means the walk does not descend into linked
    // directories.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        // isDir() looks through symbolic links, so a link to a directory is listed as "link/" with
        // nothing below it.
        if (it.fileInfo().isDir()) {
            tree << relative + QLatin1Char('/');
            continue;
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        tree << relative + QLatin1Char('=') + QString::fromUtf8(file.readAll());
    }
    // Directory iteration has no guaranteed order, so sorting is what makes lists comparable.
    // Expected lists must be written in the same code unit order: ".hidden=..." before
    // "a.txt=...", and "d/" before "d/b.txt=...".
    tree.sort();
    return tree;
}

} // namespace

// Qt Test calls the private slots itself and pairs a test with its rows by name: the slot with the
// suffix "_data" runs first, then the test runs once per row. Renaming one of a pair without the
// other breaks that link. Failed checks return only from the function they stand in, which is why
// makeTree reports a bool for the slot to verify.
class TestFileUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removeDirectoryContent_data();
    void removeDirectoryContent();
    void removeDirectory_data();
    void removeDirectory();
    void removalLeavesLinkedDirectoriesAlone();
    void copyDirectory_data();
    void copyDirectory();
    void copyIntoOwnSubDirectoryStops();
    void moveDirectory_data();
    void moveDirectory();
    void moveOffersDirectoriesByNameAndFilesByPath();
    void ensureCleanDir_data();
    void ensureCleanDir();
    void verifyPath_data();
    void verifyPath();
    void consoleStreamsAreProcessWide();
};

void TestFileUtils::removeDirectoryContent_data()
{
    // The values of each row must follow the order and types of the columns declared here, and
    // QFETCH later looks them up by column name and type.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("left");

    // A missing directory counts as a failure, and the "(missing)" marker also shows that the call
    // does not create it.
    QTest::newRow("missing") << false << QStringList() << false << QStringList { QStringLiteral("(missing)") };
    QTest::newRow("empty") << true << QStringList() << true << QStringList();
    QTest::newRow("nested") << true
                            << QStringList { QStringLiteral("a.txt"), QStringLiteral("sub/b.txt"),
                                   QStringLiteral("sub/deeper/c.txt"), QStringLiteral("empty/") }
                            << true << QStringList();
    // Hidden entries are not listed, so they are neither removed nor a failure.
    QTest::newRow("hidden file") << true
                                 << QStringList { QStringLiteral(".hidden"), QStringLiteral("a.txt"),
                                        QStringLiteral("sub/b.txt") }
                                 << true << QStringList { QStringLiteral(".hidden=x:.hidden") };
}

void TestFileUtils::removeDirectoryContent()
{
    QFETCH(bool, exists);
    QFETCH(QStringList, entries);
    QFETCH(bool, result);
    QFETCH(QStringList, left);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The function works on a child of the temporary directory, so the child can vanish or stay
    // missing without disturbing the directory that QTemporaryDir deletes at the end, early
    // returns included.
    const QString dir = tmp.filePath(QStringLiteral("dir"));
    if (exists)
        QVERIFY(makeTree(dir, QStringLiteral("x"), entries));

    // The leading :: is required: inside the class the plain name finds the test slot, which hides
    // the free function of the same name.
    QCOMPARE(::removeDirectoryContent(dir), result);
    QCOMPARE(treeOf(dir), left);
}

void TestFileUtils::removeDirectory_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("missing") << false << QStringList() << false << QStringList { QStringLiteral("(missing)") };
    // Unlike emptying, full removal takes the directory itself away, so the expected list is the
    // marker and not an empty list.
    QTest::newRow("nested") << true << QStringList { QStringLiteral("a.txt"), QStringLiteral("sub/b.txt") } << true
                            << QStringList { QStringLiteral("(missing)") };
    // The hidden file survives the emptying, so the final rmdir fails.
    QTest::newRow("hidden file") << true
                                 << QStringList { QStringLiteral(".hidden"), QStringLiteral("a.txt"),
                                        QStringLiteral("sub/b.txt") }
                                 << false << QStringList { QStringLiteral(".hidden=x:.hidden") };
}

void TestFileUtils::removeDirectory()
{
    QFETCH(bool, exists);
    QFETCH(QStringList, entries);
    QFETCH(bool, result);
    QFETCH(QStringList, left);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.filePath(QStringLiteral("dir"));
    if (exists)
        QVERIFY(makeTree(dir, QStringLiteral("x"), entries));

    QCOMPARE(::removeDirectory(dir), result);
    // Also checked when removal fails: the hidden file row expects "a.txt" and "sub/" to be gone
    // already, so a false result does not mean the tree is untouched.
    QCOMPARE(treeOf(dir), left);
}

void TestFileUtils::removalLeavesLinkedDirectoriesAlone()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    const QString dir = tmp.filePath(QStringLiteral("dir"));
    QVERIFY(makeTree(outside, QStringLiteral("x"), { QStringLiteral("keep.txt"), QStringLiteral("sub/keep.txt") }));
    QVERIFY(makeTree(dir, QStringLiteral("x"), { QStringLiteral("a.txt") }));
    // The link sits inside the directory to be removed and points at a sibling tree. Removal has
    // to delete the link itself: following it would empty the sibling, and leaving it would keep
    // the directory from being removed.
    QVERIFY(QFile::link(outside, dir + QStringLiteral("/link")));

    QVERIFY(::removeDirectory(dir));

    QCOMPARE(treeOf(dir), QStringList { QStringLiteral("(missing)") });
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into further macro arguments. A list with one element needs none.
    QCOMPARE(treeOf(outside),
        (QStringList { QStringLiteral("keep.txt=x:keep.txt"), QStringLiteral("sub/"),
            QStringLiteral("sub/keep.txt=x:sub/keep.txt") }));
}

void TestFileUtils::copyDirectory_data()
{
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<bool>("recursive");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("targetAfter");

    const QStringList tree { QStringLiteral("a.txt"), QStringLiteral("d/b.txt"), QStringLiteral("d/e/c.txt"),
        QStringLiteral(".hidden") };
    // The hidden file is absent from the expected target, yet the result is true: hidden entries
    // are skipped without counting as a failure.
    QTest::newRow("recursive") << true << tree << true << QStringList() << true << true
                               << QStringList { QStringLiteral("a.txt=source:a.txt"), QStringLiteral("d/"),
                                      QStringLiteral("d/b.txt=source:d/b.txt"), QStringLiteral("d/e/"),
                                      QStringLiteral("d/e/c.txt=source:d/e/c.txt") };
    // Without recursion "d/" is not even created as an empty directory, and leaving it out is
    // still a success.
    QTest::newRow("first level only") << true << tree << true << QStringList() << false << true
                                      << QStringList { QStringLiteral("a.txt=source:a.txt") };
    // The "target:" tags prove that files already there are not overwritten. Keeping them counts
    // as success here, whereas moveDirectory reports failure for the same clash.
    QTest::newRow("existing target file kept")
        << true << QStringList { QStringLiteral("a.txt"), QStringLiteral("d/b.txt") } << true
        << QStringList { QStringLiteral("a.txt"), QStringLiteral("d/b.txt") } << true << true
        << QStringList { QStringLiteral("a.txt=target:a.txt"), QStringLiteral("d/"),
               QStringLiteral("d/b.txt=target:d/b.txt") };
    QTest::newRow("file name taken by a directory")
        << true << QStringList { QStringLiteral("a.txt") } << true << QStringList { QStringLiteral("a.txt/") }
        << true << false << QStringList { QStringLiteral("a.txt/") };
    // The clash lies one level down, so this row checks that a failure inside a subdirectory
    // reaches the outer result.
    QTest::newRow("nested file name taken by a directory")
        << true << QStringList { QStringLiteral("d/a.txt") } << true << QStringList { QStringLiteral("d/a.txt/") }
        << true << false << QStringList { QStringLiteral("d/"), QStringLiteral("d/a.txt/") };
    QTest::newRow("missing source") << false << QStringList() << true << QStringList() << true << false
                                    << QStringList();
    QTest::newRow("missing target is not created")
        << true << QStringList { QStringLiteral("a.txt") } << false << QStringList() << true << false
        << QStringList { QStringLiteral("(missing)") };
}

void TestFileUtils::copyDirectory()
{
    QFETCH(bool, sourceExists);
    QFETCH(QStringList, source);
    QFETCH(bool, targetExists);
    QFETCH(QStringList, target);
    QFETCH(bool, recursive);
    QFETCH(bool, result);
    QFETCH(QStringList, targetAfter);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString sourcePath = tmp.filePath(QStringLiteral("source"));
    const QString targetPath = tmp.filePath(QStringLiteral("target"));
    if (sourceExists)
        QVERIFY(makeTree(sourcePath, QStringLiteral("source"), source));
    if (targetExists)
        QVERIFY(makeTree(targetPath, QStringLiteral("target"), target));
    // Taken before the call so that the last check can show copying leaves the source as it was.
    // For a missing source both snapshots are the marker, so it must not be created either.
    const QStringList sourceBefore = treeOf(sourcePath);

    QCOMPARE(::copyDirectory(sourcePath, targetPath, recursive), result);
    QCOMPARE(treeOf(targetPath), targetAfter);
    QCOMPARE(treeOf(sourcePath), sourceBefore);
}

void TestFileUtils::copyIntoOwnSubDirectoryStops()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString source = tmp.filePath(QStringLiteral("source"));
    QVERIFY(makeTree(source, QStringLiteral("s"),
        { QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("sub/s.txt") }));
    // The files listed before the sub-directory are copied before the cycle is noticed.
    QStringList expected { QStringLiteral("s.txt=s:sub/s.txt"), QStringLiteral("sub/") };
    // Unsorted order depends on the file system, so the expectation is computed at run time and
    // holds only while the copy lists entries in this same order. If the listing gave b.txt, sub,
    // a.txt, c.txt, only b.txt would be expected in the target, beside its own s.txt and an empty
    // "sub/".
    const QFileInfoList listing =
        QDir(source).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : listing) {
        if (entry.fileName() == QLatin1String("sub"))
            break;
        expected << entry.fileName() + QStringLiteral("=s:") + entry.fileName();
    }
    expected.sort();

    // The target is spelled with a trailing slash, so the cycle has to be noticed in that form
    // too.
    QCOMPARE(::copyDirectory(source, source + QStringLiteral("/sub/"), true), false);
    QCOMPARE(treeOf(source + QStringLiteral("/sub")), expected);
}

void TestFileUtils::moveDirectory_data()
{
    QTest::addColumn<bool>("sourceExists");
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QStringList>("target");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("sourceAfter");
    QTest::addColumn<QStringList>("targetAfter");

    // Moved directories stay in the source, emptied of what was moved.
    QTest::newRow("missing target is created")
        << true << QStringList { QStringLiteral("a.txt"), QStringLiteral("d/b.txt") } << false << QStringList()
        << true << QStringList { QStringLiteral("d/") }
        << QStringList { QStringLiteral("a.txt=source:a.txt"), QStringLiteral("d/"),
               QStringLiteral("d/b.txt=source:d/b.txt") };
    QTest::newRow("missing source") << false << QStringList() << true << QStringList() << false
                                    << QStringList { QStringLiteral("(missing)") } << QStringList();
    // Nothing is lost on a clash: the source file stays where it was and the target file keeps its
    // own content, but the result is false.
    QTest::newRow("file name taken by a file")
        << true << QStringList { QStringLiteral("a.txt") } << true << QStringList { QStringLiteral("a.txt") }
        << false << QStringList { QStringLiteral("a.txt=source:a.txt") }
        << QStringList { QStringLiteral("a.txt=target:a.txt") };
    QTest::newRow("nested file name taken by a directory")
        << true << QStringList { QStringLiteral("d/a.txt") } << true << QStringList { QStringLiteral("d/a.txt/") }
        << false << QStringList { QStringLiteral("d/"), QStringLiteral("d/a.txt=source:d/a.txt") }
        << QStringList { QStringLiteral("d/"), QStringLiteral("d/a.txt/") };
}

void TestFileUtils::moveDirectory()
{
    QFETCH(bool, sourceExists);
    QFETCH(QStringList, source);
    QFETCH(bool, targetExists);
    QFETCH(QStringList, target);
    QFETCH(bool, result);
    QFETCH(QStringList, sourceAfter);
    QFETCH(QStringList, targetAfter);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString sourcePath = tmp.filePath(QStringLiteral("source"));
    const QString targetPath = tmp.filePath(QStringLiteral("target"));
    if (sourceExists)
        QVERIFY(makeTree(sourcePath, QStringLiteral("source"), source));
    if (targetExists)
        QVERIFY(makeTree(targetPath, QStringLiteral("target"), target));

    // This filter accepts everything, so these rows exercise the move alone; filtering has its own
    // test below.
    QCOMPARE(::moveDirectory(sourcePath, targetPath, [](const QString&) { return true; }), result);
    QCOMPARE(treeOf(sourcePath), sourceAfter);
    QCOMPARE(treeOf(targetPath), targetAfter);
}

void TestFileUtils::moveOffersDirectoriesByNameAndFilesByPath()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString source = tmp.filePath(QStringLiteral("source"));
    const QString target = tmp.filePath(QStringLiteral("target"));
    QVERIFY(makeTree(source, QStringLiteral("source"),
        { QStringLiteral("a.txt"), QStringLiteral("keep/b.txt"), QStringLiteral("keep/c.txt"),
            QStringLiteral("skip/d.txt") }));
    QVERIFY(QDir().mkdir(target));

    QStringList offered;
    const bool moved = ::moveDirectory(source, target, [&offered](const QString& candidate) {
        offered << candidate;
        // The directory is matched by its bare name and the file by the end of its path. Comparing
        // a file with a bare name would not match, since files arrive as absolute paths.
        return candidate != QLatin1String("skip") && !candidate.endsWith(QLatin1String("/c.txt"));
    });

    // Refusing candidates is not a failure, so the result stays true although two entries remain
    // behind.
    QVERIFY(moved);
    offered.sort();
    const QString abs = QFileInfo(source).absoluteFilePath();
    // "skip/d.txt" is missing from the list: refusing a directory means its content is not offered
    // at all. Absolute paths sort before the bare names because "/" precedes letters.
    QCOMPARE(offered,
        (QStringList { abs + QStringLiteral("/a.txt"), abs + QStringLiteral("/keep/b.txt"),
            abs + QStringLiteral("/keep/c.txt"), QStringLiteral("keep"), QStringLiteral("skip") }));
    QCOMPARE(treeOf(target),
        (QStringList { QStringLiteral("a.txt=source:a.txt"), QStringLiteral("keep/"),
            QStringLiteral("keep/b.txt=source:keep/b.txt") }));
    QCOMPARE(treeOf(source),
        (QStringList { QStringLiteral("keep/"), QStringLiteral("keep/c.txt=source:keep/c.txt"), QStringLiteral("skip/"),
            QStringLiteral("skip/d.txt=source:skip/d.txt") }));

    // An empty filter is not read as "accept everything"; calling it throws. The source still
    // holds "keep/" and "skip/" at this point, so there is something to offer and the filter does
    // get called.
    QVERIFY_EXCEPTION_THROWN(::moveDirectory(source, target, {}), std::bad_function_call);
}

void TestFileUtils::ensureCleanDir_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("existing with content") << QStringLiteral("dir") << true << true;
    QTest::newRow("missing") << QStringLiteral("dir") << false << true;
    // Only the last path component may be missing: parents are not created, and the call fails.
    QTest::newRow("missing parent") << QStringLiteral("no/such/dir") << false << false;
}

void TestFileUtils::ensureCleanDir()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, exists);
    QFETCH(bool, succeeds);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(relativePath);
    if (exists)
        QVERIFY(makeTree(path, QStringLiteral("x"), { QStringLiteral("a.txt"), QStringLiteral("sub/b.txt") }));

    const QDir result = ::ensureCleanDir(path);

    if (succeeds) {
        QCOMPARE(result.path(), path);
        QCOMPARE(treeOf(path), QStringList());
    } else {
        // Failure is visible only in the returned path, which equals that of a QDir built from a
        // null string. Qt takes that as the current directory, so asking the result whether it
        // exists would not reveal the failure.
        QCOMPARE(result.path(), QDir(QString()).path());
        QCOMPARE(treeOf(path), QStringList { QStringLiteral("(missing)") });
    }
}

void TestFileUtils::verifyPath_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("found");

    QTest::newRow("directory") << QStringLiteral("dir") << true;
    // An existing file is not enough; the path has to be a directory.
    QTest::newRow("file") << QStringLiteral("dir/a.txt") << false;
    QTest::newRow("missing") << QStringLiteral("missing") << false;
}

void TestFileUtils::verifyPath()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, found);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(makeTree(tmp.filePath(QStringLiteral("dir")), QStringLiteral("x"), { QStringLiteral("a.txt") }));

    QCOMPARE(::verifyPath(tmp.filePath(relativePath)), found);
}

void TestFileUtils::consoleStreamsAreProcessWide()
{
    // Comparing addresses shows that repeated calls return the same stream object, so buffered
    // text and read position are shared by all callers.
    QCOMPARE(&consoleOut(), &consoleOut());
    QCOMPARE(&consoleIn(), &consoleIn());
    auto* out = qobject_cast<QFile*>(consoleOut().device());
    auto* in = qobject_cast<QFile*>(consoleIn().device());
    // qobject_cast gives null when a stream has no QFile behind it, so this check must come before
    // the handles are read.
    QVERIFY(out && in);
    QCOMPARE(out->handle(), STDOUT_FILENO);
    QCOMPARE(in->handle(), STDIN_FILENO);
}

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
