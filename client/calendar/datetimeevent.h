#pragma once

#include "framework/entitysemantics.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

class DirtyObject;

// One dated fact of an owner object: a named date and time (a task's start or due date, a
// project's planned date) with its guid and its owner's guid and entity type. Editors bind their
// date fields, date dialogs and time pickers to it; lists of such facts use it as their item.
//
// The date-time is always held in local time. Besides the value it gives the texts the controls
// show, a digit-by-digit time entry for the time picker (pendingTimeText, pushNumberInput) and a
// JSON form. Its dirty object turns dirty on every effective change of guid, owner, name or
// date-time; a setter that is handed the stored value stores nothing and emits nothing.
//
// GUI thread only.
class DateTimeEvent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(QString owner READ owner WRITE setOwner NOTIFY ownerChanged)
    Q_PROPERTY(EntitySemantics::EntityType ownerEntityType READ ownerEntityType WRITE setOwnerEntityType NOTIFY
                   ownerEntityTypeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QDateTime dateTime READ dateTime WRITE setDateTime NOTIFY dateTimeChanged)
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateTimeChanged)
    /// "Jetzt", "vor 2 Minuten", "Heute, 14:05", ...
    Q_PROPERTY(QString dateTimeText READ dateTimeText NOTIFY dateTimeChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY dateTimeChanged)
    /// "hh:mm"; written as typed ("9:30", "930", "0930").
    Q_PROPERTY(QString timeText READ timeText WRITE setTimeText NOTIFY dateTimeChanged)
    /// The local date and time without offset, "2024-03-05T14:30:00".
    Q_PROPERTY(QString ISOString READ isoString WRITE setIsoString NOTIFY dateTimeChanged)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(uint hours READ hours WRITE setHours NOTIFY dateTimeChanged)
    Q_PROPERTY(uint minutes READ minutes WRITE setMinutes NOTIFY dateTimeChanged)
    Q_PROPERTY(QString hoursText READ hoursText WRITE setHoursText NOTIFY dateTimeChanged)
    Q_PROPERTY(QString minutesText READ minutesText WRITE setMinutesText NOTIFY dateTimeChanged)
    /// The time being typed in the picker, shown "hh:mm".
    Q_PROPERTY(QString pendingTimeText READ pendingTimeText WRITE setPendingTimeText NOTIFY pendingTimeTextChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY dateTimeChanged)
    /// The object itself, so that QML can pass it on.
    Q_PROPERTY(DateTimeEvent* object READ object CONSTANT)

public:
    explicit DateTimeEvent(QObject* parent = nullptr);

    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    QString owner() const { return m_owner; }
    void setOwner(const QString& owner);
    EntitySemantics::EntityType ownerEntityType() const { return m_ownerEntityType; }
    void setOwnerEntityType(EntitySemantics::EntityType type);
    QString name() const { return m_name; }
    void setName(const QString& name);

    QDateTime dateTime() const { return m_dateTime; }
    void setDateTime(const QDateTime& dateTime);
    QDate date() const { return m_dateTime.date(); }
    // Replaces the date and keeps the time of day (midnight for a date-time without one).
    void setDate(const QDate& date);
    QString dateTimeText() const;
    QString dateText() const;
    QString timeText() const;
    void setTimeText(const QString& text);
    QString isoString() const;
    // An offset or "Z" in the text is honoured; an unreadable text makes the date-time invalid.
    void setIsoString(const QString& text);

    uint hours() const;
    // An hour that makes no time of day gives 00:00.
    void setHours(uint hours);
    uint minutes() const;
    // A minute that makes no time of day gives 00:00.
    void setMinutes(uint minutes);
    QString hoursText() const;
    // Unreadable text changes nothing but emits dateTimeChanged, so bound fields show the value
    // again; that is no change, so the dirty object stays as it is.
    void setHoursText(const QString& text);
    QString minutesText() const;
    void setMinutesText(const QString& text);

    QString pendingTimeText() const;
    // Stored only when it reads as a time "hhmm" (colons removed).
    void setPendingTimeText(const QString& text);

    bool valid() const { return m_dateTime.isValid(); }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    DateTimeEvent* object() { return this; }

    // Now, date and time.
    Q_INVOKABLE void setToToday();
    // Empty guid, name and owner, no owner type and no date-time; the typed time stays.
    Q_INVOKABLE void clear();
    // Takes over name, guid, owner, owner type and date-time of other; null changes nothing.
    Q_INVOKABLE void copy(DateTimeEvent* other);
    // One typed digit of the time picker: shifts it into the typed time from the right and
    // returns position + 1; every fourth digit starts from "0000". Anything but a digit 0-9
    // returns position and changes nothing.
    Q_INVOKABLE int pushNumberInput(const QString& s, int position);
    Q_INVOKABLE bool isISODateString(const QString& text) const;
    // The nine-digit time form "hhmmsszzz"; unreadable text gives 00:00.
    Q_INVOKABLE void setTimeFromISOString(const QString& isoTimeString);
    Q_INVOKABLE void fromJson(const QJsonObject& json);
    // "guid", "name", "ownerGuid", "ownerType" (the type's name) and "dateTime" in UTC with "Z".
    Q_INVOKABLE QJsonObject toJson() const;
    // A planning date as the server reads it out ("eventGuid", "ownerGuid", "ownerType", "name",
    // "dateTime" in UTC), taken as the stored state: nothing is left to save afterwards. An
    // empty object is a date not set.
    void takeStoredDate(const QJsonObject& json);

Q_SIGNALS:
    void guidChanged();
    void ownerChanged();
    void nameChanged();
    void dateTimeChanged();
    void ownerEntityTypeChanged();
    void pendingTimeTextChanged();

private:
    // Stores value converted to local time when it differs from the stored one.
    void storeDateTime(const QDateTime& value);
    // The stored date with the given time of day.
    void storeTimeOfDay(const QTime& time);
    // dateTimeChanged without a change, for fields that showed unreadable text.
    void showValueAgain();

    QString m_guid;
    QString m_owner;
    EntitySemantics::EntityType m_ownerEntityType = EntitySemantics::EntityType(0);
    QString m_name;
    QDateTime m_dateTime;
    QString m_pendingTimeText;
    DirtyObject* m_dirtyObject;
    bool m_showingValueAgain = false;
};
