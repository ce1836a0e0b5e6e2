/*
 * Takes one package from download to a started update script. update() checks the folder and URL,
 * creates the work folder and connects a transport, whose data onReceivedBytes() writes to
 * m_target until commitUpdate() hands the closed file to an UpdateInstallJob on a worker thread.
 * onJobDone() then runs on the GUI thread and reports the outcome. Failures pass through
 * discard(), which drops transport, file and folder together, while a shared reference keeps the
 * folder alive for a running job.
 */
#include "updateservicelinux.h"

#include "updateinstalljob.h"
#include "updatexferhttp.h"
#include "updatexferwebsocket.h"

#include "app/applocation.h"
#include "app/devoptions.h"
#include "app/serviceconfig.h"
#include "foundation/logger.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>

UpdateServiceLinux::UpdateServiceLinux(QObject* parent)
    : IPlatformUpdate(parent)
{
    connect(&m_job, &QFutureWatcherBase::finished, this, &UpdateServiceLinux::onJobDone);
}

UpdateServiceLinux::~UpdateServiceLinux()
{
    // A running job keeps its work folder alive through its own reference.
    m_job.disconnect(this);
    discard();
}

QString UpdateServiceLinux::workDir() const
{
    return m_workDir ? m_workDir->path() : QString();
}

void UpdateServiceLinux::setRunArguments(const QStringList& arguments)
{
    m_runArguments = arguments;
}

// May be called at any point and repeatedly, as each member is tested and then cleared.
void UpdateServiceLinux::discard()
{
    if (m_xfer) {
        // Disconnected before abort(), so that stopping the transfer cannot come back as a network
        // error. deleteLater() matters because a failed write leads here from inside the
        // transport's own signal.
        m_xfer->disconnect(this);
        m_xfer->abort();
        m_xfer->deleteLater();
        m_xfer = nullptr;
    }
    if (m_target) {
        m_target->close();
        m_target->deleteLater();
        m_target = nullptr;
    }
    // Removes the folder from disk unless a running job still holds a reference.
    m_workDir.reset();
}

void UpdateServiceLinux::fail(const QString& message)
{
    qWarning().noquote() << message;
    qWarning() << "void UpdateServiceLinux::commitUpdate()" << "fatal error";
    // Cleans up before the signal, so that a slot starting another update finds no leftovers.
    discard();
    Q_EMIT updateFailed();
}

// Renaming the root needs write access to it and to the folder holding it.
bool UpdateServiceLinux::canReplace(const QString& root)
{
    const QFileInfo info(root);
    // For a root of /opt/app this is /opt, whose entries a rename changes.
    const QFileInfo parent(info.absolutePath());
    return info.isDir() && info.isWritable() && parent.isDir() && parent.isWritable();
}

void UpdateServiceLinux::update(int localVersion, const UpdateService::VersionInfo& info)
{
    Q_UNUSED(localVersion)
    if (m_job.isRunning() || m_scriptStarted) {
        // m_scriptStarted is not reset, so once a script runs, this process refuses further
        // updates. The refusal sends no signal.
        qWarning() << "FAIL An update is already being installed";
        return;
    }
    discard();
    const QUrl url = info.update.url;
    const QString root = AppLocation::installRoot();
    if (!canReplace(root))
        return fail(QStringLiteral("The program folder %1 cannot be replaced by this user").arg(root));
    const QString scheme = url.scheme();
    // Stays null for a URL that is not allowed, which then ends in the failure below.
    IUpdateXfer* xfer = nullptr;
    if (ServiceConfig::isAllowedTransport(url)) {
        if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
            xfer = new UpdateXferHttp(this);
        else
            xfer = new UpdateXferWebSocket(this);
    }
    if (!xfer)
        return fail(QStringLiteral("%1 scheme not supported for downloading %2").arg(scheme, url.toString()));

    m_workDir = std::make_shared<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("veltrane-update-XXXXXX")));
    // QTemporaryDir makes the folder 0700; said again so that nothing depends on it.
    if (!m_workDir->isValid()
        || !QFile::setPermissions(m_workDir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        // The transport is not in m_xfer yet, so discard() would not free it.
        delete xfer;
        return fail(QStringLiteral("No writable temp folder available"));
    }
    m_target = new QFile(QDir(m_workDir->path()).filePath(QStringLiteral("package.tar.gz")), this);
    if (!m_target->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        delete xfer;
        return fail(QStringLiteral("Cannot write %1").arg(m_target->fileName()));
    }
    // Kept because the proof happens only after the download, when info may be gone.
    m_sha256 = info.update.sha256;
    m_signature = info.update.signature;

    // From here on discard() takes care of the transport.
    m_xfer = xfer;
    connect(xfer, &IUpdateXfer::receivedBytes, this, &UpdateServiceLinux::onReceivedBytes);
    connect(xfer, &IUpdateXfer::downloadProgress, this, &IPlatformUpdate::downloadProgress);
    connect(xfer, &IUpdateXfer::networkError, this, &UpdateServiceLinux::onNetworkError);
    connect(xfer, &IUpdateXfer::finished, this, &UpdateServiceLinux::commitUpdate);
    // Sent before the download starts, so the service resets its progress ahead of the first
    // figures.
    Q_EMIT updateStarted();
    xfer->download(url);
}

void UpdateServiceLinux::finish()
{
    // While a job runs, the folder and file belong to it and must stay.
    if (!m_job.isRunning() && !m_scriptStarted)
        discard();
}

void UpdateServiceLinux::onReceivedBytes(const QByteArray& data)
{
    if (!m_target)
        return;
    // A short write, as on a full disk, ends the update at once; discard() clears m_target, so
    // later data is ignored.
    if (m_target->write(data) != data.size())
        fail(QStringLiteral("Cannot write %1: %2").arg(m_target->fileName(), m_target->errorString()));
}

void UpdateServiceLinux::onNetworkError()
{
    // The partial package goes with its folder.
    discard();
    Q_EMIT networkError();
}

void UpdateServiceLinux::commitUpdate()
{
    // Both developer options drop the package without installing it; if both are set, failure
    // wins.
    if (DevOptions::instance()->alwaysFailUpdate()) {
        discard();
        Q_EMIT updateFailed();
        return;
    }
    if (DevOptions::instance()->alwaysPassUpdate()) {
        discard();
        Q_EMIT updateSucceeded();
        return;
    }
    if (!m_target || !m_workDir)
        return fail(QStringLiteral("No update package was downloaded"));
    // Closing writes out buffered data, so the job reads the whole package.
    m_target->close();
    if (m_xfer) {
        m_xfer->disconnect(this);
        m_xfer->deleteLater();
        m_xfer = nullptr;
    }

    // The job gets copies of all inputs, so the worker never touches this object's members.
    auto job = std::make_shared<UpdateInstallJob>();
    job->workDir = m_workDir->path();
    job->packagePath = m_target->fileName();
    job->sha256 = m_sha256;
    job->signature = m_signature;
    job->keyFile = ServiceConfig::current().updateKeyFile;
    job->installRoot = AppLocation::installRoot();
    job->logPath = Logger::instance()->logDir.filePath(Logger::instance()->currentLogName());
    job->processId = AppLocation::processId();
    job->runArguments = m_runArguments;
    job->workingDirectory = QDir::currentPath();
    // Keeps the folder on disk until the job ends, even if this object is destroyed first.
    std::shared_ptr<QTemporaryDir> workDir = m_workDir;
    // Automatic removal is switched off inside the job, before its reference goes; otherwise the
    // last reference would delete the folder under the running script.
    m_job.setFuture(QtConcurrent::run([job, workDir] {
        job->run();
        // The script removes the folder once it is done with it.
        if (job->succeeded)
            workDir->setAutoRemove(false);
        return job;
    }));
}

void UpdateServiceLinux::onJobDone()
{
    const std::shared_ptr<UpdateInstallJob> job = m_job.result();
    if (!job->succeeded)
        return fail(job->message);
    qDebug() << "void UpdateServiceLinux::commitUpdate()" << "Launched updater script!";
    // Set before updateSucceeded(), so a slot that calls restartApplication() leaves the start to
    // the script.
    m_scriptStarted = true;
    m_target->deleteLater();
    m_target = nullptr;
    // Drops only the object; with automatic removal off, the folder stays for the script.
    m_workDir.reset();
    Q_EMIT updateSucceeded();
}
