#pragma once

#include "connection/clientmodule.h"
#include "framework/filesemantics.h"
#include "framework/imageptr.h"
#include "session/sessionobject.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <atomic>

class QFile;
class SharedImageData;

namespace AppServer {
class ClientStreamSender;
class FileClient;
}

// The client's handle on one stored file: its metadata, a download of its bytes into memory or
// into a local file, an upload of a local file as a new stored file or as new contents, rename,
// delete, refresh, the progress of the running transfer, the FNV-1a 64 hash of the bytes
// transferred and a preview picture. File lists show one per row; the transfer queue makes one
// per job.
//
// Byte transfers run on the session's secondary connection, everything else on the main one.
// Each request module lives for one request; the object is busy while one lives (and, for the
// queue's uploads and deletions, until the server confirmed them).
//
// An abort of the file's own stream ("FileStreamAborted" naming its request id) ends its
// transfer; aborts of other streams, of this or other sessions, leave it alone. The object
// listens for them only while its own transfer runs.
//
// GUI thread only.
class OrvoFile : public SessionObject
{
    Q_OBJECT
    /// Guid of the stored file; empty for a file not on the server yet. Setting a new one
    /// clears the metadata (unless a transfer runs).
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    /// Bytes of the last download into memory.
    Q_PROPERTY(QByteArray data READ data NOTIFY dataChanged)
    /// Bytes expected and done in the running transfer.
    Q_PROPERTY(qlonglong xferTotal READ xferTotal NOTIFY xferTotalChanged)
    Q_PROPERTY(qlonglong xferDone READ xferDone NOTIFY xferDoneChanged)
    /// Progress from 0 to 1000; 0 while nothing is expected.
    Q_PROPERTY(double xferPromilleDone READ xferPromilleDone NOTIFY xferPromilleDoneChanged)
    /// Name with extension.
    Q_PROPERTY(QString fileName READ fileName NOTIFY fileNameChanged)
    Q_PROPERTY(qlonglong fileSize READ fileSize NOTIFY fileSizeChanged)
    /// The size in German: "512 Bytes", "2 kB", "1,5 MB".
    Q_PROPERTY(QString fileSizeAsString READ fileSizeAsString NOTIFY fileSizeChanged)
    Q_PROPERTY(QString fileExtension READ fileExtension NOTIFY fileExtensionChanged)
    /// Local path or file URL text a download to disk writes to.
    Q_PROPERTY(QString targetFilePath READ targetFilePath WRITE setTargetFilePath NOTIFY targetFilePathChanged)
    /// Local file to upload; its name becomes the file name, an image also the preview.
    Q_PROPERTY(QString localSourcePath READ localSourcePath WRITE setLocalSourcePath NOTIFY localSourcePathChanged)
    /// Identifies the row in lists: the guid, or the local source path before the upload.
    Q_PROPERTY(QString clientId READ clientId NOTIFY clientIdChanged)
    Q_PROPERTY(FileSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged)
    /// Last change on the server, in local time.
    Q_PROPERTY(QDateTime lastModifiedTime READ lastModifiedTime WRITE setLastModifiedTime NOTIFY
                   lastModifiedTimeChanged)
    /// Icon name of the file's type.
    Q_PROPERTY(QString mimeIcon READ mimeIcon NOTIFY mimeIconChanged)
    /// Free grouping text of the owning list.
    Q_PROPERTY(QString section READ section NOTIFY sectionChanged)
    /// The owning list's last save could not store this file's change (its upload or deletion
    /// failed or was refused); the row's status tells which.
    Q_PROPERTY(bool transferFailed READ transferFailed NOTIFY transferFailedChanged)
    /// The owning list's last save did not store this file's change because the user aborted
    /// its transfer; the row's status tells which.
    Q_PROPERTY(bool transferAborted READ transferAborted NOTIFY transferAbortedChanged)
    /// The server's preview picture, else the local source's picture, else none.
    Q_PROPERTY(ImagePtr previewImage READ previewImage NOTIFY previewImageChanged)
    Q_PROPERTY(bool hasPreviewImage READ hasPreviewImage NOTIFY previewImageChanged)
    /// The object itself, for list delegates.
    Q_PROPERTY(OrvoFile* object READ object CONSTANT)

public:
    enum DownloadMode
    {
        DownloadToMemory = 0,
        DownloadToDiskFile = 1
    };
    Q_ENUM(DownloadMode)

    // FNV-1a 64 offset basis: the hash of no bytes.
    static constexpr quint64 HashSeed = 0xcbf29ce484222325ULL;
    static constexpr quint64 HashPrime = 0x100000001b3ULL;
    // Largest announced size a download into memory allocates up front.
    static constexpr qint64 MaxReservedBytes = 256LL * 1024 * 1024;

    explicit OrvoFile(QObject* parent = nullptr);
    ~OrvoFile() override;

    // Folds bytes into an FNV-1a 64 hash.
    static quint64 fnv1a64(const QByteArray& bytes, quint64 hash = HashSeed);
    // The part of the cleaned path after its last '/'; empty for an empty path or a bare name.
    static QString fileNameFromPath(const QString& path);

    QString guid() const { return m_guid; }
    QByteArray data() const { return m_data; }
    qlonglong xferTotal() const { return m_xferTotal; }
    qlonglong xferDone() const { return m_xferDone; }
    double xferPromilleDone() const;
    QString fileName() const { return m_fileName; }
    qlonglong fileSize() const { return m_fileSize; }
    QString fileSizeAsString() const;
    QString fileExtension() const { return m_fileExtension; }
    QString targetFilePath() const { return m_targetFilePath; }
    QString localSourcePath() const { return m_localSourcePath; }
    QString clientId() const;
    FileSemantics::Status status() const { return m_status; }
    QDateTime lastModifiedTime() const { return m_lastModifiedTime; }
    QString mimeIcon() const;
    QString section() const { return m_section; }
    bool transferFailed() const { return m_transferFailed; }
    bool transferAborted() const { return m_transferAborted; }
    ImagePtr previewImage() const;
    bool hasPreviewImage() const;
    OrvoFile* object() { return this; }
    // FNV-1a 64 of the bytes of the last transfer; HashSeed before any.
    quint64 hashValue() const { return m_hashValue; }
    // Request id of the last download or upload: the name of its stream on the server.
    QString streamRequestId() const { return m_streamRequestId; }
    // A download to disk whose target could not be opened or written: its bytes went nowhere.
    bool diskWriteFailed() const { return m_diskWriteFailed; }

    void setGuid(const QString& guid);
    void setName(const QString& name);
    void setExtension(const QString& extension);
    void setFileSize(qlonglong size);
    void setSize(qlonglong size) { setFileSize(size); }
    void setSection(const QString& section);
    void setTransferFailed(bool failed);
    void setTransferAborted(bool aborted);
    void setStatus(FileSemantics::Status status);
    void setLastModifiedTime(const QDateTime& time);
    void setTargetFilePath(const QString& path);
    // Reads the file as a picture on the pool; a readable one becomes the local preview.
    void setLocalSourcePath(const QString& path);
    void setXferTotal(qlonglong total);
    void setXferDone(qlonglong done);
    // Empties the metadata and the progress; only while no transfer runs.
    void clear();
    // Forgets the bytes and the hash of the last transfer and resets the progress.
    void cleanupStreamHdr();
    // Takes the server's preview record of the preview file guid from the image cache. Returns
    // whether the record changed.
    bool loadPreviewImage(const QString& guid);

public Q_SLOTS:
    // False, and nothing emitted, without guid, session or a secondary connection.
    bool download(OrvoFile::DownloadMode mode);
    // A new stored file below parentGuid in context (guid empty), or new contents of guid.
    // deleteOnFinish 1: the object deletes itself once the upload's module ended.
    bool upload(const QString& parentGuid, const QString& context, const QString& filePath, int deleteOnFinish = 0);
    bool deleteFile();
    // The new name shows once the server answered and the properties were read again.
    bool rename(const QString& newName);
    void refresh();
    // Asks the server to abort this object's running stream.
    void abortStream();

Q_SIGNALS:
    void guidChanged();
    void dataChanged();
    void xferTotalChanged();
    void xferDoneChanged();
    void xferPromilleDoneChanged();
    void xferStarted();
    void xferStopped();
    void fileSizeChanged();
    void fileNameChanged();
    void fileExtensionChanged();
    void busyObjectChanged();
    void targetFilePathChanged();
    void localSourcePathChanged();
    void clientIdChanged();
    void statusChanged();
    void lastModifiedTimeChanged();
    void mimeIconChanged();
    void sectionChanged();
    void transferFailedChanged();
    void transferAbortedChanged();
    void hashValueChanged();
    void deleteFileDone();
    void refreshFileDone();
    void uploadFilePassed();
    void uploadFileFailed();
    void downloadFilePassed();
    void downloadFileFailed();
    void previewImageChanged();

protected Q_SLOTS:
    void onSessionChanged() override;
    void onStreamHdrMemory(const AppServer::OrvoStreamData& stream);
    void onStreamDataMemory(const AppServer::OrvoStreamData& stream, const QByteArray& chunk);
    void onStreamDoneMemory(const AppServer::OrvoStreamData& stream);
    void onStreamHdrDiskFile(const AppServer::OrvoStreamData& stream);
    void onStreamDataDiskFile(const AppServer::OrvoStreamData& stream, const QByteArray& chunk);
    void onStreamDoneDiskFile(const AppServer::OrvoStreamData& stream);
    void onGetFileProperties(const QJsonArray& objects);
    void onSenderXferTotal(qlonglong total);
    void onSenderXferDone(qlonglong done);
    // Called blocking from the connection's thread before the sender's first chunk.
    void onUploadStarting(AppServer::ClientStreamSender* client);

private:
    // The hash of an upload's sent bytes, handed over from the connection's thread.
    struct SentHash
    {
        std::atomic<bool> complete{false};
        std::atomic<quint64> value{0};
    };
    // The hash of a download's received bytes, folded in the connection's thread.
    struct StreamHash
    {
        std::atomic<quint64> value{HashSeed};
    };

    AppServer::FileClient* createModule(int clientType);
    // A module this object stays busy for while it lives; null without a connection.
    AppServer::FileClient* createBusyModule(int clientType);
    // Listens for the abort of this object's own stream while module lives.
    void listenForAbortDuring(AppServer::FileClient* module);
    void onOwnStreamAborted(const QString& streamId);
    void streamHeader(const AppServer::OrvoStreamData& stream);
    // The download's hash, once its stream has ended.
    void takeStreamHash();
    void setLocalPreview(const QSharedPointer<QImage>& image);

    QByteArray m_data;
    QFile* m_diskFile = nullptr;
    QString m_guid;
    QString m_fileName;
    QString m_fileExtension;
    QString m_localSourcePath;
    QString m_targetFilePath;
    QString m_section;
    QString m_streamRequestId;
    qlonglong m_xferTotal = 0;
    qlonglong m_xferDone = 0;
    qlonglong m_fileSize = 0;
    FileSemantics::Status m_status = FileSemantics::StatusAttached;
    QDateTime m_lastModifiedTime;
    QPointer<AppServer::FileClient> m_pushClient;
    // Transfers whose modules still live; the push client goes with the last.
    int m_listeningTransfers = 0;
    quint64 m_hashValue = HashSeed;
    QSharedPointer<SentHash> m_sentHash;
    QSharedPointer<StreamHash> m_streamHash;
    bool m_diskWriteFailed = false;
    bool m_transferFailed = false;
    bool m_transferAborted = false;
    // Tells a finished preview read from a later one.
    quint64 m_previewGeneration = 0;
    QSharedPointer<SharedImageData> m_previewRecord;
    QSharedPointer<QImage> m_localPreview;
};
