#pragma once

#include "connection/clientmodule.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "ControllingServer": reads, sets and lists the planning dates
// (estimated start and due date) of tasks and projects, and turns their pushes into signals.
//
// Dates travel as UTC "yyyy-MM-dd hh:mm:ss"; arguments in any time zone are converted. Event
// objects carry "eventGuid", "dateTime", "name", "ownerGuid" and "ownerType" as texts.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError; no answer in time through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class ControllingClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        GetEstimatedStartDate = 0,
        SetEstimatedStartDate = 1,
        GetDueDate = 2,
        SetDueDate = 3,
        ListDateEvents = 4,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        EstimatedStartDateModifiedPush = 0,
        DueDateModifiedPush = 1,
    };

    ControllingClient(const AuthData& auth, Client* client);

    // The push ids of the two mapped pushes: estimated start, due date.
    static QStringList pushIds();

    // What the set requests send, in order: "srcObjGuid" always, "eventGuid" when not empty,
    // "dateTime" (converted to UTC) when valid, "eventName" when not a null text (an empty one
    // is sent). Only "srcObjGuid" clears the date.
    static QList<EventData> setDateParams(const QString& objectGuid, const QString& eventGuid,
                                          const QDateTime& dateTime, const QString& eventName);
    // "filterDateTime": the start of the local day date, in UTC; an empty text for an invalid
    // date.
    static QList<EventData> listByDateParams(const QDate& date);

public Q_SLOTS:
    // Answer: sigGetEstimatedStartDate.
    void getEstimatedStartDate(const QString& objectGuid);
    // Answer: sigEstimatedStartDateSet. Arguments as setDateParams: the object, an event to link
    // to (or empty), the date (invalid: none), the name (null: keep it).
    void setEstimatedStartDate(const QString& objectGuid, const QString& eventGuid, const QDateTime& dateTime,
                               const QString& eventName);
    // Answer: sigGetDueDate.
    void getDueDate(const QString& objectGuid);
    // Answer: sigDueDateSet. Arguments as setEstimatedStartDate.
    void setDueDate(const QString& objectGuid, const QString& eventGuid, const QDateTime& dateTime,
                    const QString& eventName);
    // The events of the local day date. Answer: sigDateEventList.
    void listDateEvents(const QDate& date);
    // The events whose name, or whose task's or project's name, matches the search text sent
    // unchanged. Answer: sigDateEventList.
    void listDateEvents(const QString& name);

Q_SIGNALS:
    // An empty object when the object has no such date.
    void sigGetEstimatedStartDate(QJsonObject event);
    void sigEstimatedStartDateSet();
    void sigGetDueDate(QJsonObject event);
    void sigDueDateSet();
    // Newest event first.
    void sigDateEventList(QJsonArray events);
    void sigPushEstimatedStartDateModified(QString srcObjGuid);
    void sigPushDueDateModified(QString srcObjGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
