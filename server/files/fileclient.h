#pragma once

#include "connection/clientmodule.h"
#include "connection/clientstreamsender.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "FileServer": lists, reads and renames stored files, deletes
// them, reads the storage figures, and moves a file's bytes: a download arrives as the stream
// of its request (the base's sigStreamHdr, sigStreamData, sigStreamDone, then
// sigFileDownloaded); an upload is sent by the module itself once the server has answered its
// open request with the new file's guid.
//
// Answers: each request kind answers with the one signal named at its method. An answer with any
// code but OK is reported only through the base's sigError, no answer in time through
// sigTimeout with the Function value. Requests wait 60,000 ms for their answer.
//
// Uploads: one at a time per module; a new uploadFile replaces what the module remembers of
// the last. When the local file cannot be opened once the server has answered, the module
// emits sigFileUploadIncomplete and asks the server to abort the stream, so no empty file
// waits for the receiver's time-out.
//
// Threads: the request methods may be called from any thread; the module's signals come from
// its connection's thread.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds(); uploadFile listens
// to "FileStreamAborted" by itself.
class FileClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        ListFiles = 0,
        DownloadFile = 1,
        GetFileProperties = 2,
        SetFileProperties = 3,
        UploadFile = 4,
        DeleteFile = 5,
        AbortStream = 6,
        ReadStorageInfo = 7,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        FileCreatedPush = 0,
        FileDeletedPush = 1,
        FileModifiedPush = 2,
        StreamAbortedPush = 3,
        StorageInfoChangedPush = 4,
    };

    struct OptionalFileListFilterParameters
    {
        // A context name; empty: files of any context.
        QString context;
        // Words the file names must hold a word beginning with; empty: no name filter.
        QString filterString;
        // What each listed file carries.
        QStringList properties;
    };

    struct OptionalDownloadParameters
    {
        // -1: not sent. The server sends the current content whatever is asked.
        int revision = -1;
    };

    FileClient(const AuthData& auth, Client* client);

    // The push ids of the mapped pushes, one per (function, push) pair, in the order of the
    // pair table (FileModified twice: after an upload and after a rename).
    static QStringList pushIds();

    // The parameters each request sends, in order.
    static QList<EventData> listFilesParams(const QString& srcObjGuid, const OptionalFileListFilterParameters& filter);
    static QList<EventData> downloadParams(const QString& guid, const OptionalDownloadParameters& options);
    // fileName empty: the part of localPath after its last "/".
    static QList<EventData> uploadParams(const QString& parentGuid, const QString& context, const QString& localPath,
                                         const QString& overwriteFileGuid, const QString& fileName);

public Q_SLOTS:
    // The files of srcObjGuid and of everything below it. Answer: sigFileList.
    void listFiles(const QString& srcObjGuid, const AppServer::FileClient::OptionalFileListFilterParameters& filter);
    // requestGuid, when given, receives the id of the download stream. Answer: the stream, then
    // sigFileDownloaded.
    void downloadFile(const QString& guid, const AppServer::FileClient::OptionalDownloadParameters& options,
                      QString* requestGuid = nullptr);
    // Answer: sigGetFileProperties. Returns the request guid.
    QString getFileProperties(const QStringList& guids, const QStringList& properties);
    // values: the name and new value of each property (only "name" is writable). Answer:
    // sigSetFileProperties. Returns the request guid.
    QString setFileProperties(const QString& guid, const QList<AppServer::EventData>& values);
    // A new file below parentGuid in context, or, with overwriteFileGuid, new content for that
    // file. False, and nothing sent, when localPath cannot be read. requestGuid, when given,
    // receives the id of the upload stream. Answer: sigFileUploadStarting, then the stream's
    // signals up to sigFileUploaded or sigFileUploadIncomplete.
    bool uploadFile(const QString& parentGuid, const QString& context, const QString& localPath,
                    const QString& overwriteFileGuid = QString(), QString* requestGuid = nullptr,
                    const QString& fileName = QString());
    // Answer: sigFileDeleted.
    void deleteFile(const QString& guid);
    // streamId: the request guid of the upload or download. Answer: sigStreamAborted.
    void abortStream(const QString& streamId);
    // Answer: sigReadStorageInfo.
    void readStorageInfo();

Q_SIGNALS:
    void sigFileList(QJsonArray objects);
    // success: the answer named a file; guid: that file.
    void sigFileDownloaded(bool success, QString guid);
    void sigGetFileProperties(QJsonArray objects);
    void sigSetFileProperties(QString guid);
    void sigFileUploadStarting();
    // The stream object exists and has not sent yet; valid during the emission only.
    void uploadStarting(AppServer::ClientStreamSender* sender);
    void senderXferTotal(quint64 bytes);
    void senderXferDone(quint64 bytes);
    void sigFileUploaded();
    void sigFileUploadIncomplete();
    void sigFileDeleted(bool success, QString guid);
    void sigStreamAborted(QString streamId);
    // "totalBytes", "usedBytes", "maxFileSize"; -1 for no limit.
    void sigReadStorageInfo(QJsonObject storageInfo);
    // user: the uploading or deleting user. A rename's "FileModified" carries only the guid.
    void sigPushFileCreated(QString guid, QString parentGuid, QString context, QString user);
    void sigPushFileDeleted(QString guid, QString parentGuid, QString context, QString user);
    void sigPushFileModified(QString guid, QString parentGuid, QString context, QString user);
    void sigPushStreamAborted(QString streamId);
    void sigPushFileStorageChanged(QJsonObject storageInfo);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;

private Q_SLOTS:
    void onSenderXferTotalChanged();
    void onSenderXferDoneChanged();

private:
    // The module's thread: streams the remembered file, or says it cannot.
    void startUpload();

    // The upload the module carries: written by uploadFile in the caller's thread, read when
    // the answer arrives in the module's thread.
    QMutex m_uploadMutex;
    QString m_uploadPath;
    QString m_uploadRequestGuid;
};

} // namespace AppServer

Q_DECLARE_METATYPE(AppServer::FileClient::OptionalFileListFilterParameters)
Q_DECLARE_METATYPE(AppServer::FileClient::OptionalDownloadParameters)
