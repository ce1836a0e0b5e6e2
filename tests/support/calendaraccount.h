#pragma once

// The calendar module of a TaskServerFixture: the record forms "CalendarSaveEvent" takes, the
// fixture's setup for the module, saves through it, and the calendars and events of the file
// found by owner or name (read with the fixture's sqlite3 shell). Header-only.

#include "support/taskserverfixture.h"

#include <QDebug>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

// The record forms "CalendarSaveEvent" takes.
namespace CalendarRecords {

inline QString newGuid()
{
    return QUuid::createUuid().toString();
}

// The calendar part of an event's record: the requester's own calendar, or the labelled
// project's. A guid the server does not know yet asks for the calendar to be made.
inline QVariantMap ownCalendar()
{
    return {{"guid", newGuid()}, {"class", "currentUser"}, {"name", "own"}};
}
inline QVariantMap projectCalendar(const QString& projectLabel)
{
    return {{"guid", newGuid()}, {"class", ""}, {"parent", QVariantMap{{"guid", projectLabel}}}};
}

// An event in record form; an empty guid makes a new one.
inline QVariantMap eventRecord(const QVariantMap& calendar, const QString& name, const QString& start,
                               const QString& end, const QString& guid = QString())
{
    return {{"guid", guid}, {"calendar", calendar}, {"name", name}, {"start", start}, {"end", end}};
}

} // namespace CalendarRecords

class CalendarAccount
{
public:
    static constexpr qint32 CalendarType = 19;

    static QString module() { return QStringLiteral("CalendarServer"); }
    // Push ids.
    static QString savedEvent() { return QStringLiteral("CalendarServer;CalendarSaveEvent;SavedEvent"); }
    static QString calendarModified()
    {
        return QStringLiteral("CalendarServer;CalendarSetProperties;CalendarModified");
    }

    // The fixture serves the calendar module and every session listens to saved events and
    // calendar changes. The marker is a calendar without owner, which the administrator may write.
    static void serve(TaskServerFixture::Setup& setup)
    {
        setup.module = module();
        setup.markerType = CalendarType;
        setup.markerChange = QStringLiteral("CalendarSetProperties");
        setup.markerPush = calendarModified();
        setup.pushIds = QStringList{savedEvent(), calendarModified()};
    }

    explicit CalendarAccount(TaskServerFixture& fixture) : m_fixture(fixture) {}

    // "CalendarSaveEvent" as session, labels resolved inside the records.
    RawAnswer save(const QString& session, const QVariantMap& target, const QVariantMap& source = {}) const
    {
        return m_fixture.ask(session, QStringLiteral("CalendarSaveEvent"),
                             {{"tgtEvent", target}, {"srcEvent", source}});
    }
    // Whether the save stored the event; a refusal is named in a warning, for the set-up that
    // only checks the outcome.
    bool saved(const QString& session, const QVariantMap& event) const
    {
        const RawAnswer answer = save(session, event);
        if (answer.code != 0)
            qWarning() << session << "saving" << event.value("name") << "answered" << answer.code << answer.message;
        return answer.code == 0;
    }

    // The guid of the live event of that name (names are the test's own, safe in the statement).
    QString eventNamed(const QString& name) const
    {
        return m_fixture.cell(
            QStringLiteral("SELECT e.guid FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                           " JOIN field_name_data n ON n.entity_id = e.entity_id WHERE t.entity_type = 'event'"
                           " AND e.deleted = 0 AND n.field_value = '%1'").arg(name));
    }
    // How many live events bear that name (the test's own, safe in the statement).
    int eventCount(const QString& name) const
    {
        return m_fixture
            .cell(QStringLiteral("SELECT COUNT(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                                 " JOIN field_name_data n ON n.entity_id = e.entity_id WHERE t.entity_type = 'event'"
                                 " AND e.deleted = 0 AND n.field_value = '%1'")
                      .arg(name))
            .toInt();
    }
    // The task an event names as its work item, whichever side the store keeps the link on;
    // empty for none (guids of the server's own, safe in the statement).
    QString taskOf(const QString& eventGuid) const
    {
        return m_fixture.cell(
            QStringLiteral("SELECT b.guid FROM field_relative_data r JOIN entity_data a JOIN entity_data b"
                           " ON (a.entity_id = r.entity_id AND b.entity_id = r.field_value_id)"
                           " OR (b.entity_id = r.entity_id AND a.entity_id = r.field_value_id)"
                           " JOIN types_entity t ON t.id = b.entity_type AND t.entity_type = 'task'"
                           " WHERE a.guid = '%1'").arg(eventGuid));
    }
    // The live calendar the labelled user or project owns (its "child" calendar); empty for none.
    QString calendarOf(const QString& label) const
    {
        return m_fixture.cell(
            QStringLiteral("SELECT c.guid FROM entity_data o JOIN field_relative_data r ON r.entity_id ="
                           " o.entity_id JOIN field_relative_options ro ON ro.id = r.field_option_id AND"
                           " ro.field_value = 'child' JOIN entity_data c ON c.entity_id = r.field_value_id"
                           " JOIN types_entity t ON t.id = c.entity_type AND t.entity_type = 'calendar'"
                           " WHERE o.guid = '%1' AND c.deleted = 0").arg(m_fixture.guid(label)));
    }
    QString allProjectsCalendar() const
    {
        return m_fixture.cell(
            QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_class_data d ON d.entity_id = e.entity_id"
                           " JOIN field_class_options o ON o.id = d.field_value_id"
                           " WHERE o.field_value = 'allProjects' AND e.deleted = 0"));
    }
    // Labels the calendar of each owner: {label, owner label} pairs. False when an owner has none.
    bool labelCalendars(std::initializer_list<std::pair<const char*, const char*>> owned) const
    {
        for (const auto& calendar : owned) {
            const QString found = calendarOf(calendar.second);
            if (found.isEmpty())
                return false;
            m_fixture.account.insert(calendar.first, found);
        }
        return true;
    }

private:
    TaskServerFixture& m_fixture;
};
