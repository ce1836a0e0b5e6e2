// Linked into every test and benchmark: the process runs in a home folder of its own, made in the
// temporary folder as the program is loaded (before the application object: the platform plugin
// reads the home folder as it starts) and removed when the process ends, so
// that nothing a test does (settings, account data, logs, secret stores) reaches the user's real
// folders. Child processes inherit it. A process whose home is already a private one
// (VELTRANE_TEST_HOME names it: a child of a test, or a wrapper such as with-keyring.sh) keeps
// it. Caches (the QML disk cache, Mesa's shader cache) go to the build folder's test-cache, so
// that later runs reuse them.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

namespace {

void setFolder(const char* variable, const QString& path)
{
    QDir().mkpath(path);
    qputenv(variable, QFile::encodeName(path));
}

void usePrivateHome()
{
    const QByteArray privateHome = qgetenv("VELTRANE_TEST_HOME");
    if (!privateHome.isEmpty() && privateHome == qgetenv("HOME"))
        return;
    static std::unique_ptr<QTemporaryDir> home;
    home = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("veltrane-home-XXXXXX")));
    if (!home->isValid())
        qFatal("no private home folder: %s", qPrintable(home->errorString()));
    const QDir folder(home->path());
    setFolder("HOME", folder.path());
    setFolder("XDG_CONFIG_HOME", folder.filePath(QStringLiteral(".config")));
    setFolder("XDG_DATA_HOME", folder.filePath(QStringLiteral(".local/share")));
    setFolder("XDG_STATE_HOME", folder.filePath(QStringLiteral(".local/state")));
    setFolder("XDG_CACHE_HOME", QStringLiteral(VELTRANE_TEST_CACHE_DIR));
    // Qt makes a runtime folder in the temporary folder when none is set, and leaves it there.
    const QString runtime = folder.filePath(QStringLiteral(".runtime"));
    setFolder("XDG_RUNTIME_DIR", runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("VELTRANE_TEST_HOME", QFile::encodeName(folder.path()));
    // The user's session bus leads to the user's own secret store.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(usePrivateHome)
