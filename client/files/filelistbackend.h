#pragma once

#include "framework/genericmodel.h"
#include "session/transfers/orvofile.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTime>
#include <QUrl>

#include <memory>

class AsyncResult;
class BusyFilesFilter;
class DirtyObject;
class QSortFilterProxyModel;

namespace AppServer {
class FileClient;
}

// The files attached to one object (a task, a project, an invoice) under one file context, as
// the object's editor shows and edits them: stored files, new ones picked or dropped, stored
// ones put up for replacement or removal. Nothing reaches the server before save(), which hands
// every pending row to the session's transfer queue and reloads the list once the transfers are
// over.
//
// A project's list also holds the files of the objects below it: the object's own files come
// first, then one section per sub-object, named after it and in name order.
//
// Pushes: another user's new or deleted file of the object raises changedOnRemote(); the user's
// own changes reload a clean list (the list's own save reloads it anyway); a listed file that
// changed is read again.
//
// A save that did not pass in full (a refused or failed transfer) finishes without success and
// carries the response code (ResponseText words it); the rows that did not reach the server stay
// pending and the list stays dirty, so saving again retries only those. Those whose transfer
// failed or was refused carry OrvoFile::transferFailed, those whose transfer the user aborted
// OrvoFile::transferAborted, until a save stores them or a later load lets them go. A load
// succeeds only when the list itself arrived.
//
// GUI thread only.
class FileListBackend : public SessionObject
{
    Q_OBJECT
    /// The object whose files are listed; null for a new, never stored object.
    Q_PROPERTY(QString loadedGuid READ loadedGuid WRITE setLoadedGuid NOTIFY loadedGuidChanged FINAL)
    /// The file context the object's files are stored under.
    Q_PROPERTY(QString fileContext READ fileContext WRITE setFileContext NOTIFY fileContextChanged FINAL)
    /// Unsaved changes of the list.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The rows, one OrvoFile each.
    Q_PROPERTY(GenericModelBase* filesModel READ filesModel CONSTANT FINAL)
    /// The rows whose transfer is moving bytes.
    Q_PROPERTY(QSortFilterProxyModel* busyFiles READ busyFiles CONSTANT FINAL)
    /// MIME type names a drop may hold; empty for anything.
    Q_PROPERTY(QJsonArray supportedMimeTypes READ supportedMimeTypes WRITE setSupportedMimeTypes NOTIFY
                   supportedMimeTypesChanged FINAL)
    /// How many rows are moving bytes.
    Q_PROPERTY(int busyFilesCount READ busyFilesCount NOTIFY busyFilesCountChanged FINAL)

public:
    // The rows staged when a load was asked for, to tell them from those the user stages while it
    // is on its way, which stay as staged; null for a load that replaces every staged row.
    using StagedSnapshot = std::shared_ptr<const QList<QPointer<OrvoFile>>>;

    // Progress repaints rows at most this often for the whole list; starts and ends at once.
    static constexpr int ProgressUpdateMs = 100;

    explicit FileListBackend(QObject* parent = nullptr);
    ~FileListBackend() override;

    QString loadedGuid() const { return m_loadedGuid; }
    void setLoadedGuid(const QString& guid);
    QString fileContext() const { return m_fileContext; }
    void setFileContext(const QString& context);
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    GenericModelBase* filesModel() const { return m_filesModel; }
    QSortFilterProxyModel* busyFiles() const;
    QJsonArray supportedMimeTypes() const { return m_supportedMimeTypes; }
    void setSupportedMimeTypes(const QJsonArray& types);
    int busyFilesCount() const;

    static bool isFileBusy(const OrvoFile* file);
    // The first row whose clientId is clientId; null for none.
    OrvoFile* fileByClientId(const QString& clientId) const;
    // A new row file of this list, not listed yet.
    OrvoFile* makeFile();
    const QVector<OrvoFile*>& files() const { return m_filesModel->items(); }

    // The file at diskPath as a row: a new one, or the stored row of the same name, which the
    // save then replaces. The row's name is customName when given and not empty. Null, and a
    // fileRefused() text, when the file cannot be read: a row that could never be uploaded
    // would only fail at the save.
    OrvoFile* addFile(const QString& diskPath, const QString* customName);
    Q_INVOKABLE OrvoFile* addFile(const QString& diskPath) { return addFile(diskPath, nullptr); }
    // Bytes as a file of a cleaned name: letters, digits, "_" and "." stay. Null when no
    // temporary copy can be written in full, or the name cleans to nothing.
    Q_INVOKABLE OrvoFile* addFile(const QString& name, const QByteArray& data);
    Q_INVOKABLE OrvoFile* addFile(const QString& name, const QString& base64);
    // "path", or the local file of "url"; "name" for the row's name.
    Q_INVOKABLE OrvoFile* addFile(const QJsonObject& jso);
    Q_INVOKABLE void addFiles(const QList<QUrl>& urls);
    // The names of a drop: {"add": [new names], "replace": [names of listed rows]}.
    Q_INVOKABLE QJsonObject prepareAddFiles(const QList<QUrl>& urls) const;
    // Whether every local file of a drop has one of supportedMimeTypes.
    Q_INVOKABLE bool validateDraggedUrls(const QList<QUrl>& urls) const;
    // Drops a row at once; for rows not stored yet (stored ones are removed through their status).
    Q_INVOKABLE void removeFile(const QString& clientId);
    Q_INVOKABLE OrvoFile* findFileByName(const QString& fileName) const;
    // A stored file opens as the session's local working copy. The result carries the copy's
    // answer; it is owned by the backend.
    Q_INVOKABLE AsyncResult* openFile(const QString& clientId);
    // Saves a copy of a stored file where the user chooses; transferStatistics() tells how the
    // download ended. Nothing for a file not stored yet or a cancelled dialog.
    Q_INVOKABLE void saveFileToDisk(const QString& clientId);
    // Adds the file the user picks.
    Q_INVOKABLE void addFileFromRequester();
    // Aborts the transfer the session's queue runs.
    Q_INVOKABLE void abortStream();

    void unsubscribePushEvents();

public Q_SLOTS:
    // Waits for the list's transfers and an earlier load, then reads the object's files.
    AsyncResult* load(const QString& guid);
    // Hands the pending rows to the transfer queue; runs once the list is idle.
    AsyncResult* save();
    void refresh();
    // Nothing while busy.
    void clear();
    void onFileList(const QJsonArray& objects, AsyncResult* reply, const StagedSnapshot& before);
    void updateFile();
    void rateLimitedUpdateFile();
    void subscribePushEvents();
    void onFileModified(const QString& fileGuid, const QString& parentGuid, const QString& context);
    void onFileDeleted(const QString& fileGuid, const QString& parentGuid, const QString& context);

Q_SIGNALS:
    void loaded();
    void loadedGuidChanged();
    void fileContextChanged();
    void supportedMimeTypesChanged();
    void busyFilesCountChanged();
    // {"upload": {"ok": n, "failed": n, "aborted": n}, "remove": {...}} of a save;
    // {"download": {"ok": [{"targetFilePath": path}]}} of a copy saved to disk.
    void transferStatistics(const QJsonObject& stats);
    void changedOnRemote();
    // A picked or dropped file that was not added, in German for the page.
    void fileRefused(const QString& text);

protected Q_SLOTS:
    void onSessionChanged() override;

private:
    void startLoad(AsyncResult* result, const QString& guid, const StagedSnapshot& before);
    void loadPreviews(AsyncResult* result, AsyncResult* listReply);
    void buildList(const QJsonArray& objects, const QHash<QString, QString>& sectionNames, AsyncResult* reply,
                   const StagedSnapshot& before);
    // The rows that hold a change not saved yet: added, replaced or put up for removal.
    QSet<OrvoFile*> stagedRows() const;
    void applyObject(OrvoFile* file, const QJsonObject& object) const;
    void startSave(AsyncResult* result);
    void onProgress(OrvoFile* file, qint64 total, qint64 current);
    void downloadToDisk(const QString& clientId, const QString& target);
    void refuse(const QString& text);
    OrvoFile* fileByGuid(const QString& guid) const;
    // A push of the logged-in user's own change: a clean, idle list of the object reloads.
    bool isOwnChange(const QString& fileGuid, const QString& parentGuid, const QString& context,
                     const QString& userGuid);
    void onFilePush(const QString& fileGuid, const QString& parentGuid, const QString& context,
                    const QString& userGuid);
    int rowOf(const OrvoFile* file) const;

    GenericModel<OrvoFile>* m_filesModel;
    QPointer<AppServer::FileClient> m_pushClient;
    BusyFilesFilter* m_busyFiles;
    DirtyObject* m_dirtyObject;
    QString m_loadedGuid;
    QString m_fileContext = QStringLiteral("attachment");
    QTime m_lastProgressUpdate;
    QJsonArray m_supportedMimeTypes;
    // Rows a failed save left pending: the next load keeps them as they are.
    QSet<OrvoFile*> m_keptRows;
};
