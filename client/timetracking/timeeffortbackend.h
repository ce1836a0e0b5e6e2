#pragma once

#include "session/sessionobject.h"
#include "timetracking/timeeffortblockingerror.h"
#include "timetracking/timeeffortlist.h"
#include "timetracking/timeeffortobject.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QMultiMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <QWeakPointer>

#include <functional>

class AsyncResult;

namespace AppServer {
class TimeEffortClient;
}

// The time efforts of one thing, as the task and project editors, the active-task rows and
// their tag chips, the window's shell and the activity lists show them. The keys choose the
// list: the efforts of the source object (a task or project, with what lies below it), or of a
// tag (then indexed by the object they were booked on), optionally of one creator; or, keyed by
// the creator alone, one person's efforts wherever they were booked. The backend never changes
// a record itself: every operation asks the server, and the server's push about the change
// makes the backend list again. A push concerns the list when it names the source object (or
// what the owner's changeFilter accepts); a list keyed by the creator alone follows every
// change that person made, so the shell's clock never goes stale.
//
// Each operation returns an AsyncResult that succeeds only on the server's confirmation; a
// refusal sets the answer's response code as its error, a time-out ResponseText::Timeout, so a
// view can word either. A create or move refused because other efforts are in the way also
// fills blockingError, the report the overlap dialog shows.
//
// The logged-in user's running effort among the records is the active one; while there is one,
// each one-second tick of the ClockTick that all clocks share advances the server's clock of the
// last list by a second and recomputes the sums, so the clock texts count up without asking the
// server (the first tick after a list may come early, by less than a second). A running effort
// that another client stops counts on until the next list.
//
// Owners call clear() before they set new keys and load() after; the setters load nothing. A
// login of the session clears the backend (keys included), subscribes to the pushes again and
// loads.
//
// A list answer is turned into records on the thread pool (TimeEffortList), since at thousands
// of efforts that takes longer than a frame; the GUI thread then takes the finished list over in
// one short step, and only then do the signals of the list (loaded() last) follow and load()'s
// result finish. Lists are applied in the order of their requests: one whose records are ready
// after those of a newer request is dropped, and so is every list requested before a clear().
// GUI thread only.
class TimeEffortBackend : public SessionObject
{
    Q_OBJECT
    /// Whether the logged-in user tracks time in this list now.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
    /// The task or project of the active effort; empty when there is none.
    Q_PROPERTY(QString activeContextGuid READ activeContextGuid NOTIFY activeChanged FINAL)
    /// The entity type of the active context (EntitySemantics::EntityType: task 7, project 8);
    /// 0 when there is none.
    Q_PROPERTY(int activeContextType READ activeContextType NOTIFY activeChanged FINAL)
    /// The active effort; kept by clear() until the next list.
    Q_PROPERTY(QString activeEffortGuid READ activeEffortGuid NOTIFY activeChanged FINAL)
    /// The creators of all running efforts in the list, each once.
    Q_PROPERTY(QStringList activeCreators READ activeCreators NOTIFY activeCreatorsChanged FINAL)
    /// The all-time sum as clock texts: hours, minutes within the hour, seconds within the
    /// minute, each at least two digits ("07", "123").
    Q_PROPERTY(QString hours READ hours NOTIFY durationChanged FINAL)
    Q_PROPERTY(QString minutes READ minutes NOTIFY durationChanged FINAL)
    Q_PROPERTY(QString seconds READ seconds NOTIFY durationChanged FINAL)
    /// The sum of the current local day as clock texts: the running clock of the views.
    Q_PROPERTY(QString hoursToday READ hoursToday NOTIFY durationChanged FINAL)
    Q_PROPERTY(QString minutesToday READ minutesToday NOTIFY durationChanged FINAL)
    Q_PROPERTY(QString secondsToday READ secondsToday NOTIFY durationChanged FINAL)
    /// Seconds of the efforts that fall on the current local day.
    Q_PROPERTY(qint64 durationToday READ durationToday NOTIFY durationChanged FINAL)
    /// Seconds of all loaded efforts.
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged FINAL)
    /// Seconds of the effort that ended last (or runs), against the local clock; 0 without one.
    Q_PROPERTY(qint64 durationLatest READ durationLatest NOTIFY durationChanged FINAL)
    /// Why the last create or move was refused: the efforts in its way; null before the first.
    Q_PROPERTY(TimeEffortBlockingError* blockingError READ blockingError NOTIFY blockingErrorChanged FINAL)
    /// The object whose efforts are listed and which toggle() tracks.
    Q_PROPERTY(QString sourceObjectGuid READ sourceObjectGuid WRITE setSourceObjectGuid
                   NOTIFY sourceObjectGuidChanged FINAL)
    /// Only efforts this person created; with no other key, that person's efforts wherever they
    /// were booked (the shell's running effort). A login empties it like every key.
    Q_PROPERTY(QString userGuid READ userGuid WRITE setUserGuid FINAL)

public:
    explicit TimeEffortBackend(QObject* parent = nullptr);
    ~TimeEffortBackend() override;

    bool active() const { return !m_activeContextGuid.isEmpty(); }
    // Whether the clock texts follow the shared tick (while the user's effort runs in the list).
    bool isTicking() const { return m_ticking; }
    QString activeContextGuid() const { return m_activeContextGuid; }
    int activeContextType() const;
    QString activeEffortGuid() const { return m_activeEffortGuid; }
    QStringList activeCreators() const { return m_activeCreators; }
    QString hours() const;
    QString minutes() const;
    QString seconds() const;
    QString hoursToday() const;
    QString minutesToday() const;
    QString secondsToday() const;
    qint64 duration() const { return m_duration; }
    qint64 durationToday() const { return m_durationToday; }
    qint64 durationLatest() const;
    // Hours of the all-time sum, rounded to two decimals; 0 for a sum of 0 or less.
    double roundedHours() const;
    static double roundSecondsToHours(qint64 seconds, qint64 step);
    TimeEffortBlockingError* blockingError() const { return m_blockingError; }

    QString sourceObjectGuid() const { return m_sourceObjectGuid; }
    QString tagGuid() const { return m_tagGuid; }
    QString userGuid() const { return m_userGuid; }
    QString indexGuid() const { return m_indexGuid; }
    // Only the first signals, and none of them loads.
    void setSourceObjectGuid(const QString& guid);
    // When set, the list holds the efforts of this tag instead of the source object's, and
    // toggle() tracks under it.
    void setTagGuid(const QString& guid);
    // Only efforts this user created.
    void setUserGuid(const QString& guid);
    // Only efforts booked on this object (the task a tag's efforts belong to).
    void setIndexGuid(const QString& guid);

    // Empties the records, the sums, the active context and all four keys and stops the tick;
    // signals nothing. The active effort guid, the creators and both multi-maps stay until the
    // next list.
    void clear();
    // The loaded record; null for a guid no record of the last list has.
    TimeEffortPtr timeEffortFromGuid(const QString& guid) const;
    // Whether a push about srcObjGuid concerns this list: the source object itself, or what the
    // owner's changeFilter accepts.
    bool effortChangeAffectsMe(const QString& srcObjGuid) const;
    // Whether a list keyed by its creator alone (one person's efforts) would take a change that
    // requestUserGuid made as its own.
    bool followsUser(const QString& requestUserGuid) const;

    // Seconds of the loaded efforts booked on contextGuid, running ones against the local clock.
    Q_INVOKABLE int effortSecondsSumByContext(const QString& contextGuid) const;
    // Starts or stops the logged-in user's effort on the source object, under the tag named
    // tagName when given, else under the backend's tag (none when that is empty). The list
    // follows with the server's push, not with the answer. The result succeeds when the server
    // confirmed the toggle; it fails on a refusal, a time-out, a lost connection, a tag name no
    // tag has, or without session.
    Q_INVOKABLE AsyncResult* toggle(const QString& comment, const QString& tagName);
    Q_INVOKABLE AsyncResult* toggle(const QString& comment);
    Q_INVOKABLE AsyncResult* toggle();
    // Lists the efforts again. The result succeeds once the list (or a newer one) is shown; it
    // fails without session, without any key, on a refusal, a time-out or a lost connection,
    // leaving the records as they were, and when a clear() came before the list was shown.
    Q_INVOKABLE AsyncResult* load();
    // Joins two efforts of the source object (of one object, in a person's list) into one.
    Q_INVOKABLE AsyncResult* mergeEfforts(const QString& leftGuid, const QString& rightGuid);
    Q_INVOKABLE AsyncResult* deleteEffort(const QString& effortGuid);
    // Records a finished effort of userGuid on the source object, then gives it the tag named
    // tagName and the description, each when not empty. The result succeeds once every request
    // was confirmed; a refused follow-up fails it though the effort exists.
    Q_INVOKABLE AsyncResult* createEffort(const QDateTime& begin, const QDateTime& end, const QString& userGuid,
                                          const QString& tagName, const QString& description);
    Q_INVOKABLE AsyncResult* createEffort(const QDateTime& begin, const QDateTime& end, const QString& userGuid,
                                          const QString& tagName);
    Q_INVOKABLE AsyncResult* createEffort(const QDateTime& begin, const QDateTime& end, const QString& userGuid);
    // New bounds for an effort; a null end leaves a running effort running.
    Q_INVOKABLE AsyncResult* moveEffort(const QString& effortGuid, const QDateTime& begin, const QDateTime& end);
    Q_INVOKABLE AsyncResult* setEffortDescription(const QString& effortGuid, const QString& description);
    // An empty tag name takes the tag off.
    Q_INVOKABLE AsyncResult* setEffortTag(const QString& effortGuid, const QString& tagName);
    // The editors' input checks: a begin may not lie in the future, and an end is capped at now.
    Q_INVOKABLE bool isDateTimeAfterNow(const QDateTime& dateTime) const;
    Q_INVOKABLE QDateTime limitDateTimeToNow(const QDateTime& dateTime) const;
    // The object the effort was booked on; empty for a guid no record has.
    Q_INVOKABLE QString contextObjectGuidFromEffortGuid(const QString& effortGuid) const;
    // The records of the last list for views, in the list's order: one map each with "guid",
    // "begin" and "end" (local; end invalid while running), "running", "annotation", "tag",
    // "contextGuid" and "creatorGuid". Views read it again on loaded().
    Q_INVOKABLE QVariantList effortList() const;

    // The records of the last list, latest end first (a running one ends now).
    QVector<TimeEffortPtr> efforts;
    // Creator guid to effort guids, and context guid to effort guids, of the last list.
    QMultiMap<QString, QString> effortGuidsByCreator;
    QMultiMap<QString, QString> effortGuidsByContext;
    // Widens what counts as a change of this list (see effortChangeAffectsMe); empty by default.
    std::function<bool(const QString&)> changeFilter;

Q_SIGNALS:
    // A list changed the active context or effort.
    void activeChanged();
    // At the end of every list.
    void loaded();
    // The toggle request ended, answered or not.
    void toggled();
    // Once each, after the list that a push of that change caused.
    void merged();
    void effortDeleted();
    void effortCreated(const QString& effortGuid);
    void effortMoved();
    void effortModified();
    void effortTagSet();
    // blockingError was made (once).
    void blockingErrorChanged();
    // A refused create or move refilled blockingError.
    void blockingEffortsUpdated();
    void activeCreatorsChanged();
    // At the end of every list and on every tick.
    void durationChanged();
    void sourceObjectGuidChanged();

protected Q_SLOTS:
    void subscribePushEvents();
    void onTimeEffortList(const QJsonArray& effortObjects, const QDateTime& serverTimeUtc);
    void onTimeEffortToggled(const QString& guid, const QString& srcObjGuid, const QString& requestUserGuid);
    void onTimeEffortMerged(const QString& srcObjGuid, const QString& requestUserGuid);
    void onTimeEffortDeleted(const QString& effortGuid, const QString& srcObjGuid, const QString& requestUserGuid);
    void onTimeEffortCreated(const QString& effortGuid, const QString& srcObjGuid, const QString& requestUserGuid);
    void onTimeEffortMoved(const QString& srcObjGuid, const QString& requestUserGuid);
    void onTimeEffortModified(const QString& srcObjGuid, const QString& requestUserGuid);
    void onTimeEffortTagSet(const QString& srcObjGuid, const QString& requestUserGuid);
    void onErrorBlockingEfforts(const QJsonArray& blockingEfforts);

protected:
    void onSessionChanged() override;
    // The GUI thread's part of a list: takes list's contents over (list is left holding the
    // ones they replace) and signals what changed, loaded() last.
    void applyList(TimeEffortList& list);

private:

    // A request module that keeps the backend busy while it lives; null without session or
    // connection.
    AppServer::TimeEffortClient* requestClient();
    void sendToggle(const QString& comment, const QString& tagGuid, AsyncResult* result);
    // A request module for result, whose refusal or time-out fails it; null (with result
    // finished) without session or connection.
    AppServer::TimeEffortClient* operationClient(AsyncResult* result);
    // The description and tag of a new effort, confirmed into result.
    void describeCreated(const QString& effortGuid, const QString& tagName, const QString& description,
                         AsyncResult* result);
    // A refusal that names the efforts in the way fills the report and fails result.
    void reportBlocking(AppServer::TimeEffortClient* client, AsyncResult* result);
    // The object a merge or delete names in its push: the source object, or for one person's
    // list (no source object) the object the effort was booked on, so that the views of that
    // object hear of the change.
    QString sourceOfEffort(const QString& effortGuid) const;
    bool pushConcernsMe(const QString& srcObjGuid, const QString& requestUserGuid) const;
    // Reloads when the change concerns the list, and emits notice once after that list.
    void reloadThenNotify(const QString& srcObjGuid, const QString& requestUserGuid,
                          const std::function<void()>& notice);
    void onLoggedIn();
    // Follows the shared tick (true) or stops following it.
    void followClockTick(bool follow);
    void onTick();
    // Makes the records of an answer on the thread pool and applies them unless a newer list or
    // a clear() came first; result, when given, succeeds once the list or a newer one is shown.
    void rebuild(const QJsonArray& effortObjects, const QDateTime& serverTimeUtc, quint64 serial,
                 const QPointer<AsyncResult>& result);
    void onListBuilt(const QSharedPointer<TimeEffortList>& list, quint64 serial, const QPointer<AsyncResult>& result);
    void releasePushClient();

    QString m_sourceObjectGuid;
    QString m_tagGuid;
    QString m_userGuid;
    QString m_indexGuid;
    QHash<QString, QWeakPointer<TimeEffortObject>> m_effortsByGuid;
    QPointer<AppServer::TimeEffortClient> m_pushClient;
    QString m_activeContextGuid;
    QString m_activeEffortGuid;
    QStringList m_activeCreators;
    qint64 m_duration = 0;
    qint64 m_durationToday = 0;
    bool m_ticking = false;
    QDateTime m_serverClock;
    TimeEffortBlockingError* m_blockingError = nullptr;
    // Lists are numbered in the order of their requests: the last number given out, the number
    // of the list shown, and the last number given out before the last clear().
    quint64 m_requestedSerial = 0;
    quint64 m_appliedSerial = 0;
    quint64 m_clearedSerial = 0;
};
