#pragma once

#include "calendar/calendarevent.h"
#include "protocol/eventdata.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// A task made from a calendar event ("Aufgabe anlegen" in the event editor): what the new task
// takes over from the event, and the work item by which the event names the task afterwards.
// The calendar backends create the task first and store the event with its work item once the
// task exists.
class EventTask
{
public:
    // The parameters of TaskClient::createTask: the event's name, tags, annotation, participants
    // (as the task's subscribers) and colour; responsibleUser is the user who creates it.
    static QList<AppServer::EventData> createParameters(const AppServer::CalendarEvent& event,
                                                        const QString& responsibleUser);
    // The event's work items once it names the task taskGuid.
    static QJsonArray workItems(const QString& taskGuid);
    // A copy of event with the same guid (anything else the server would take for a split) that
    // names the task taskGuid; the controller's event keeps its items until the next load.
    static AppServer::CalendarEvent linkedTo(const AppServer::CalendarEvent& event, const QString& taskGuid);
};
