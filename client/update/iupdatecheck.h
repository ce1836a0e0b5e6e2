#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUrl>

// Asks an update server for the newest version: one check per call, the answer object as
// versionInfo(), a failure as updateServerNotReachable() (possibly more than once per check).
class IUpdateCheck : public QObject
{
    Q_OBJECT

public:
    explicit IUpdateCheck(QObject* parent);

    virtual void checkForUpdates(const QUrl& serverUrl, const QString& accountName) = 0;

Q_SIGNALS:
    void versionInfo(const QJsonObject& answer);
    void updateServerNotReachable();
};
