/*
 * Brings one stored file into a local folder named after its parent and updates its index entry.
 * The constructor starts a chain of asynchronous steps: the file's properties, the parent's entity
 * type, a queued download to a temporary name, then the rename to the final name, with an older
 * copy first set aside. The first two requests leave their reply in m_answer, and the next step
 * runs once the request's module is gone. Failures up to there end through fail(); from then on
 * m_transfer carries the outcome, and onTransferResult() cleans up and passes it to m_result.
 */
#include "localfiledownload.h"

#include "files/fileclient.h"
#include "filetransfermanager.h"
#include "filetransferrequest.h"
#include "filetransferresponse.h"
#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "generic/genericclient.h"
#include "localfilepaths.h"
#include "localfilestorage.h"
#include "orvofile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <functional>

namespace {

// One request on a new module of the main connection, released at once. answered gets a
// non-empty answer; ended runs once the module is gone (after its answer, error or time-out), on
// this thread and after answered. The storage stays busy while the module lives. False, with
// nothing sent, when the connection is down.
template<class Module>
bool askServer(LocalFileStorage* storage, QObject* context, void (Module::*answer)(QJsonArray),
               const std::function<void(Module*)>& send, const std::function<void(const QJsonArray&)>& answered,
               const std::function<void()>& ended)
{
    // A missing session counts like a refused client. After false neither callback runs, so the
    // caller has to end the job itself.
    Module* module = storage->session() ? storage->session()->createClient<Module>(OrvoSession::Main) : nullptr;
    if (!module)
        return false;
    storage->busyObject()->busyDuringObjectLifetime(module);
    // Both connections are bound to context: once it is destroyed no callback runs, so the lambdas
    // may capture it as a plain pointer.
    QObject::connect(module, answer, context, [answered](const QJsonArray& objects) {
        if (!objects.isEmpty())
            answered(objects);
    });
    QObject::connect(module, &QObject::destroyed, context, ended);
    send(module);
    module->setDone();
    return true;
}

// A new QFileInfo for each call reads the file's present state; a missing file gives an invalid
// time.
QDateTime modifiedUtc(const QString& path)
{
    return QFileInfo(path).lastModified().toUTC();
}

} // namespace

// The object is a child of result and is deleted with it. When the connection is down, fail() runs
// inside this constructor, so result can be finished before the caller has the object.
LocalFileDownload::LocalFileDownload(LocalFileStorage* storage, const LocalFileIndexEntry& entry, OrvoFile* file,
                                     AsyncResult* result)
    : QObject(result)
    , m_storage(storage)
    , m_entry(entry)
    , m_file(file)
    , m_result(result)
    , m_previousWriter(entry->remote.lastWriter)
{
    qInfo().noquote() << "Downloading..." << entry->path;
    requestFileProperties();
}

void LocalFileDownload::requestFileProperties()
{
    const QString guid = m_entry->guid;
    // The reply is only stored; onFileProperties() judges it after the module is gone, so a
    // request that gets no reply moves the job on as well.
    const bool sent = askServer<AppServer::FileClient>(
        m_storage, this, &AppServer::FileClient::sigGetFileProperties,
        [guid](AppServer::FileClient* module) {
            module->getFileProperties({ guid }, { QStringLiteral("fileParent"), QStringLiteral("lastModifiedTime"),
                                                  QStringLiteral("name"), QStringLiteral("contentHash") });
        },
        [this](const QJsonArray& objects) { m_answer = objects.first().toObject(); },
        [this] { onFileProperties(); });
    if (!sent)
        fail(QStringLiteral("file_props"));
}

void LocalFileDownload::onFileProperties()
{
    // Still empty after an error, a time-out or an empty reply, so one test covers them all.
    if (m_answer.isEmpty()) {
        fail(QStringLiteral("file_props"));
        return;
    }
    m_entry->name = m_answer.value(QLatin1String("name")).toString();
    m_entry->parent.guid = m_answer.value(QLatin1String("fileParent")).toString();
    m_entry->remote.contentHash = m_answer.value(QLatin1String("contentHash")).toString();
    m_entry->remote.lastModified = utcDateTimeFromString(m_answer.value(QLatin1String("lastModifiedTime")).toString());
    // The parent names the copy's folder: anything but a guid could name another folder.
    if (!LocalFilePaths::isBracedGuid(m_entry->parent.guid)) {
        qWarning().noquote() << "FAIL Download refused, parent is no guid for file" << m_entry->guid;
        fail(QStringLiteral("bad_path"));
        return;
    }
    // Emptied because onParentType() takes an empty m_answer for a failed request; the old
    // properties would pass there as the parent's.
    m_answer = {};
    requestParentType();
}

void LocalFileDownload::requestParentType()
{
    const QString parent = m_entry->parent.guid;
    const bool sent = askServer<AppServer::GenericClient>(
        m_storage, this, &AppServer::GenericClient::sigGetGenericProperties,
        [parent](AppServer::GenericClient* module) {
            module->getGenericProperties({ parent }, { QStringLiteral("entityType") });
        },
        [this](const QJsonArray& objects) { m_answer = objects.first().toObject(); },
        [this] { onParentType(); });
    if (!sent)
        fail(QStringLiteral("parent_props"));
}

void LocalFileDownload::onParentType()
{
    if (m_answer.isEmpty()) {
        fail(QStringLiteral("parent_props"));
        return;
    }
    m_entry->parent.entityType =
        EntitySemantics::entityTypeFromString(m_answer.value(QLatin1String("entityType")).toString());
    // The reference for onTransferResult(), which writes the index only when its hash has changed
    // since here.
    m_hashBefore = m_storage->indexData().hash();
    m_transfer = new AsyncResult(m_storage);
    // Connected before the paths are checked, so that a refused path ends in onTransferResult()
    // just like a failed transfer.
    connect(m_transfer, &AsyncResult::finished, this, &LocalFileDownload::onTransferResult);
    if (!preparePaths()) {
        m_transfer->setError(QStringLiteral("bad_path"));
        m_transfer->setFinished();
        return;
    }
    startTransfer();
}

bool LocalFileDownload::preparePaths()
{
    const QString root = m_storage->userDirPath();
    // The folder has to exist before the checks below: the canonical path of a missing one is
    // empty.
    if (root.isEmpty() || !QDir().mkpath(root + QLatin1Char('/') + m_entry->parent.guid))
        return false;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // With a root that resolves to /data/u and the parent {P}, only /data/u/{P} passes; any other
    // result ends the job with bad_path.
    m_parentDir = LocalFilePaths::resolvedInside(root + QLatin1Char('/') + m_entry->parent.guid, root);
    // A direct child of the root, not a link to elsewhere.
    if (m_parentDir != canonicalRoot + QLatin1Char('/') + m_entry->parent.guid)
        return false;
    m_finalPath = m_parentDir + QLatin1Char('/') + LocalFilePaths::workingCopyName(m_entry->name);
    // The temporary file lies beside the final one, so unfinished bytes do not show under the
    // final name and the rename stays within one folder.
    m_tempPath = m_finalPath + LocalFilePaths::incompleteSuffix();
    // Links planted at either name would take the bytes or the rename elsewhere.
    return LocalFilePaths::resolvedInside(m_finalPath, root) == m_finalPath
           && LocalFilePaths::resolvedInside(m_tempPath, root) == m_tempPath;
}

void LocalFileDownload::startTransfer()
{
    qInfo().noquote() << "Downloading to ... " << m_tempPath;
    FileTransferRequest request;
    // An empty guid leaves the request invalid; queue() then returns null, which ends the job
    // below.
    request.configureDownload(m_entry->guid, QUrl::fromLocalFile(m_tempPath));
    FileTransferResponse* response = m_storage->session()->fileTransferManager()->queue(request);
    if (!response) {
        m_transfer->setError(QStringLiteral("response_nullptr"));
        m_transfer->setFinished();
        return;
    }
    connect(response, &FileTransferResponse::update, this, [this](qlonglong total, qlonglong current) {
        if (m_file) {
            m_file->setXferTotal(total);
            m_file->setXferDone(current);
        }
    });
    connect(response, &FileTransferResponse::finished, this, [this](FileTransferResponse::FinishCode code) {
        qInfo().noquote() << "LocalFileStorage download finished" << int(code) << m_entry.toJson();
        if (code == FileTransferResponse::Ok) {
            onTransferred();
            return;
        }
        m_transfer->setError(code == FileTransferResponse::Aborted ? QStringLiteral("download_aborted")
                                                                   : QStringLiteral("download_failed"));
        m_transfer->setFinished();
    });
}

void LocalFileDownload::onTransferred()
{
    // With the final name free there is nothing to keep. renameIntoPlace() records success or
    // error itself, so only finishing is left.
    if (!QFileInfo::exists(m_finalPath)) {
        renameIntoPlace();
        m_transfer->setFinished();
        return;
    }
    // The older copy is named after its author: the user here when it holds their changes.
    const QString author = m_entry->local.changed ? m_storage->session()->loggedInUserGuid()
                                                  : m_entry->remote.lastWriter.guid;
    // The replacement happens inside the answer. Without one the older copy stays where it is, and
    // onTransferResult() removes the temporary file.
    const bool sent = askServer<AppServer::GenericClient>(
        m_storage, this, &AppServer::GenericClient::sigGetGenericProperties,
        [author](AppServer::GenericClient* module) {
            module->getGenericProperties({ author }, { QStringLiteral("username") });
        },
        [this](const QJsonArray& objects) {
            setOldCopyAside(objects.first().toObject().value(QLatin1String("username")).toString());
        },
        [this] { m_transfer->setFinished(); });
    if (!sent) {
        m_transfer->setError(QStringLiteral("client_nullptr"));
        m_transfer->setFinished();
    }
}

void LocalFileDownload::setOldCopyAside(const QString& userName)
{
    // Read before the rename, while the older copy still has this path; the time goes into both
    // the legacy name and the legacy entry.
    const QDateTime modified = modifiedUtc(m_finalPath);
    const QString legacyName =
        LocalFilePaths::legacyName(LocalFilePaths::workingCopyName(m_entry->name), modified, userName);
    // QFile::rename() does not overwrite: a file that already has the legacy name makes this fail,
    // and the older copy keeps its place.
    if (!QFile::rename(m_finalPath, m_parentDir + QLatin1Char('/') + legacyName)) {
        m_transfer->setError(QStringLiteral("fail_move_to_legacy"));
        return;
    }
    // Saved first, because renameIntoPlace() clears the flag.
    const bool hadLocalChanges = m_entry->local.changed;
    renameIntoPlace();
    if (!m_transfer->isSuccess())
        return;
    LocalFileLegacyEntry legacy;
    // Index paths are relative to the user's folder, as in {P}/name, while the renames use
    // absolute ones.
    legacy.path = m_entry->parent.guid + QLatin1Char('/') + legacyName;
    legacy.lastModified = modified;
    legacy.lastWriter = m_previousWriter;
    legacy.localChanged = hadLocalChanges;
    m_entry->legacyVersions.append(legacy);
}

void LocalFileDownload::renameIntoPlace()
{
    // The final name must be free by now, since an existing target makes the rename fail.
    if (!QFile::rename(m_tempPath, m_finalPath)) {
        qWarning().noquote() << "FAIL Could not rename" << m_tempPath << "to" << m_finalPath;
        m_transfer->setError(QStringLiteral("rename"));
        return;
    }
    m_entry->path = m_entry->parent.guid + QLatin1Char('/') + QFileInfo(m_finalPath).fileName();
    // The local time is the one the file has on disk; the server's is kept apart in
    // remote.lastModified.
    m_entry->local.lastModified = modifiedUtc(m_finalPath);
    m_entry->local.changed = false;
    m_entry->remote.changed = false;
    m_transfer->setSuccess();
}

void LocalFileDownload::onTransferResult()
{
    // A successful rename has used up the temporary file, so one found here is left from a job
    // that did not complete.
    if (QFile::exists(m_tempPath)) {
        qInfo().noquote() << "Removing" << m_tempPath;
        if (!QFile::remove(m_tempPath))
            qWarning().noquote() << "FAIL Could not remove" << m_tempPath;
    }
    if (m_transfer->isSuccess()) {
        if (m_storage->indexData().hash() != m_hashBefore)
            m_storage->writeIndex();
        m_result->setSuccess();
    } else {
        m_result->setError(m_transfer->error());
    }
    // Comes last: m_result owns this object, so no member should be used once its receivers have
    // been told.
    m_result->setFinished();
}

// For the steps before m_transfer exists, when nothing is on disk yet. Later steps must end
// through m_transfer, or the temporary file would stay behind.
void LocalFileDownload::fail(const QString& error)
{
    m_result->setError(error);
    m_result->setFinished();
}
