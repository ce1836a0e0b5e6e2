/*
 * Carries a calendar event over into a task and ties the two together. One step turns the event
 * into the parameter list for creating the task; the other, run with the new task's guid, returns
 * a copy of the event whose work item points at that task. The event passed in is not changed by
 * either.
 */
#include "eventtask.h"

#include "framework/entitysemantics.h"
#include "foundation/colortext.h"

#include <QJsonObject>

using AppServer::CalendarEvent;
using AppServer::EventData;

QList<EventData> EventTask::createParameters(const CalendarEvent& event, const QString& responsibleUser)
{
    // An event without tags sends an empty array, not a missing parameter.
    QJsonArray tags;
    for (const QString& tag : event.tags())
        tags.append(QJsonObject{{QStringLiteral("name"), tag}});
    return {EventData(QStringLiteral("name"), event.name()),
            EventData(QStringLiteral("tags"), tags),
            EventData(QStringLiteral("annotation"), event.annotation()),
            EventData(QStringLiteral("subscribedUsers"), event.participants()),
            EventData(QStringLiteral("color"), colorToHexString(event.color().rgba())),
            EventData(QStringLiteral("responsibleUser"), responsibleUser)};
}

QJsonArray EventTask::workItems(const QString& taskGuid)
{
    return {QJsonObject{{QStringLiteral("type"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask)},
                        {QStringLiteral("guid"), taskGuid}}};
}

CalendarEvent EventTask::linkedTo(const CalendarEvent& event, const QString& taskGuid)
{
    CalendarEvent linked = CalendarEvent::copy(event);
    // Set explicitly, so that the copy stands for the same event and not for a new one.
    linked.setGuid(event.guid());
    linked.setWorkItems(workItems(taskGuid));
    return linked;
}
