/*
 * Tests how DynConfig keeps a JSON object in step with a file: setPath() picks and watches the
 * file, load() reads it, later writes are picked up through the watcher, and setContent() replaces
 * the object in memory. The tests work on real files in a temporary directory, count pathChanged
 * and contentChanged with signal spies and collect log lines with MessageCapture. A path has to be
 * set before load() has an effect, and changes on disk are reported while the event loop runs,
 * which is why the spies wait.
 */
#include "web/dynconfig.h"

#include "../../support/messagecapture.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Rewrites the file in place, as an editor that does not save by rename does.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The QFile is flushed and closed as it goes out of scope, so the new content is complete
    // before a waiting spy lets the watcher report it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDynConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadFillsContentOnce();
    void changesOnDiskReload();
    void removedFileIsNoLongerWatched();
    void refusedPathKeepsOldOne_data();
    void refusedPathKeepsOldOne();
    void setContentStaysInMemory();
};

void TestDynConfig::loadFillsContentOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(writeFile(path, R"({"port": 8080, "name": "test"})"));

    DynConfig config;
    QSignalSpy pathSpy(&config, &DynConfig::pathChanged);
    QSignalSpy contentSpy(&config, &DynConfig::contentChanged);
    config.load(); // no path yet
    MessageCapture log;
    config.setPath(path);
    QCOMPARE(pathSpy.count(), 1);
    QCOMPARE(config.path(), path);
    QCOMPARE(config.property("path").toString(), path);
    QCOMPARE(log.lines(), QStringList({QStringLiteral("OK Watching %1").arg(path)}));
    QCOMPARE(contentSpy.count(), 0); // setPath does not load

    // The second call reads an equal object and stays silent, so the count is 1 and not 2.
    config.load();
    config.load();
    QCOMPARE(contentSpy.count(), 1);
    QCOMPARE(config.content(), QJsonObject({{QStringLiteral("port"), 8080}, {QStringLiteral("name"), QStringLiteral("test")}}));
}

void TestDynConfig::changesOnDiskReload()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(writeFile(path, R"({"level": 1})"));
    DynConfig config;
    config.setPath(path);
    config.load();
    auto* watcher = config.findChild<QFileSystemWatcher*>();
    QVERIFY(watcher);
    QSignalSpy fileSpy(watcher, &QFileSystemWatcher::fileChanged);
    QSignalSpy contentSpy(&config, &DynConfig::contentChanged);

    QVERIFY(writeFile(path, R"({"level": 2})"));
    QVERIFY(contentSpy.wait(5000));
    QCOMPARE(config.content(), QJsonObject({{QStringLiteral("level"), 2}}));

    // The same object in another layout is no change.
    fileSpy.clear();
    contentSpy.clear();
    QVERIFY(writeFile(path, "{\n    \"level\": 2\n}\n"));
    // No contentChanged can be waited for here, so the watcher's own signal has to show that the
    // write was noticed at all.
    QVERIFY(fileSpy.wait(5000));
    QCOMPARE(contentSpy.count(), 0);

    // Broken JSON gives an empty object instead of keeping level 2, while the path stays set.
    QVERIFY(writeFile(path, R"({"level": )"));
    QVERIFY(contentSpy.wait(5000));
    QCOMPARE(config.content(), QJsonObject());
    QCOMPARE(config.path(), path);
}

void TestDynConfig::removedFileIsNoLongerWatched()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(writeFile(path, R"({"a": 1})"));
    DynConfig config;
    config.setPath(path);
    config.load();
    QSignalSpy fileSpy(config.findChild<QFileSystemWatcher*>(), &QFileSystemWatcher::fileChanged);
    QSignalSpy contentSpy(&config, &DynConfig::contentChanged);

    QVERIFY(QFile::remove(path));
    QVERIFY(fileSpy.wait(5000));
    // Removal clears the path but not the content, so the last values read remain available.
    QCOMPARE(config.path(), QString());
    QCOMPARE(config.content(), QJsonObject({{QStringLiteral("a"), 1}}));

    QVERIFY(writeFile(path, R"({"a": 2})"));
    // The file is back, but with the path cleared load() has nothing to read, and the old object
    // stays until setPath() is called again.
    config.load();
    QCOMPARE(contentSpy.count(), 0);
    QSignalSpy pathSpy(&config, &DynConfig::pathChanged);
    // The same name is accepted and signalled because the path was cleared; were it still the
    // current one, setPath() would change nothing, as the "current path" row below shows.
    config.setPath(path);
    QCOMPARE(pathSpy.count(), 1);
    config.load();
    QCOMPARE(config.content(), QJsonObject({{QStringLiteral("a"), 2}}));
}

void TestDynConfig::refusedPathKeepsOldOne_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("notAFileLine");

    QTest::newRow("directory") << QStringLiteral("subdir") << true;
    QTest::newRow("missing file") << QStringLiteral("missing.json") << true;
    QTest::newRow("empty path") << QString() << true;
    QTest::newRow("current path") << QStringLiteral("config.json") << false;
}

void TestDynConfig::refusedPathKeepsOldOne()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, notAFileLine);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(writeFile(path, R"({"a": 1})"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("subdir")));
    DynConfig config;
    config.setPath(path);
    QSignalSpy pathSpy(&config, &DynConfig::pathChanged);

    // filePath() with an empty name would give the directory itself, so the empty path is passed
    // on as it is.
    const QString other = relativePath.isEmpty() ? QString() : dir.filePath(relativePath);
    // Capturing begins after the first setPath(), which keeps its "OK Watching" line out of the
    // compared list.
    MessageCapture log;
    config.setPath(other);
    QCOMPARE(pathSpy.count(), 0);
    QCOMPARE(config.path(), path);
    const QStringList expected = notAFileLine
        ? QStringList({QStringLiteral("FAIL %1 is not a file void DynConfig::setPath(const QString &)").arg(other)})
        : QStringList();
    QCOMPARE(log.lines(), expected);
}

void TestDynConfig::setContentStaysInMemory()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.json"));
    const QByteArray bytes = R"({"a": 1})";
    QVERIFY(writeFile(path, bytes));
    DynConfig config;
    config.setPath(path);
    config.load();
    QSignalSpy contentSpy(&config, &DynConfig::contentChanged);

    config.setContent(QJsonObject({{QStringLiteral("a"), 1}}));
    QCOMPARE(contentSpy.count(), 0);
    const QJsonObject other({{QStringLiteral("b"), QStringLiteral("x")}});
    config.setContent(other);
    QCOMPARE(contentSpy.count(), 1);
    QCOMPARE(config.content(), other);
    QCOMPARE(config.property("content").toJsonObject(), other);
    // The file still holds its first bytes, since setContent() does not write back.
    QCOMPARE(readFile(path), bytes);
}

QTEST_MAIN(TestDynConfig)
#include "tst_dynconfig.moc"
