#pragma once

#include "iplatformupdate.h"

#include <QFutureWatcher>
#include <QPointer>

#include <memory>

class IUpdateXfer;
class QFile;
class QTemporaryDir;
class UpdateInstallJob;

// The Linux installer: downloads the version answer's "update" package into a private work
// folder (0700) as "package.tar.gz", proves it (announced SHA-256 and the RSA signature against
// ServiceConfig's update key) and unpacks it off the GUI thread (UpdateInstallJob), then leaves
// the rest to the program's update.sh: once this process (AppLocation::processId()) has ended
// it swaps the install root (AppLocation::installRoot()) for the package's "Veltrane" folder and
// starts the new program by absolute path with the run's arguments.
//
// Packages come over https or wss, http or ws only from this machine; another URL, an install
// root the user cannot write (checked before the download), a package that fails its proof or
// does not unpack give updateFailed() and leave nothing behind. A failed download gives
// networkError(). One update at a time; GUI thread only.
class UpdateServiceLinux : public IPlatformUpdate
{
    Q_OBJECT

public:
    explicit UpdateServiceLinux(QObject* parent);
    ~UpdateServiceLinux() override;

    void update(int localVersion, const UpdateService::VersionInfo& info) override;
    // Stops a running download and drops its files.
    void finish() override;
    void setRunArguments(const QStringList& arguments) override;
    bool awaitsProgramEnd() const override { return m_scriptStarted; }

    // The work folder of the current update; empty when none.
    QString workDir() const;

protected Q_SLOTS:
    void commitUpdate();
    void onReceivedBytes(const QByteArray& data);
    void onNetworkError();

private:
    void discard();
    void fail(const QString& message);
    void onJobDone();
    static bool canReplace(const QString& root);

    QPointer<IUpdateXfer> m_xfer;
    QFile* m_target = nullptr;
    std::shared_ptr<QTemporaryDir> m_workDir;
    QString m_sha256;
    QByteArray m_signature;
    QStringList m_runArguments;
    QFutureWatcher<std::shared_ptr<UpdateInstallJob>> m_job;
    bool m_scriptStarted = false;
};
