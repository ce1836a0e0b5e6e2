// The server configuration: its file "server.cfg", the port rules and the demo locations. The
// per-user locations point into a folder of the test (XDG variables).

#include "core/serverconfig.h"
#include "files/dbfilepool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Compared byte for byte, so the four-space indentation and the final newline count as much as the
// port does. It is also what a save in local-only mode has to produce.
const QByteArray DefaultFile = "{\n    \"port\": 1337\n}\n";

// A file that cannot be opened gives the same empty result as an empty file. The callers compare
// with text that is not empty, so a missing file still fails their check.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY in here leaves only this helper: the failure is recorded, but the calling test
// goes on. The file is closed when the function returns, so the bytes are on disk before a
// configuration loads them.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestServerConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void load_data();
    void load();
    void saveFollowsLoadedPathAndLocalOnly();
    void storageLimits_data();
    void storageLimits();
    void peerLimits_data();
    void peerLimits();
    void connectionBounds_data();
    void connectionBounds();
    void demoLocations();
    void filesDirectory_data();
    void filesDirectory();

private:
    // Lives as long as the test object, because the XDG variables point into it during the whole
    // run. m_dir, in contrast, is replaced before each test row.
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestServerConfig::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Both variables are set before a location is asked for. The two checks below then prove that
    // the locations lie in the temporary folder, which matters because init() deletes a file there
    // and the tests write to it.
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
    QVERIFY(ServerConfig::configLocation().startsWith(m_home.path()));
    QVERIFY(ServerConfig::dataLocation().startsWith(m_home.path()));
}

void TestServerConfig::init()
{
    // Runs before each data row. A file left at the default place by an earlier row would
    // otherwise be read by "missing file is written". The result is ignored since there is often
    // nothing to remove.
    QFile::remove(ServerConfig::configLocation() + QStringLiteral("/server.cfg"));
    // The assignment destroys the previous QTemporaryDir and its folder with it, so each row
    // starts with an empty one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestServerConfig::load_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file
    QTest::addColumn<bool>("defaultPath");
    QTest::addColumn<bool>("localOnly");
    // "field" is the stored m_port and "port" is what port() answers. They differ in the row
    // "local-only wins": the field keeps the 8443 of the file while port() gives 1337.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("fileAfter");

    // The unknown key "other" shows that loading leaves an existing file alone: had load()
    // rewritten it, the key or the one-line layout would be gone.
    const QByteArray port8443 = "{ \"port\": 8443, \"other\": true }";
    QTest::newRow("missing file is written") << QByteArray() << true << false << 1337 << 1337 << DefaultFile;
    QTest::newRow("missing file at explicit path") << QByteArray() << false << false << 1337 << 1337 << DefaultFile;
    QTest::newRow("integral port") << port8443 << false << false << 8443 << 8443 << port8443;
    QTest::newRow("local-only wins") << port8443 << false << true << 8443 << 1337 << port8443;
    // A number in quotes is not converted. The port falls back to 1337, and the file keeps its
    // text, so a mistyped setting is still there to be corrected.
    QTest::newRow("port as text") << QByteArray("{\"port\": \"8443\"}") << false << false << 1337 << 1337
                                  << QByteArray("{\"port\": \"8443\"}");
    // 8443.5 must not be cut down to 8443: a port that is not integral counts as no port at all.
    QTest::newRow("fractional port") << QByteArray("{\"port\": 8443.5}") << false << false << 1337 << 1337
                                     << QByteArray("{\"port\": 8443.5}");
    QTest::newRow("not JSON") << QByteArray("port=8443") << false << false << 1337 << 1337
                              << QByteArray("port=8443");
    QTest::newRow("no port") << QByteArray("{}") << false << false << 1337 << 1337 << QByteArray("{}");
}

void TestServerConfig::load()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, defaultPath);
    QFETCH(bool, localOnly);
    QFETCH(int, field);
    QFETCH(int, port);
    QFETCH(QByteArray, fileAfter);

    ServerConfig config;
    // In the default case the path is asked from the configuration before it has loaded anything.
    // The other rows use a name that differs from "server.cfg", so the explicit path has to be
    // taken literally.
    const QString path = defaultPath ? config.cfgLocation() : m_dir->filePath(QStringLiteral("sub.cfg"));
    // Null and empty are different here: only a null array means that no file is made and load()
    // has to write one.
    if (!file.isNull())
        write(path, file);
    config.m_localOnly = localOnly;
    // A file that is read must decide the port, whatever it was before.
    if (!file.isNull())
        config.m_port = 4242;

    // An empty path stands for the default location. The comparison of m_cfgPath below checks that
    // it was resolved to the full file name, which a later save() writes to.
    config.load(defaultPath ? QString() : path);

    QCOMPARE(config.m_cfgPath, path);
    QCOMPARE(config.m_port, field);
    QCOMPARE(config.port(), port);
    QCOMPARE(contents(path), fileAfter);
    QCOMPARE(config.m_dbLocation, ServerConfig::dataLocation() + QStringLiteral("/orvo.db3"));
    QCOMPARE(config.m_filesDirectory, ServerConfig::dataLocation() + QStringLiteral("/files"));
    QVERIFY(QDir(ServerConfig::dataLocation()).exists());
}

// Saves twice from one loaded configuration to show that local-only mode changes what is written
// but not the stored port: first 1337 goes to the file, then 8443 comes back without another load.
void TestServerConfig::saveFollowsLoadedPathAndLocalOnly()
{
    const QString path = m_dir->filePath(QStringLiteral("server.cfg"));
    write(path, "{\"port\": 8443}");
    ServerConfig config;
    config.load(path);

    config.m_localOnly = true;
    config.save();
    QCOMPARE(contents(path), DefaultFile);
    // The loaded file and the default one share the name "server.cfg" but lie in different
    // folders. init() removed the default one, so its absence proves that save() went to the
    // loaded path.
    QVERIFY(!QFile::exists(config.cfgLocation()));

    config.m_localOnly = false;
    config.save();
    QCOMPARE(contents(path), QByteArray("{\n    \"port\": 8443\n}\n"));
}

// For these two limits -1 means that there is none, while 0 is a real value and has to stay 0.
// Other negative numbers are normalised, so -5 is read as -1.
void TestServerConfig::storageLimits_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("quota");
    QTest::addColumn<qint64>("maxFileSize");

    QTest::newRow("none configured") << QByteArray("{}") << qint64(-1) << qint64(-1);
    // 10000000000 does not fit into 32 bits, so the row fails if the quota passes through an int
    // on its way.
    QTest::newRow("both") << QByteArray("{\"storageQuota\": 10000000000, \"maxFileSize\": 0}")
                          << qint64(10000000000) << qint64(0);
    QTest::newRow("negative means none") << QByteArray("{\"storageQuota\": -5, \"maxFileSize\": -1}")
                                         << qint64(-1) << qint64(-1);
    QTest::newRow("unusable values") << QByteArray("{\"storageQuota\": \"1000\", \"maxFileSize\": 1.5}")
                                     << qint64(-1) << qint64(-1);
    // 1e19 is above the largest qint64, about 9.22e18. Converting such a double to an integer is
    // undefined in C++, so the range has to be checked before the conversion.
    QTest::newRow("beyond 64 bits") << QByteArray("{\"storageQuota\": 1e19}") << qint64(-1) << qint64(-1);
}

void TestServerConfig::storageLimits()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, quota);
    QFETCH(qint64, maxFileSize);

    const QString path = m_dir->filePath(QStringLiteral("server.cfg"));
    write(path, file);
    ServerConfig config;
    config.load(path);
    QCOMPARE(config.m_storageQuota, quota);
    QCOMPARE(config.m_maxFileSize, maxFileSize);

    // Configured limits survive the rewrite at exit.
    config.save();
    // A second object has nothing from the first one, so its values can only come from the saved
    // file. That holds for -1 too: no limit must still be no limit after the round trip.
    ServerConfig reread;
    reread.load(path);
    QCOMPARE(reread.m_storageQuota, quota);
    QCOMPARE(reread.m_maxFileSize, maxFileSize);
}

void TestServerConfig::peerLimits_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("parameters");
    QTest::addColumn<qint64>("parameterBytes");
    QTest::addColumn<qint64>("queue");

    // The expected defaults come from the class's constants, so a changed default needs no change
    // here.
    const int parameters = ServerConfig::DefaultMaxRequestParameters;
    const qint64 parameterBytes = ServerConfig::DefaultMaxRequestParameterBytes;
    const qint64 queue = ServerConfig::DefaultSendQueueLimit;
    QTest::newRow("none configured") << QByteArray("{}") << parameters << parameterBytes << queue;
    QTest::newRow("all") << QByteArray("{\"maxRequestParameters\": 500, \"maxRequestParameterBytes\": 65536, "
                                       "\"sendQueueLimit\": 1048576}")
                         << 500 << qint64(65536) << qint64(1048576);
    // Unlike the storage limits, 0 is not a usable value for these three: the default stays in
    // force.
    QTest::newRow("zero keeps the defaults")
            << QByteArray("{\"maxRequestParameters\": 0, \"maxRequestParameterBytes\": 0, \"sendQueueLimit\": 0}")
            << parameters << parameterBytes << queue;
    // One reason for each key: 1e10 is beyond the int maximum of 2147483647, -1 is negative and
    // "1" is text.
    QTest::newRow("unusable values")
            << QByteArray("{\"maxRequestParameters\": 1e10, \"maxRequestParameterBytes\": -1, \"sendQueueLimit\": \"1\"}")
            << parameters << parameterBytes << queue;
}

void TestServerConfig::peerLimits()
{
    QFETCH(QByteArray, file);
    QFETCH(int, parameters);
    QFETCH(qint64, parameterBytes);
    QFETCH(qint64, queue);

    const QString path = m_dir->filePath(QStringLiteral("server.cfg"));
    write(path, file);
    ServerConfig config;
    config.load(path);
    QCOMPARE(config.m_maxRequestParameters, parameters);
    QCOMPARE(config.m_maxRequestParameterBytes, parameterBytes);
    QCOMPARE(config.m_sendQueueLimit, queue);
    config.save();
    ServerConfig reread;
    reread.load(path);
    QCOMPARE(reread.m_maxRequestParameters, parameters);
    QCOMPARE(reread.m_maxRequestParameterBytes, parameterBytes);
    QCOMPARE(reread.m_sendQueueLimit, queue);
}

// One list holds the eight bounds in the order given below. boundsOf() in the test has to use the
// same order, or values would be compared with the wrong setting.
void TestServerConfig::connectionBounds_data()
{
    QTest::addColumn<QByteArray>("file");
    // maxConnections, maxConnectionsPerAddress, tlsHandshakeTimeout, firstFrameTimeout,
    // frameProgressTimeout, minFrameRate, frameRateGrace, incompleteFrameBudget
    QTest::addColumn<QList<qint64>>("bounds");

    // The two connection limits are expected to stay at the marker DerivedLimit: loading does not
    // replace it with a computed number.
    const QList<qint64> defaults{ServerConfig::DerivedLimit, ServerConfig::DerivedLimit,
                                 ServerConfig::DefaultTlsHandshakeTimeout, ServerConfig::DefaultFirstFrameTimeout,
                                 ServerConfig::DefaultFrameProgressTimeout, ServerConfig::DefaultMinFrameRate,
                                 ServerConfig::DefaultFrameRateGrace, ServerConfig::DefaultIncompleteFrameBudget};
    QTest::newRow("none configured") << QByteArray("{}") << defaults;
    // The eight values differ from each other, so two keys that were mixed up in reading or saving
    // would show.
    QTest::newRow("all") << QByteArray("{\"maxConnections\": 500, \"maxConnectionsPerAddress\": 20, "
                                       "\"tlsHandshakeTimeout\": 5, \"firstFrameTimeout\": 7, "
                                       "\"frameProgressTimeout\": 9, \"minFrameRate\": 100, \"frameRateGrace\": 4, "
                                       "\"incompleteFrameBudget\": 1048576}")
                         << QList<qint64>{500, 20, 5, 7, 9, 100, 4, 1048576};
    QTest::newRow("zero and unusable keep the defaults")
            << QByteArray("{\"maxConnections\": 0, \"maxConnectionsPerAddress\": -3, \"tlsHandshakeTimeout\": 0.5, "
                          "\"firstFrameTimeout\": \"7\", \"frameProgressTimeout\": 1e10, \"minFrameRate\": 0, "
                          "\"frameRateGrace\": -30, \"incompleteFrameBudget\": 0}")
            << defaults;
}

void TestServerConfig::connectionBounds()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<qint64>, bounds);

    // Gathers the fields into one list of 64-bit values, so that a single comparison covers them
    // before and after the save.
    const auto boundsOf = [](const ServerConfig& config) {
        return QList<qint64>{config.m_maxConnections, config.m_maxConnectionsPerAddress, config.m_tlsHandshakeTimeout,
                             config.m_firstFrameTimeout, config.m_frameProgressTimeout, config.m_minFrameRate,
                             config.m_frameRateGrace, config.m_incompleteFrameBudget};
    };
    const QString path = m_dir->filePath(QStringLiteral("server.cfg"));
    write(path, file);
    ServerConfig config;
    config.load(path);
    QCOMPARE(boundsOf(config), bounds);
    config.save();
    ServerConfig reread;
    reread.load(path);
    QCOMPARE(boundsOf(reread), bounds);
}

void TestServerConfig::demoLocations()
{
    // Noted before a configuration is changed, for the comparison at the end. Taken later, it
    // could already hold a changed folder and would prove nothing.
    const QString defaultFolder = DbFilePool::defaultPool()->basePath();
    ServerConfig config;
    config.m_dbLocation = QStringLiteral("/account/orvo.db3");
    config.setFilesDirectory(QStringLiteral("/account/files"));
    QCOMPARE(config.filesDirectory(), QStringLiteral("/account/files"));

    const QString demo = ServerConfig::dataLocation() + QStringLiteral("/demo");
    // Entering the demo replaces both account locations set above, and the field and the getter
    // have to agree on the new folder.
    config.setDemo(true);
    QVERIFY(config.m_demo);
    QCOMPARE(config.m_dbLocation, demo + QStringLiteral("/orvo.db3"));
    QCOMPARE(config.m_filesDirectory, demo + QStringLiteral("/files"));
    QCOMPARE(config.filesDirectory(), demo + QStringLiteral("/files"));

    // Leaving the demo keeps its locations until they are set again.
    config.setDemo(false);
    QVERIFY(!config.m_demo);
    QCOMPARE(config.m_dbLocation, demo + QStringLiteral("/orvo.db3"));
    QCOMPARE(config.filesDirectory(), demo + QStringLiteral("/files"));
    // The folders are the configuration's, which its server hands to its own pool: the pool of
    // code without a server is not re-pointed by any configuration.
    QCOMPARE(DbFilePool::defaultPool()->basePath(), defaultFolder);
}

// A named folder wins. Without one, "files" beside the database is used, so "/account/orvo.db3"
// gives "/account/files". With neither, the result stays empty and does not become a relative
// "files".
void TestServerConfig::filesDirectory_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named folder") << "/account/orvo.db3" << "/elsewhere/files" << "/elsewhere/files";
    QTest::newRow("beside the database") << "/account/orvo.db3" << "" << "/account/files";
    QTest::newRow("nothing configured") << "" << "" << "";
}

void TestServerConfig::filesDirectory()
{
    QFETCH(QString, database);
    QFETCH(QString, files);
    QFETCH(QString, expected);
    ServerConfig config;
    // The fields are set directly and load() is not called, because it would fill in the default
    // locations and hide the empty cases.
    config.m_dbLocation = database;
    config.m_filesDirectory = files;
    QCOMPARE(config.filesDirectory(), expected);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestServerConfig)
#include "tst_serverconfig.moc"
