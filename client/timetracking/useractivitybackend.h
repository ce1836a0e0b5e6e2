#pragma once

#include "timetracking/recentactivitybackend.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>

class DateRangeSelectorHelper;
class OrvoSession;
class TimelineBackend;

namespace AppServer {
class TaskClient;
class TimeEffortClient;
}

// What one person worked on in a chosen period, for the activity page: the person's efforts on
// tasks, loaded for the page's period selection (see DateRangeSelectorHelper), kept as activity
// records (latest end first), and handed on request to a timeline (one row) and to the
// recent-activity list.
//
// Only the latest load shows: the answer of a load that a later one superseded is dropped. After
// a first load the backend loads again by itself, with the same selection, when the person
// changes an effort anywhere, or when anyone changes one of the tasks the records name; other
// people's effort changes leave it alone. Answers that arrive after the backend or its session
// went change nothing. GUI thread only.
class UserActivityBackend : public QObject
{
    Q_OBJECT
    /// The client session; null when it is gone.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged)
    /// The person shown; a change loads nothing by itself.
    Q_PROPERTY(QString userGuid READ userGuid WRITE setUserGuid NOTIFY userGuidChanged)

public:
    explicit UserActivityBackend(QObject* parent = nullptr);
    ~UserActivityBackend() override;

    OrvoSession* session() const { return m_session; }
    void setSession(OrvoSession* session);
    QString userGuid() const { return m_userGuid; }
    void setUserGuid(const QString& guid);
    // The records of the last answer, latest end first.
    const QVector<RecentActivityBackend::ActivityItem>& items() const { return m_items; }

    // One row of the person's efforts as bars, the loaded range with a day's margin as the
    // overview, and the viewport kept where it lies in it (today when it shows the present).
    Q_INVOKABLE void populateTimeline(TimelineBackend* target);
    // Makes the list equal to the records.
    Q_INVOKABLE void populateRecentActivity(RecentActivityBackend* target);
    // The task the effort was booked on; empty for an effort the records lack.
    Q_INVOKABLE QString contextObjectGuidFromEffortGuid(const QString& effortGuid) const;

public Q_SLOTS:
    // Keeps the selection for the reloads and asks for the person's efforts in its period,
    // filtered by its "filterText" and "filterTags".
    void load(const QJsonObject& settings);

Q_SIGNALS:
    void sessionChanged();
    void userGuidChanged();
    // After each rebuild of the records.
    void loaded();

protected Q_SLOTS:
    // Rebuilds the records from an answer; efforts not booked on a task are left out, and a
    // running effort ends at the moment the answer is handled.
    void onEffortList(const QJsonArray& effortObjects, const QDateTime& clampBegin, const QDateTime& clampEnd);

private:
    void subscribePushEvents();
    void releasePushClients();
    void reloadForUser(const QString& requestUserGuid);
    void reloadForTask(const QString& taskGuid);

    QPointer<OrvoSession> m_session;
    QString m_userGuid;
    DateRangeSelectorHelper* m_selector;
    QVector<RecentActivityBackend::ActivityItem> m_items;
    QJsonObject m_settings;
    QSet<QString> m_contexts;
    QHash<QString, QString> m_effortToContext;
    QPointer<AppServer::TimeEffortClient> m_effortPushClient;
    QPointer<AppServer::TaskClient> m_taskPushClient;
};
