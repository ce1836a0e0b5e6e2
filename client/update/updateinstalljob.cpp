/*
 * Installs a downloaded package by checking and unpacking it and then starting a detached script.
 * run() goes through the steps in order and stops at the first failure, which fail() records in
 * succeeded and message. The package is unpacked only after its digest and signature match, and
 * the script starts only when the expected program folder has come out of the archive. Inputs and
 * results are members, so they must be filled in before run() and read after it.
 */
#include "updateinstalljob.h"

#include "foundation/cryptoutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Names both the script in installRoot and its copy in workDir.
const QString UpdateScriptName = QStringLiteral("update.sh");
const QString UpdateUnpackedFolder = QStringLiteral("unpacked");
// The folder the package holds at its top level.
const QString UpdateProgramFolder = QStringLiteral("Veltrane");

} // namespace

// Only tar and bash are started from this code; the other eight names are merely looked up, and
// one that is missing fails the job before any file is touched.
const QStringList& UpdateInstallJob::tools()
{
    static const QStringList names = { QStringLiteral("tar"),  QStringLiteral("touch"), QStringLiteral("echo"),
                                       QStringLiteral("sync"), QStringLiteral("sleep"), QStringLiteral("kill"),
                                       QStringLiteral("mv"),   QStringLiteral("cp"),    QStringLiteral("rm"),
                                       QStringLiteral("bash") };
    return names;
}

// With workDir "/tmp/u" this is "/tmp/u/unpacked/" plus the program folder. run() tests it after
// unpacking and passes the same path to the script, so the two must agree.
QString UpdateInstallJob::unpackedPath() const
{
    return QDir(workDir).filePath(UpdateUnpackedFolder + QLatin1Char('/') + UpdateProgramFolder);
}

QString UpdateInstallJob::scriptCopyPath() const
{
    return QDir(workDir).filePath(UpdateScriptName);
}

// Returns false so that a step can end with "return fail(...)".
bool UpdateInstallJob::fail(const QString& text)
{
    succeeded = false;
    message = text;
    return false;
}

void UpdateInstallJob::run()
{
    QHash<QString, QString> found;
    for (const QString& tool : tools()) {
        const QString path = QStandardPaths::findExecutable(tool);
        if (path.isEmpty()) {
            fail(QStringLiteral("Necessary command %1 could not be found").arg(tool));
            return;
        }
        found.insert(tool, path);
    }
    const QString script = QDir(installRoot).filePath(UpdateScriptName);
    if (!QFileInfo::exists(script)) {
        fail(QStringLiteral("Update script %1 not within application folder %2").arg(script, installRoot));
        return;
    }
    if (!checkPackage())
        return;

    const QString copy = scriptCopyPath();
    // QFile::copy() refuses to overwrite, so a copy left by an earlier run has to go first.
    if (QFileInfo::exists(copy) && !QFile::remove(copy)) {
        fail(QStringLiteral("Existing update script %1 within temp folder could not be cleared").arg(copy));
        return;
    }
    if (!QFile::copy(script, copy)) {
        fail(QStringLiteral("Could not copy update script %1 to temp folder %2").arg(script, copy));
        return;
    }
    if (!QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                         | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) {
        fail(QStringLiteral("Could not set exec bit on update script %1").arg(copy));
        return;
    }
    if (!unpack(found.value(QStringLiteral("tar"))))
        return;
    if (!QFileInfo(unpackedPath()).isDir()) {
        fail(QStringLiteral("Unable to locate extracted update archive %1").arg(unpackedPath()));
        return;
    }
    // Done only after unpacking, since tar reads this file. The result is ignored: a package that
    // stays behind does not fail the update.
    QFile::remove(packagePath);

    // bash takes the first copy as the script, so inside it $0 and $1 are both the copy, $2 the
    // log, $3 the process id, $4 the install folder, $5 the unpacked folder, and the run arguments
    // follow from $6. Changing this order means changing the script.
    const QStringList arguments = QStringList{ copy, logPath, QString::number(processId), installRoot, unpackedPath() }
        + runArguments;
    if (!QProcess::startDetached(found.value(QStringLiteral("bash")), QStringList{ copy } + arguments, workingDirectory)) {
        fail(QStringLiteral("Could not start the update script %1").arg(copy));
        return;
    }
    // Means that the script was started, not that it has finished its work.
    succeeded = true;
}

// The announced digest and the signature, over the bytes on disk, before tar sees them.
bool UpdateInstallJob::checkPackage()
{
    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read update package %1").arg(packagePath));
    const qint64 size = package.size();
    uchar* mapped = size > 0 ? package.map(0, size) : nullptr;
    // fromRawData() does not copy: bytes points into the mapping and is valid only while package
    // stays open. If mapping fails, the file is read into memory instead, and the size comparison
    // below catches a short read.
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), int(size))
                                    : package.readAll();
    if (size > 0 && !mapped && bytes.size() != size)
        return fail(QStringLiteral("Cannot read update package %1").arg(packagePath));

    // toHex() gives lower-case digits, so the announced value is trimmed and lowered first: "
    // AB12" would compare as "ab12". An empty announcement is refused rather than skipping the
    // check.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    if (sha256.isEmpty() || digest != sha256.trimmed().toLower().toLatin1())
        return fail(QStringLiteral("Update package %1 does not match its announced SHA-256").arg(packagePath));

    CryptoUtil crypto;
    // The key must be set before verifySignature() can use it; a missing key or an empty signature
    // fails the job.
    if (keyFile.isEmpty() || !crypto.setKey(keyFile))
        return fail(QStringLiteral("No update key at %1").arg(keyFile));
    if (signature.isEmpty() || !crypto.verifySignature(signature, bytes))
        return fail(QStringLiteral("Update package %1 is not signed with the update key %2").arg(packagePath, keyFile));
    return true;
}

bool UpdateInstallJob::unpack(const QString& tar)
{
    const QString target = QDir(workDir).filePath(UpdateUnpackedFolder);
    if (!QDir().mkpath(target))
        return fail(QStringLiteral("Cannot make folder %1").arg(target));
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // With --no-same-owner the files belong to the user running tar, even for root, not to the
    // owner recorded in the archive.
    process.start(tar, { QStringLiteral("--no-same-owner"), QStringLiteral("-xzf"), packagePath, QStringLiteral("-C"), target });
    const bool finished = process.waitForFinished(TarTimeoutMs);
    // Also reached when tar could not be started. After a time-out the second wait gives the
    // killed process a second to end before QProcess is destroyed.
    if (!finished) {
        process.kill();
        process.waitForFinished(1000);
    }
    // The exit code means something only after a normal exit, so a crash is tested for separately.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(QStringLiteral("Error extracting update archive %1 using tar within 30 seconds").arg(packagePath));
    return true;
}
