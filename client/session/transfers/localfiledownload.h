#pragma once

#include "localfileentityhandle.h"
#include "localfileindexentry.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class AsyncResult;
class LocalFileStorage;
class OrvoFile;

// One download of a stored file's current server version into its working copy: the file's
// metadata and its parent's type from the server, the bytes through the session's transfer queue
// into "<copy>.incomplete", an existing older copy set aside under its legacy name, the new copy
// put in place and the entry updated. The parent guid must have the braced-guid shape and the
// copy's folder must resolve to a direct child of the storage's root ("bad_path" otherwise).
//
// Lives as a child of its result, so it goes when the result has been delivered. GUI thread.
class LocalFileDownload : public QObject
{
    Q_OBJECT

public:
    // Starts at once; result (parent: the storage) keeps the storage busy and ends in success
    // when the new version is in place, else with the error text of the step that failed.
    LocalFileDownload(LocalFileStorage* storage, const LocalFileIndexEntry& entry, OrvoFile* file,
                      AsyncResult* result);

private:
    void requestFileProperties();
    void onFileProperties();
    void requestParentType();
    void onParentType();
    bool preparePaths();
    void startTransfer();
    void onTransferred();
    void setOldCopyAside(const QString& userName);
    void renameIntoPlace();
    void onTransferResult();
    void fail(const QString& error);

    LocalFileStorage* m_storage;
    LocalFileIndexEntry m_entry;
    QPointer<OrvoFile> m_file;
    AsyncResult* m_result;
    // The transfer's outcome, up to the copy in place.
    AsyncResult* m_transfer = nullptr;
    LocalFileEntityHandle m_previousWriter;
    QJsonObject m_answer;
    quint64 m_hashBefore = 0;
    QString m_parentDir;
    QString m_finalPath;
    QString m_tempPath;
};
