// Where working copies may lie: names that others chose become one harmless path component, cut
// to the file systems' limit with their suffix kept; index paths have one shape; and a path
// counts as inside the storage, and a file opens from there, only once links are resolved.

#include "session/transfers/localfilepaths.h"
#include "framework/linkopener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test here reads its rows from the matching _data function, and Qt Test runs it once for
// every row. The tests on names and index paths compare strings only; the two that need real files
// build a new tree in their own temporary folder for each row, so no row sees what another left.
class tst_LocalFilePaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void components_data();
    void components();
    void workingCopyNamesLeaveRoomForTheDownloadName();
    void legacyNames_data();
    void legacyNames();
    void indexPaths_data();
    void indexPaths();
    void resolvedInside_data();
    void resolvedInside();
    void openingStaysInside_data();
    void openingStaysInside();

private:
    // root/p/a.txt, secret.txt beside root, and links in root/p to both and to nothing.
    static bool makeTree(const QDir& dir);
};

// Stops at the first step that fails, and the callers verify the result. Without that, a link that
// could not be made would let the rows that expect a refusal pass for the wrong reason.
bool tst_LocalFilePaths::makeTree(const QDir& dir)
{
    if (!dir.mkpath("root/p"))
        return false;
    // Both files stay empty, as the tests look at paths and not at contents. The folders have to
    // exist first, because opening a file for writing does not create them.
    for (const char* file : { "root/p/a.txt", "secret.txt" }) {
        QFile made(dir.filePath(file));
        if (!made.open(QIODevice::WriteOnly))
            return false;
    }
    // QFile::link takes the target first and the new link second. "out" leads back to the folder
    // above root, so root/out/secret.txt reaches the file beside root. gone.txt is never made,
    // which leaves its link dangling.
    return QFile::link(dir.filePath("secret.txt"), dir.filePath("root/p/link.txt"))
           && QFile::link(dir.path(), dir.filePath("root/out"))
           && QFile::link(dir.filePath("gone.txt"), dir.filePath("root/p/dangling.txt"))
           && QFile::link(dir.filePath("root/p/a.txt"), dir.filePath("root/p/inner.txt"));
}

void tst_LocalFilePaths::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString umlauts = QString(150, QChar(0xe4));
    QString emoji;
    // Each round adds one character of four UTF-8 bytes, which QString holds as two units: 280
    // bytes in 140 units.
    for (int i = 0; i < 70; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("plain") << "Bericht 2025.pdf" << "Bericht 2025.pdf";
    // The slashes are replaced and the dots may stay: ".." climbs only when it is a whole
    // component, and ".._.._x" is one ordinary name.
    QTest::newRow("climbing") << "../../x" << ".._.._x";
    QTest::newRow("absolute") << "/etc/passwd" << "_etc_passwd";
    QTest::newRow("folder") << "a/b" << "a_b";
    QTest::newRow("dot dot") << ".." << "_";
    QTest::newRow("dot") << "." << "_";
    QTest::newRow("empty") << "" << "_";
    QTest::newRow("backslash") << "\\evil" << "_evil";
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and "b" is one.
    QTest::newRow("control") << QStringLiteral("a\x01" "b\nc") << "a_b_c";
    QTest::newRow("delete") << QStringLiteral("\x7f") << "_";
    QTest::newRow("hidden file stays") << ".profile" << ".profile";
    // 150 two-byte characters and ".pdf": 304 bytes; 125 of them and the suffix make 254.
    QTest::newRow("300 bytes, suffix kept") << umlauts + ".pdf" << QString(125, QChar(0xe4)) + ".pdf";
    // The limit is met exactly: 255 one-byte characters stay and 45 are cut.
    QTest::newRow("300 bytes, no suffix") << QString(300, 'x') << QString(255, 'x');
    // Four bytes each: 63 fit, a pair is never split.
    QTest::newRow("surrogate pairs") << emoji << emoji.left(126);
    // A suffix that is longer than the limit cannot be kept whole, so the name is cut at its end
    // like one without a suffix: 2 + 253 = 255.
    QTest::newRow("overlong suffix dropped") << "a." + QString(300, 'y') << "a." + QString(253, 'y');
}

// The size is measured in UTF-8 bytes, not in characters, because the umlaut and emoji rows have
// far fewer characters than bytes.
void tst_LocalFilePaths::components()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString component = LocalFilePaths::component(name);
    QCOMPARE(component, expected);
    QVERIFY(component.toUtf8().size() <= 255);
    // Idempotent: a component read back from the index passes unchanged.
    QCOMPARE(LocalFilePaths::component(component), component);
}

void tst_LocalFilePaths::workingCopyNamesLeaveRoomForTheDownloadName()
{
    // The suffix of an unfinished download must still fit behind the name. It takes 11 bytes, so
    // the name may have 244: 240 characters and ".txt".
    const QString name = LocalFilePaths::workingCopyName(QString(300, 'x') + ".txt");
    QCOMPARE(name, QString(240, 'x') + ".txt");
    QCOMPARE((name + LocalFilePaths::incompleteSuffix()).toUtf8().size(), 255);
    QCOMPARE(LocalFilePaths::workingCopyName("../a.txt"), QStringLiteral(".._a.txt"));
}

// The time and the user go in before the first dot, so everything from that dot on stays as the
// suffix: "report.final.pdf" keeps ".final.pdf".
void tst_LocalFilePaths::legacyNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");
    QTest::newRow("several dots") << "report.final.pdf" << "" << "report_20250102_030405.final.pdf";
    // Without a dot in the name the result still ends in one, and an empty user leaves out the
    // underscore before it.
    QTest::newRow("no dot") << "README" << "" << "README_20250102_030405.";
    QTest::newRow("user") << "a.txt" << "gina" << "a_20250102_030405_gina.txt";
    QTest::newRow("climbing user") << "a.txt" << "../../x" << "a_20250102_030405_.._.._x.txt";
    QTest::newRow("separator user") << "a.txt" << "\\evil/" << "a_20250102_030405__evil_.txt";
    // Only the user is cut: "a_20250102_030405_" has 18 bytes and ".txt" has 4, which leaves 233
    // of 255.
    QTest::newRow("long user") << "a.txt" << QString(300, 'u') << "a_20250102_030405_" + QString(233, 'u') + ".txt";
}

void tst_LocalFilePaths::legacyNames()
{
    QFETCH(QString, name);
    QFETCH(QString, user);
    QFETCH(QString, expected);
    // The moment is built in local time but handed over in UTC. The expected names hold the local
    // 03:04:05, so legacyName has to convert it back.
    const QDateTime local(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    QCOMPARE(LocalFilePaths::legacyName(name, local.toUTC(), user), expected);
}

// The only valid shape is a braced guid, one slash and one name that is a harmless component. Each
// other row breaks one part of that.
void tst_LocalFilePaths::indexPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    const QString guid = QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d}");
    QTest::newRow("copy") << guid + "/a.txt" << true;
    QTest::newRow("unbraced") << "0a1b2c3d-4e5f-4a6b-8c7d-0e1f2a3b4c5d/a.txt" << false;
    QTest::newRow("parent climbs") << "../a.txt" << false;
    QTest::newRow("name climbs") << guid + "/../../x" << false;
    QTest::newRow("deeper") << guid + "/a/b" << false;
    // This has the right number of parts, yet the name would lead back to the folder that holds
    // all parents.
    QTest::newRow("dot dot name") << guid + "/.." << false;
    QTest::newRow("no name") << guid + "/" << false;
    QTest::newRow("parent only") << guid << false;
    QTest::newRow("absolute") << "/" + guid + "/a.txt" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_LocalFilePaths::indexPaths()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QCOMPARE(LocalFilePaths::isIndexPath(path), valid);
}

void tst_LocalFilePaths::resolvedInside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // relative to the temporary folder; empty: refused
    QTest::newRow("file") << "root/p/a.txt" << "root/p/a.txt";
    // A file that does not exist yet is accepted as long as its folder does, because a download
    // needs the path before there is a file.
    QTest::newRow("new file") << "root/p/new.txt" << "root/p/new.txt";
    QTest::newRow("climbing") << "root/p/../../secret.txt" << "";
    QTest::newRow("link to a file outside") << "root/p/link.txt" << "";
    QTest::newRow("link to a folder outside") << "root/out/secret.txt" << "";
    // The link's target is missing, but this must not count as a new file: writing through the
    // link would create gone.txt outside root.
    QTest::newRow("dangling link") << "root/p/dangling.txt" << "";
    QTest::newRow("missing folder") << "root/none/a.txt" << "";
    QTest::newRow("root itself") << "root" << "";
    QTest::newRow("link inside") << "root/p/inner.txt" << "root/p/a.txt";
}

void tst_LocalFilePaths::resolvedInside()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    QVERIFY(makeTree(dir));

    // The temporary folder may itself be reached through a link, so the expected path is built
    // from its resolved form.
    const QString canonical = QFileInfo(temp.path()).canonicalFilePath();
    const QString resolved = LocalFilePaths::resolvedInside(dir.filePath(path), dir.filePath("root"));
    QCOMPARE(resolved, expected.isEmpty() ? QString() : canonical + "/" + expected);
}

// Opening is stricter than resolving: a missing file and a folder are refused here, although the
// missing one would be a valid place for a new file.
void tst_LocalFilePaths::openingStaysInside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opened"); // relative to the temporary folder; empty: refused
    QTest::newRow("copy") << "root/p/a.txt" << "root/p/a.txt";
    QTest::newRow("link inside") << "root/p/inner.txt" << "root/p/a.txt";
    QTest::newRow("link to a file outside") << "root/p/link.txt" << "";
    QTest::newRow("through a linked folder") << "root/out/secret.txt" << "";
    QTest::newRow("climbing") << "root/p/../../secret.txt" << "";
    QTest::newRow("outside") << "secret.txt" << "";
    QTest::newRow("folder") << "root/p" << "";
    QTest::newRow("missing") << "root/p/none.txt" << "";
}

void tst_LocalFilePaths::openingStaysInside()
{
    QFETCH(QString, path);
    QFETCH(QString, opened);
    QTemporaryDir temp;
    const QDir dir(temp.path());
    QVERIFY(makeTree(dir));
    // The handler keeps a reference to this list, so it is taken off again before the function
    // ends.
    QList<QUrl> handed;
    LinkOpener::setHandler([&handed](const QUrl& url) {
        handed << url;
        return true;
    });
    // Qt Test fails the row when an announced message does not come, so this also checks that a
    // refusal is logged.
    if (opened.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "Local file not opened: not a file inside its folder");
    const bool done = LinkOpener::openLocalFileInside(dir.filePath(path), dir.filePath("root"));
    LinkOpener::setHandler({});
    QCOMPARE(done, !opened.isEmpty());
    const QString canonical = QFileInfo(temp.path()).canonicalFilePath();
    // A link inside root is handed on as its target, not as the link: for inner.txt the handler
    // gets the path of a.txt.
    QCOMPARE(handed, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{ QUrl::fromLocalFile(canonical + "/" + opened) });
}

// These tests need no window system, so the main function creates only a core application.
QTEST_GUILESS_MAIN(tst_LocalFilePaths)
#include "tst_localfilepaths.moc"
