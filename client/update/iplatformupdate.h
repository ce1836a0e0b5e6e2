#pragma once

#include "updateservice.h"

#include <QObject>
#include <QStringList>

// Downloads and installs the package of a version answer for this platform. Ends each update
// with one of updateSucceeded(), updateFailed() or networkError(); updateStarted() comes when
// the download starts.
class IPlatformUpdate : public QObject
{
    Q_OBJECT

public:
    explicit IPlatformUpdate(QObject* parent);

    virtual void update(int localVersion, const UpdateService::VersionInfo& info) = 0;
    // Called when the program closes; the default does nothing.
    virtual void finish();
    // The arguments the program was started with (without the program path), for starting the
    // new version; the default ignores them.
    virtual void setRunArguments(const QStringList& arguments);
    // True once an installed update waits for this process to end and starts the new version
    // itself; a restart must then start nothing.
    virtual bool awaitsProgramEnd() const;

Q_SIGNALS:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void networkError();
    void updateSucceeded();
    void updateFailed();
    void updateStarted();
};
