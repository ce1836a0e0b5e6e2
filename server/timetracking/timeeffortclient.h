#pragma once

#include "connection/clientmodule.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace AppServer {

class ResponseEvent;

// The client side of the module "TimeEffortServer": lists, creates, moves, toggles, merges,
// tags, changes and deletes time efforts, and turns the seven effort pushes into signals. It
// keeps no effort data; its users reload their own models on its signals.
//
// Dates travel as UTC "yyyy-MM-dd hh:mm:ss"; arguments in any time zone are converted, a null
// date-time is sent as an empty text where the value is always sent.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. A refused create or move that names the efforts
// in its way (code ExecError with "blockingEfforts") is reported through sigErrorBlockingEfforts
// alone; any other answer with a code but OK through the base's sigError; no answer in time
// through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class TimeEffortClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        CreateTimeEffort = 0,
        DeleteTimeEffort = 1,
        GetTimeEffortProperties = 2,
        ListTimeEfforts = 3,
        ToggleTimeEffort = 4,
        MergeTimeEfforts = 5,
        MoveTimeEffort = 6,
        SetTimeEffortProperties = 7,
        SetTimeEffortTag = 8,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        TimeEffortCreatedPush = 0,
        TimeEffortDeletedPush = 1,
        TimeEffortToggledPush = 2,
        TimeEffortMergedPush = 3,
        TimeEffortMovedPush = 4,
        TimeEffortModifiedPush = 5,
        TimeEffortTagSetPush = 6,
    };

    TimeEffortClient(const AuthData& auth, Client* client);

    // The push ids of the seven mapped pushes, in the order of PushMapping.
    static QStringList pushIds();

    // What listTimeEfforts sends, in order: "srcObjectGuid" always (an empty one lets the server
    // list by context or creator); "contextGuid", "creatorGuid" when not empty; "startDate",
    // "finishDate" when not null; "queryProperties" when not empty; "commentFilter",
    // "fullTextFilter" when not empty; "tagFilter" when not empty.
    static QList<EventData> listParams(const QString& srcObjectGuid, const QString& contextGuid,
                                       const QString& creatorGuid, const QDateTime& startDate,
                                       const QDateTime& finishDate, const QStringList& queryProperties,
                                       const QString& commentFilter, const QString& fullTextFilter,
                                       const QStringList& tagFilter);
    // "beginDateTime", "endDateTime", "srcObjGuid", "contextGuid", "creatorGuid", all always.
    static QList<EventData> createParams(const QDateTime& begin, const QDateTime& end, const QString& srcObjGuid,
                                         const QString& contextGuid, const QString& creatorGuid);
    // "srcObjGuid" always; "tagGuid" and "comment" when not empty.
    static QList<EventData> toggleParams(const QString& srcObjGuid, const QString& tagGuid, const QString& comment);
    // "effortGuid", "beginDateTime", "endDateTime", all always.
    static QList<EventData> moveParams(const QString& effortGuid, const QDateTime& begin, const QDateTime& end);

public Q_SLOTS:
    // Answer: sigTimeEffortList. Asks for the efforts by column (TimeEffortListColumns) and
    // reads the objects of a server that sends them instead.
    void listTimeEfforts(const QString& srcObjectGuid, const QString& contextGuid, const QString& creatorGuid,
                         const QDateTime& startDate, const QDateTime& finishDate, const QStringList& queryProperties,
                         const QString& commentFilter, const QString& fullTextFilter, const QStringList& tagFilter);
    // Answer: sigTimeEffortCreated, or sigErrorBlockingEfforts when other efforts are in the way.
    void createTimeEffort(const QDateTime& begin, const QDateTime& end, const QString& srcObjGuid,
                          const QString& contextGuid, const QString& creatorGuid);
    // srcObjGuid names the list the caller shows; the server hands it back. Answer:
    // sigTimeEffortDeleted.
    void deleteTimeEffort(const QString& guid, const QString& srcObjGuid);
    // The request's guid. Answer: sigGetTimeEffortProperties.
    QString getTimeEffortProperties(const QStringList& guids, const QStringList& properties);
    // properties: the name and new value of each. The request's guid. Answer:
    // sigSetTimeEffortProperties.
    QString setTimeEffortProperties(const QString& guid, const QList<AppServer::EventData>& properties);
    // Stops what runs, then starts or resumes an effort on srcObjGuid. Answer: sigTimeEffortToggled.
    void toggleTimeEffort(const QString& srcObjGuid, const QString& tagGuid, const QString& comment);
    // Answer: sigTimeEffortMerged.
    void mergeTimeEfforts(const QString& srcObjGuid, const QString& leftEventGuid, const QString& rightEventGuid);
    // Answer: sigTimeEffortMoved, or sigErrorBlockingEfforts when other efforts are in the way.
    void moveTimeEffort(const QString& effortGuid, const QDateTime& begin, const QDateTime& end);
    // Answer: sigTimeEffortTagSet.
    void setTimeEffortTag(const QString& effortGuid, const QString& tagName);

Q_SIGNALS:
    // serverTime: the server's clock when it listed, null when not answered.
    void sigTimeEffortList(QJsonArray efforts, QDateTime serverTime);
    // ok: the server answered the new effort's guid.
    void sigTimeEffortCreated(bool ok, QString guid);
    void sigTimeEffortDeleted(bool ok, QString guid, QString srcObjGuid);
    void sigGetTimeEffortProperties(QJsonArray objects);
    // A copy of the whole answer, readable in any thread: it belongs to no thread.
    void sigSetTimeEffortProperties(QSharedPointer<AppServer::ResponseEvent> answer);
    void sigTimeEffortToggled(QString guid, QString srcObjGuid);
    void sigTimeEffortMerged(QString srcObjGuid);
    void sigTimeEffortMoved(QString guid);
    void sigTimeEffortTagSet(QString guid);
    void sigPushTimeEffortCreated(QString guid, QString srcObjGuid, QString requestUserGuid);
    void sigPushTimeEffortDeleted(QString guid, QString srcObjGuid, QString requestUserGuid);
    void sigPushTimeEffortToggled(QString guid, QString srcObjGuid, QString requestUserGuid);
    void sigPushTimeEffortMerged(QString srcObjGuid, QString requestUserGuid);
    void sigPushTimeEffortMoved(QString srcObjGuid, QString requestUserGuid);
    void sigPushTimeEffortModified(QString srcObjGuid, QString requestUserGuid);
    void sigPushTimeEffortTagSet(QString srcObjGuid, QString requestUserGuid);
    // A create or move was refused because of these efforts; no sigError follows.
    void sigErrorBlockingEfforts(QJsonArray blockingEfforts);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int functionId) override;
};

} // namespace AppServer
