#pragma once

#include <QObject>
#include <QString>

// Developer switches consulted by the session, the cloud account client, the update service
// and program start-up. In this program every switch is off: consumers take their normal road
// on false, 0 or a null text. One object per process (instance()), created on first use.
class DevOptions : public QObject
{
    Q_OBJECT

public:
    static DevOptions* instance();

    Q_INVOKABLE bool useLocalCloudProxy() const { return false; }
    Q_INVOKABLE bool useLocalUpdater() const { return false; }
    Q_INVOKABLE bool alwaysTriggerUpdate() const { return false; }
    Q_INVOKABLE bool alwaysFailUpdate() const { return false; }
    Q_INVOKABLE bool alwaysPassUpdate() const { return false; }
    Q_INVOKABLE int overrideServicePort() const { return 0; }
    Q_INVOKABLE QString overrideCloudAccountId() const { return QString(); }
    Q_INVOKABLE bool disableDpiScaling() const { return false; }

private:
    DevOptions() = default;
    Q_DISABLE_COPY(DevOptions)
};
