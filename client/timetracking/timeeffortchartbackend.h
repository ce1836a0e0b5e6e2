#pragma once

#include "timetracking/timeeffortchartbackenddata.h"

#include <QJsonArray>
#include <QMultiMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

class OrvoSession;
class TimeEffortBackend;

// The stacked area chart of a task's or project's statistics: who booked how much time on its
// tasks. It takes the efforts of a TimeEffortBackend, asks the server for the names of the users
// who booked them, and publishes one series per user in data, which it also registers on the
// session's WebChannel under its object name (a braced UUID made at construction) for the chart
// page. Bucketing on a time axis is the chart's business.
//
// Each update is numbered; only the answer of the latest one publishes, and an answer that comes
// after its effort backend went is dropped. GUI thread only.
class TimeEffortChartBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    Q_PROPERTY(TimeEffortBackend* effortBackend READ effortBackend WRITE setEffortBackend NOTIFY
                   effortBackendChanged FINAL)
    /// The user of each series, in series order (the avatars beside the chart).
    Q_PROPERTY(QStringList userGuids READ userGuids NOTIFY userGuidsChanged FINAL)
    Q_PROPERTY(TimeEffortChartBackendData* data READ data CONSTANT FINAL)

public:
    explicit TimeEffortChartBackend(QObject* parent = nullptr);
    ~TimeEffortChartBackend() override;

    OrvoSession* session() const;
    // Registers data on the session's WebChannel, now or once it starts.
    void setSession(OrvoSession* session);
    TimeEffortBackend* effortBackend() const;
    // Every list the effort backend loads updates the chart.
    void setEffortBackend(TimeEffortBackend* backend);
    QStringList userGuids() const { return m_userGuids; }
    TimeEffortChartBackendData* data() { return &m_data; }

Q_SIGNALS:
    void sessionChanged();
    void effortBackendChanged();
    void userGuidsChanged();

private Q_SLOTS:
    void update();
    // Bursts of triggers (a new effort backend and its first list) end in one request.
    void scheduleUpdate();
    void registerWithWebChannel();
    void unregisterFromWebChannel();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void publish(const QMultiMap<QString, QString>& effortsByCreator, const TimeEffortBackend& efforts,
                 const QJsonArray& users);

    QPointer<OrvoSession> m_session;
    QPointer<TimeEffortBackend> m_effortBackend;
    int m_timerId = 0;
    quint64 m_update = 0;
    TimeEffortChartBackendData m_data;
    QStringList m_userGuids;
};
