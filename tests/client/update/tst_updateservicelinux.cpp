// The Linux installer on a throw-away install root holding a stub program (a shell script that
// records its version, arguments and working folder) and the program's update.sh. Packages are
// made with GNU tar and signed with "openssl dgst -sha512 -binary | openssl pkeyutl -sign" by
// keys the test makes; the update server's stand-in (updateserver.py) serves them. A "tar" early
// in PATH records each run before it hands over to the real one, and a fake "Veltrane" early in
// PATH records it if it ever starts.

#include "app/applocation.h"
#include "app/serviceconfig.h"
#include "support/updateserverstandin.h"
#include "update/updateservicelinux.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>


namespace {

// Used together with OwnerAll as a mask. QFile::permissions() also reports the flags for the
// current user, and these must drop out before the comparison.
const QFileDevice::Permissions GroupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
const QFileDevice::Permissions OwnerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Runs a tool to its end and returns true only for a normal exit with code 0. A tool that cannot
// be started or takes longer than 60 seconds counts as failed, and its error output goes to the
// log.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = process.readAllStandardOutput();
    if (!ok)
        qWarning() << program << arguments << process.readAllStandardError();
    return ok;
}

// Creates the parent folders as needed and replaces existing content. A failing QVERIFY in here
// marks the test as failed but returns only from this helper, not from the caller.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    // Adds the owner's bits to those the file already has, since a script needs the execute bit to
    // start.
    if (executable)
        QVERIFY(file.setPermissions(file.permissions() | OwnerAll));
}

// Returns an empty array for a file that does not exist, which lets the tests poll for a file
// before it has been written.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestUpdateServiceLinux : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void goodPackageReplacesTheRootAfterTheProgramEnds_data();
    void goodPackageReplacesTheRootAfterTheProgramEnds();
    void badPackageChangesNothing_data();
    void badPackageChangesNothing();
    void refusedBeforeTheDownload_data();
    void refusedBeforeTheDownload();
    void failedDownloadLeavesNoFile();
    void closingStopsTheDownload();

private:
    QString path(const QString& name) const { return QDir(m_dir->path()).filePath(name); }
    QString root() const { return path(QStringLiteral("app")); }
    QString stub(const QString& label) const;
    // tar -czf of a folder topFolder holding the stub of label and the update script.
    QByteArray package(const QString& topFolder, const QString& label);
    QByteArray sign(const QByteArray& bytes, const QString& key);
    // The package served as name, over http or (transport "ws") a WebSocket.
    UpdateService::VersionInfo offer(const QString& name, const QByteArray& bytes, const QByteArray& signature,
                                     const QByteArray& sha256 = QByteArray(),
                                     const QString& transport = QStringLiteral("http"));
    void usePath(const QByteArray& firstFolders);
    // The tar wrapper writes one line per run, so the number of line ends is the number of runs;
    // without the file it is 0.
    int tarRuns() const { return readFile(path(QStringLiteral("tar-runs"))).count('\n'); }

    UpdateServerStandIn m_server;
    // Holds the key pairs, which are made once because no test changes them.
    QTemporaryDir m_keys;
    // The folder of the current test. path() and root() depend on it, so they may be used only
    // between init() and cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    // The PATH the test process started with, to which cleanup() returns.
    QByteArray m_path;
    QProcess m_program;
};

void TestUpdateServiceLinux::initTestCase()
{
    if (UpdateServerStandIn::python().isEmpty() || qEnvironmentVariableIsEmpty("VELTRANE_UPDATE_SCRIPT"))
        QSKIP("VELTRANE_PYTHON3, VELTRANE_UPDATESERVER and VELTRANE_UPDATE_SCRIPT are not set (run through ctest)");
    QVERIFY(m_server.start());
    // Has to be saved before the first init() puts the test's folders in front.
    m_path = qgetenv("PATH");
    // Two key pairs: the public half of "good" is the one init() configures, and "other" signs the
    // package that must be refused for its key.
    for (const QString& name : { QStringLiteral("good"), QStringLiteral("other") }) {
        const QString key = m_keys.filePath(name + QStringLiteral("-key.pem"));
        QVERIFY(run(QStringLiteral("openssl"),
                    { QStringLiteral("genrsa"), QStringLiteral("-out"), key, QStringLiteral("2048") }));
        const QString publicKey = m_keys.filePath(name + QStringLiteral("-public.pem"));
        QVERIFY(run(QStringLiteral("openssl"), { QStringLiteral("rsa"), QStringLiteral("-in"), key, QStringLiteral("-pubout"),
                                                 QStringLiteral("-out"), publicKey }));
    }
}

// Builds an install root with version 1 of the stub, sets up the recording tar and the fake
// program, and points the global settings at them.
void TestUpdateServiceLinux::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    writeFile(path(QStringLiteral("app/Veltrane")), stub(QStringLiteral("1")).toUtf8(), true);
    QVERIFY(QFile::copy(qEnvironmentVariable("VELTRANE_UPDATE_SCRIPT"), path(QStringLiteral("app/update.sh"))));
    // The wrapper notes the run and then becomes the real tar with its arguments unchanged. The
    // real one is looked up here, before usePath() puts bin in front; later the search would find
    // the wrapper itself and it would call itself without end.
    writeFile(path(QStringLiteral("bin/tar")),
              QStringLiteral("#!/bin/sh\necho ran >> '%1'\nexec '%2' \"$@\"\n")
                  .arg(path(QStringLiteral("tar-runs")), QStandardPaths::findExecutable(QStringLiteral("tar")))
                  .toUtf8(),
              true);
    writeFile(path(QStringLiteral("fake/Veltrane")), stub(QStringLiteral("fake")).toUtf8(), true);
    usePath(QFile::encodeName(path(QStringLiteral("bin"))));

    AppLocation::setInstallRoot(root());
    AppLocation::setProgramPath(path(QStringLiteral("app/Veltrane")));
    // The process the script waits for: a child of the test in place of the test itself.
    m_program.start(QStringLiteral("sleep"), { QStringLiteral("600") });
    // The process id is valid only once the process has started.
    QVERIFY(m_program.waitForStarted());
    AppLocation::setProcessId(m_program.processId());
    ServiceConfig config;
    // The installer reads the public key from this file; badPackageChangesNothing swaps it for
    // some of its rows.
    config.updateKeyFile = m_keys.filePath(QStringLiteral("good-public.pem"));
    ServiceConfig::setCurrent(config);
}

// QtTest also calls this after a failed test, so the global settings never leak into the next one.
void TestUpdateServiceLinux::cleanup()
{
    m_program.kill();
    // Also reaps the process, so that the next init() can start m_program again.
    m_program.waitForFinished();
    qputenv("PATH", m_path);
    AppLocation::setInstallRoot(QString());
    AppLocation::setProgramPath(QString());
    AppLocation::setProcessId(0);
    ServiceConfig::setCurrent(ServiceConfig());
    // Deletes the test's folder, last, when no setting points into it any longer.
    m_dir.reset();
}

// A stub program as shell script text. The label tells in the record which copy ran: "1" is the
// installed one, "2" the packaged one, "fake" the one on PATH.
QString TestUpdateServiceLinux::stub(const QString& label) const
{
    // The folder first: the test reads it once the record line is there.
    return QStringLiteral("#!/bin/sh\npwd > '%2.cwd'\necho \"%1 $*\" >> '%2'\n").arg(label, path(QStringLiteral("record")));
}

// The given folders come first, then the fake program, then the original PATH. So the recording
// tar wins over the real one, and a start of Veltrane by bare name would hit the fake.
void TestUpdateServiceLinux::usePath(const QByteArray& firstFolders)
{
    qputenv("PATH", firstFolders + ':' + QFile::encodeName(path(QStringLiteral("fake"))) + ':' + m_path);
}

// Returns the archive's bytes, or an empty array when tar fails, so callers should check the
// result before they use it.
QByteArray TestUpdateServiceLinux::package(const QString& topFolder, const QString& label)
{
    const QString stage = path(QStringLiteral("stage-") + label);
    writeFile(QDir(stage).filePath(topFolder + QStringLiteral("/Veltrane")), stub(label).toUtf8(), true);
    writeFile(QDir(stage).filePath(topFolder + QStringLiteral("/update.sh")),
              readFile(qEnvironmentVariable("VELTRANE_UPDATE_SCRIPT")), true);
    const QString archive = path(QStringLiteral("package-") + label + QStringLiteral(".tar.gz"));
    // Calls tar by its full path to get past the recording wrapper; otherwise making the package
    // would count as a run of the installer. With -C the entries begin at topFolder, not at the
    // stage's full path.
    if (!run(QStringLiteral("/usr/bin/tar"), { QStringLiteral("-czf"), archive, QStringLiteral("-C"), stage, topFolder }))
        return QByteArray();
    return readFile(archive);
}

// Returns the raw signature bytes, or an empty array on failure. The key is the path of a private
// key file.
QByteArray TestUpdateServiceLinux::sign(const QByteArray& bytes, const QString& key)
{
    const QString file = path(QStringLiteral("to-sign"));
    writeFile(file, bytes);
    QByteArray signature;
    // The data is hashed by the first command, and the second signs the 64 digest bytes as they
    // come in. The pipe is why this runs through a shell.
    const QString command =
        QStringLiteral("openssl dgst -sha512 -binary '%1' | openssl pkeyutl -sign -inkey '%2'").arg(file, key);
    if (!run(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), command }, &signature))
        return QByteArray();
    return signature;
}

// Puts the bytes on the server and returns the matching version info, with only the update package
// filled in.
UpdateService::VersionInfo TestUpdateServiceLinux::offer(const QString& name, const QByteArray& bytes,
                                                         const QByteArray& signature, const QByteArray& sha256,
                                                         const QString& transport)
{
    m_server.addFile(name, bytes);
    UpdateService::VersionInfo info;
    info.latestVersion = 0x01070600;
    const QString folder = transport == QLatin1String("ws") ? QStringLiteral("/download/") : QStringLiteral("/files/");
    info.update.url = m_server.url(UpdateServerStandIn::Plain, QStringLiteral("127.0.0.1"), transport, folder + name);
    // Without a given hash, the true one of the bytes is used, so a package changed before this
    // call still has a fitting SHA-256. A given hash is passed on as it is, right or wrong.
    info.update.sha256 = QString::fromLatin1(
        sha256.isNull() ? QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() : sha256);
    info.update.signature = signature;
    return info;
}

void TestUpdateServiceLinux::goodPackageReplacesTheRootAfterTheProgramEnds_data()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("http") << "http";
    QTest::newRow("WebSocket") << "ws";
}

// Follows an update through its two halves: the installer downloads, verifies and unpacks while
// the old program runs, and the script swaps the root once that program has ended.
void TestUpdateServiceLinux::goodPackageReplacesTheRootAfterTheProgramEnds()
{
    QFETCH(QString, transport);
    const QByteArray bytes = package(QStringLiteral("Veltrane"), QStringLiteral("2"));
    QVERIFY(!bytes.isEmpty());
    const UpdateService::VersionInfo info = offer(QStringLiteral("good.tar.gz"), bytes,
                                                  sign(bytes, m_keys.filePath(QStringLiteral("good-key.pem"))), QByteArray(),
                                                  transport);

    QObject parent;
    auto* installer = new UpdateServiceLinux(&parent);
    installer->setRunArguments({ QStringLiteral("-server"), QStringLiteral("a b") });
    QSignalSpy started(installer, &IPlatformUpdate::updateStarted);
    QSignalSpy succeeded(installer, &IPlatformUpdate::updateSucceeded);
    QSignalSpy failed(installer, &IPlatformUpdate::updateFailed);
    installer->update(0x01070500, info);
    // updateStarted comes from within update(), before the event loop has run.
    QCOMPARE(started.size(), 1);
    const QString workDir = installer->workDir();
    QVERIFY(!workDir.isEmpty());
    // Owner rights and nothing for group or others, so no other ordinary user can reach the
    // package or the script.
    QCOMPARE(QFile::permissions(workDir) & (GroupOrOther | OwnerAll), OwnerAll);
    // The install root is what gets replaced, so the work folder must not lie inside it.
    QVERIFY(!workDir.startsWith(root()));

    // Either end stops the wait; the two comparisons after it tell which one came.
    QVERIFY(QTest::qWaitFor([&] { return succeeded.size() + failed.size() > 0; }, 30000));
    QCOMPARE(succeeded.size(), 1);
    QCOMPARE(failed.size(), 0);
    // From here on the update is finished by the script, and this tells the service that a restart
    // must not start the old program itself.
    QVERIFY(installer->awaitsProgramEnd());
    QCOMPARE(tarRuns(), 1);
    // The package went; the script copy is private to the user.
    QVERIFY(!QFile::exists(QDir(workDir).filePath(QStringLiteral("package.tar.gz"))));
    QCOMPARE(QFile::permissions(QDir(workDir).filePath(QStringLiteral("update.sh"))) & (GroupOrOther | OwnerAll), OwnerAll);

    // Nothing happens while the program runs.
    QTest::qWait(600);
    QCOMPARE(readFile(path(QStringLiteral("app/Veltrane"))), stub(QStringLiteral("1")).toUtf8());
    QVERIFY(!QFile::exists(path(QStringLiteral("record"))));

    m_program.kill();
    // Collecting the exit status matters: a killed child stays in the process table until its
    // parent does so, and a look for its process id would still find it.
    QVERIFY(m_program.waitForFinished());
    // Waits for the line end and not just for the file, so that a half-written record is not
    // compared.
    QVERIFY(QTest::qWaitFor([&] { return readFile(path(QStringLiteral("record"))).contains('\n'); }, 20000));
    // The label 2 proves that the new program was started, with both arguments, and neither the
    // old one nor the fake.
    QCOMPARE(readFile(path(QStringLiteral("record"))), QByteArray("2 -server a b\n"));
    // Relative paths among the arguments mean what they meant to the old program.
    QCOMPARE(readFile(path(QStringLiteral("record.cwd"))), QFile::encodeName(QDir::currentPath()) + '\n');
    QCOMPARE(readFile(path(QStringLiteral("app/Veltrane"))), stub(QStringLiteral("2")).toUtf8());
    // The old folder and the work folder go once the new program runs.
    QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(workDir); }, 10000));
    // Looks for leftovers beside the root, hidden ones too. The pattern needs a dot after "app",
    // so the root itself does not match.
    QCOMPARE(QDir(m_dir->path()).entryList({ QStringLiteral("app.*") }, QDir::AllEntries | QDir::Hidden), QStringList());
}

// The tarRuns column says whether unpacking may begin at all. Only the package with the wrong
// folder inside gets that far, because this fault shows in the unpacked content alone.
void TestUpdateServiceLinux::badPackageChangesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("tarRuns");
    QTest::newRow("flipped byte") << "flipped byte" << false;
    QTest::newRow("wrong key") << "wrong key" << false;
    QTest::newRow("no key") << "no key" << false;
    QTest::newRow("key file without a key") << "empty key" << false;
    QTest::newRow("no signature") << "no signature" << false;
    QTest::newRow("wrong SHA-256") << "wrong sha256" << false;
    QTest::newRow("no tar on PATH") << "no tar" << false;
    QTest::newRow("no Veltrane folder") << "no folder" << true;
    QTest::newRow("no update.sh in the root") << "no script" << false;
}

// Breaks one thing per row and leaves the rest in order, so that the failure can be put down to
// that one fault.
void TestUpdateServiceLinux::badPackageChangesNothing()
{
    QFETCH(QString, fault);
    QFETCH(bool, tarRuns);

    const QString goodKey = m_keys.filePath(QStringLiteral("good-key.pem"));
    QByteArray bytes = package(fault == QLatin1String("no folder") ? QStringLiteral("Other") : QStringLiteral("Veltrane"),
                               QStringLiteral("2"));
    QVERIFY(!bytes.isEmpty());
    const QString signingKey = fault == QLatin1String("wrong key") ? m_keys.filePath(QStringLiteral("other-key.pem")) : goodKey;
    // Signs the bytes while they are still intact; the change for "flipped byte" comes afterwards.
    QByteArray signature = sign(bytes, signingKey);
    QVERIFY(!signature.isEmpty());
    QByteArray sha256;
    // Inverts the lowest bit of the middle byte. offer() later hashes the changed bytes, so the
    // SHA-256 fits and only the signature can give the change away.
    if (fault == QLatin1String("flipped byte"))
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
    else if (fault == QLatin1String("no signature"))
        signature.clear();
    else if (fault == QLatin1String("wrong sha256"))
        sha256 = QCryptographicHash::hash("something else", QCryptographicHash::Sha256).toHex();
    ServiceConfig config = ServiceConfig::current();
    // The configured path names a file that does not exist, unlike the next case, where the file
    // is there but holds no key.
    if (fault == QLatin1String("no key"))
        config.updateKeyFile = path(QStringLiteral("missing-key.pem"));
    if (fault == QLatin1String("empty key")) {
        config.updateKeyFile = path(QStringLiteral("empty-key.pem"));
        writeFile(config.updateKeyFile, "not a key\n");
    }
    ServiceConfig::setCurrent(config);
    if (fault == QLatin1String("no tar")) {
        // Every tool but tar.
        QVERIFY(QDir().mkpath(path(QStringLiteral("notar"))));
        // Links each tool under its own name into one folder, so a PATH made of that folder still
        // offers them while tar is missing.
        for (const char* tool : { "touch", "echo", "sync", "sleep", "kill", "mv", "cp", "rm", "bash" }) {
            const QString target = QStandardPaths::findExecutable(QLatin1String(tool));
            QVERIFY(QFile::link(target, path(QStringLiteral("notar/")) + QLatin1String(tool)));
        }
        // Set directly and not through usePath(), which would append the original PATH and bring
        // tar back.
        qputenv("PATH", QFile::encodeName(path(QStringLiteral("notar"))) + ':' + QFile::encodeName(path(QStringLiteral("fake"))));
    }
    if (fault == QLatin1String("no script"))
        QVERIFY(QFile::remove(path(QStringLiteral("app/update.sh"))));
    const UpdateService::VersionInfo info = offer(QStringLiteral("bad.tar.gz"), bytes, signature, sha256);

    QObject parent;
    auto* installer = new UpdateServiceLinux(&parent);
    QSignalSpy started(installer, &IPlatformUpdate::updateStarted);
    QSignalSpy succeeded(installer, &IPlatformUpdate::updateSucceeded);
    QSignalSpy failed(installer, &IPlatformUpdate::updateFailed);
    QSignalSpy networkError(installer, &IPlatformUpdate::networkError);
    installer->update(0x01070500, info);
    // Has to be read now, because the folder's removal is checked at the end and the name is
    // needed for that.
    const QString workDir = installer->workDir();
    QVERIFY(!workDir.isEmpty());
    // Waits for any of the three ends, so a wrong one fails at the comparisons below and not after
    // 30 seconds.
    QVERIFY(QTest::qWaitFor([&] { return succeeded.size() + failed.size() + networkError.size() > 0; }, 30000));
    // Leaves time for a second report or a late start of a program, which the counts and the
    // record would then show.
    QTest::qWait(300);
    QCOMPARE(started.size(), 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(succeeded.size() + networkError.size(), 0);
    QVERIFY(!installer->awaitsProgramEnd());
    // The local variable from the data row hides the method of the same name, hence the "this".
    QCOMPARE(this->tarRuns(), tarRuns ? 1 : 0);
    // Package, script copy and anything unpacked are gone with the work folder.
    QVERIFY(!QFileInfo::exists(workDir));
    QCOMPARE(readFile(path(QStringLiteral("app/Veltrane"))), stub(QStringLiteral("1")).toUtf8());
    QVERIFY(!QFile::exists(path(QStringLiteral("record"))));
}

// The first four rows have a URL that must be refused for its scheme or its host. The last has an
// acceptable URL, but its install root is missing.
void TestUpdateServiceLinux::refusedBeforeTheDownload_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("rootExists");
    QTest::newRow("ftp") << "ftp://127.0.0.1/package.tar.gz" << true;
    QTest::newRow("http to another host") << "http://updates.example.invalid/package.tar.gz" << true;
    QTest::newRow("ws to another host") << "ws://updates.example.invalid/download/package.tar.gz" << true;
    QTest::newRow("file") << "file:///etc/passwd" << true;
    QTest::newRow("no install root") << "https://127.0.0.1/package.tar.gz" << false;
}

void TestUpdateServiceLinux::refusedBeforeTheDownload()
{
    QFETCH(QString, url);
    QFETCH(bool, rootExists);
    if (!rootExists)
        AppLocation::setInstallRoot(path(QStringLiteral("missing")));
    UpdateService::VersionInfo info;
    info.update.url = QUrl(url);

    QObject parent;
    auto* installer = new UpdateServiceLinux(&parent);
    QSignalSpy started(installer, &IPlatformUpdate::updateStarted);
    QSignalSpy failed(installer, &IPlatformUpdate::updateFailed);
    // No event loop runs between this call and the comparisons, so the refusal must come from
    // within update() itself.
    installer->update(0x01070500, info);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(started.size(), 0);
    // An empty name means that no work folder was made and there is nothing to clear away.
    QCOMPARE(installer->workDir(), QString());
}

// A server error during the download must be reported as a network error, not as a failed update,
// and the work folder must go.
void TestUpdateServiceLinux::failedDownloadLeavesNoFile()
{
    m_server.trustCertificate();
    UpdateService::VersionInfo info;
    info.update.url = m_server.url(UpdateServerStandIn::Trusted, QStringLiteral("127.0.0.1"), QStringLiteral("http"),
                                   QStringLiteral("/status/500"));
    QObject parent;
    auto* installer = new UpdateServiceLinux(&parent);
    QSignalSpy networkError(installer, &IPlatformUpdate::networkError);
    QSignalSpy failed(installer, &IPlatformUpdate::updateFailed);
    installer->update(0x01070500, info);
    // Kept because the installer forgets the name once it has cleaned up, as the last line of this
    // test shows.
    const QString workDir = installer->workDir();
    // The package file is opened at the start of the download, so it exists before any data has
    // come in; without this check, its absence later would prove little.
    QVERIFY(QFileInfo::exists(QDir(workDir).filePath(QStringLiteral("package.tar.gz"))));
    QVERIFY(QTest::qWaitFor([&] { return networkError.size() > 0; }, 20000));
    QCOMPARE(failed.size(), 0);
    QVERIFY(!QFileInfo::exists(workDir));
    QCOMPARE(installer->workDir(), QString());
}

// Ends the installer in the middle of an update and expects silence: no report, no unpacking and
// no folder left.
void TestUpdateServiceLinux::closingStopsTheDownload()
{
    const QByteArray bytes = package(QStringLiteral("Veltrane"), QStringLiteral("2"));
    const UpdateService::VersionInfo info =
        offer(QStringLiteral("closing.tar.gz"), bytes, sign(bytes, m_keys.filePath(QStringLiteral("good-key.pem"))));
    QObject parent;
    auto* installer = new UpdateServiceLinux(&parent);
    QSignalSpy succeeded(installer, &IPlatformUpdate::updateSucceeded);
    QSignalSpy failed(installer, &IPlatformUpdate::updateFailed);
    QSignalSpy networkError(installer, &IPlatformUpdate::networkError);
    installer->update(0x01070500, info);
    const QString workDir = installer->workDir();
    QVERIFY(QFileInfo::exists(workDir));
    // Called before the event loop has run again, so the download is still open at this moment.
    installer->finish();
    // The folder is gone as soon as finish() returns, without help from the event loop.
    QVERIFY(!QFileInfo::exists(workDir));
    // Lets events still in the queue be delivered; a report from the stopped download would be
    // counted below.
    QTest::qWait(500);
    QCOMPARE(succeeded.size() + failed.size() + networkError.size(), 0);
    QCOMPARE(tarRuns(), 0);
    QVERIFY(!installer->awaitsProgramEnd());
}

// The downloads and the process signals need the event loop of the application object made here.
QTEST_MAIN(TestUpdateServiceLinux)
#include "tst_updateservicelinux.moc"
