#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

// Downloads one package per call: its bytes in order as receivedBytes(), then exactly one of
// finished() (all bytes delivered) or networkError().
class IUpdateXfer : public QObject
{
    Q_OBJECT

public:
    explicit IUpdateXfer(QObject* parent);

    virtual void download(const QUrl& url) = 0;
    // Stops a running download without a further signal.
    virtual void abort() = 0;

Q_SIGNALS:
    void receivedBytes(const QByteArray& data);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void networkError();
    void finished();
};
