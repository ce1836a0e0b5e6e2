#pragma once

#include "recurrence/recurrencerule.h"

#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

// The calendar vocabulary: the classes of calendars and their stored identifiers, the German
// texts of recurrences and snippets, the recurrence menu of the event editor, the clamping of a
// snippet to the dates a view shows, and ISO date paging. Every method is a pure function of its
// arguments and the default locale. QML reaches the enum through the uncreatable type
// (CalendarSemantics.UserCalendar) and the rest through "orvoCalendarSemantics".
//
// GUI thread only (the texts follow the default locale, which only the GUI thread sets).
class CalendarSemantics : public QObject
{
    Q_OBJECT
    /// The icon of the calendar entries of the navigation.
    Q_PROPERTY(QString calendarIcon READ calendarIcon CONSTANT)

public:
    enum Type
    {
        Standard = 0,
        UserCalendar = 1,
        AllProjects = 2
    };
    Q_ENUM(Type)

    static CalendarSemantics* instance();
    // The properties a calendar list reads of each calendar from the server.
    static QStringList calendarProperties();

    QString calendarIcon() const { return QStringLiteral("community/calendar"); }

    // Standard for every text that is no identifier, the empty one included.
    Q_INVOKABLE CalendarSemantics::Type typeFromValue(const QString& value) const;
    // "standard" for every value that is no other type.
    Q_INVOKABLE QString valueFromType(CalendarSemantics::Type t) const;

    // "once", "daily", "workweek", "weekly", "monthly", "yearly" or "custom".
    Q_INVOKABLE QString recurrenceMode(const QJsonObject& rrule, const QDate& startDate) const;
    QString recurrenceMode(const RecurrenceRule& rule, const QDate& startDate) const;
    // The seven texts of the recurrence menu for an event with "start".
    Q_INVOKABLE QJsonObject recurrenceOptions(const QJsonObject& calEvent) const;
    // {"day": "Monatlich am 5.", "week": "Monatlich am ersten Dienstag"}.
    Q_INVOKABLE QJsonObject monthlyOptions(const QString& startDate) const;
    // The rule as one German sentence, "Wöchentlich am Mittwoch, 5 Mal".
    Q_INVOKABLE QString humanReadableRecurrence(const QString& startDate, const QJsonObject& rrule) const;
    // {"duration": "Dienstag, 5. März ⋅ 10:00 bis 11:30", "days": "3 Tage" or ""}.
    Q_INVOKABLE QJsonObject humanReadableSnippet(const QJsonObject& snippet) const;

    // The snippet cut to the dates isoDateStart..isoDateEnd (whole days, UTC-labelled display
    // times), with "duration", "clampedLeft" and "clampedRight"; outside them it loses "start"
    // and "end" and lasts 0 seconds.
    Q_INVOKABLE QJsonObject clampSnippet(const QJsonObject& snip, const QString& isoDate) const;
    Q_INVOKABLE QJsonObject clampSnippetRange(const QJsonObject& snip, const QString& isoDateStart,
                                              const QString& isoDateEnd) const;

    // "yyyy-MM-dd" shifted; months and years keep the day or take the last of a shorter month.
    // An unreadable date gives an empty text.
    Q_INVOKABLE QString addISODays(const QString& isoDate, int offset) const;
    Q_INVOKABLE QString addISOWeeks(const QString& isoDate, int offset) const;
    Q_INVOKABLE QString addISOMonths(const QString& isoDate, int offset) const;
    Q_INVOKABLE QString addISOYears(const QString& isoDate, int offset) const;

    // "ersten" .. "fünften" for 1..5, "?" for anything else.
    static QString ocnumberToText(int n);

private:
    CalendarSemantics() = default;
};
