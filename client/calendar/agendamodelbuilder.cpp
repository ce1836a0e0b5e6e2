/*
 * Walks a date range day by day, asks the caller's function for each day's snippets and writes
 * them as JSON in one of two shapes. Days without snippets leave no trace in the list. The week
 * text is the same in both shapes; only the flat one also tracks where a new week begins.
 */
#include "agendamodelbuilder.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

using AppServer::CalendarEventSnippet;

QString AgendaModelBuilder::weekText(const QDate& date)
{
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. For Wednesday 6 March the offsets are 1 -
    // 3 = -2 and 7 - 3 = 4, giving 4 and 10 March.
    const QDate monday = date.addDays(1 - date.dayOfWeek());
    const QDate sunday = date.addDays(7 - date.dayOfWeek());
    const QLocale locale;
    return QCoreApplication::translate("CalendarController", "Woche %1, %2. %3 - %4. %5")
        .arg(date.weekNumber())
        .arg(monday.day())
        .arg(locale.monthName(monday.month(), QLocale::LongFormat))
        .arg(sunday.day())
        .arg(locale.monthName(sunday.month(), QLocale::LongFormat));
}

QJsonObject AgendaModelBuilder::sectionOf(const QDate& date, const QString& week, bool newWeek)
{
    return {{QStringLiteral("day"), date.toString(Qt::ISODate)},
            {QStringLiteral("newWeek"), newWeek},
            {QStringLiteral("week"), week}};
}

QJsonArray AgendaModelBuilder::build(int shape, const QDate& from, const QDate& to, const SnippetsOfDate& snippetsOf)
{
    QJsonArray list;
    if (!from.isValid() || !to.isValid() || (shape != PerDay && shape != PerSnippet))
        return list;
    // No week has this number, so the first day with snippets opens a new week.
    int previousWeek = -1;
    for (QDate date = from; date <= to; date = date.addDays(1)) {
        const Snippets snippets = snippetsOf(date);
        // Skipped before previousWeek is touched: if Monday is empty, Tuesday still carries the
        // week's newWeek.
        if (!snippets || snippets->isEmpty())
            continue;
        const QString week = weekText(date);
        if (shape == PerDay) {
            QJsonArray entries;
            for (const CalendarEventSnippet& snippet : qAsConst(*snippets))
                entries.append(snippet.toJson());
            list.append(QJsonObject{{QStringLiteral("date"), date.toString(Qt::ISODate)},
                                    {QStringLiteral("week"), week},
                                    {QStringLiteral("snippets"), entries}});
            continue;
        }
        const int weekNumber = date.weekNumber();
        const bool newWeek = weekNumber != previousWeek;
        // QJsonDocument writes keys sorted, which is the order "day", "newWeek", "week".
        const QString section = QString::fromUtf8(
            QJsonDocument(sectionOf(date, week, newWeek)).toJson(QJsonDocument::Compact));
        // A day's entries share one section string, so a flat list keeps them under one header;
        // newWeek is therefore true on each of them, not just the first. A single snippet is both
        // first and last.
        for (int i = 0; i < snippets->size(); ++i) {
            QJsonObject entry = snippets->at(i).toJson();
            entry.insert(QStringLiteral("agendaDay"), date.toString(Qt::ISODate));
            entry.insert(QStringLiteral("firstOfDay"), i == 0);
            entry.insert(QStringLiteral("lastOfDay"), i == snippets->size() - 1);
            entry.insert(QStringLiteral("newWeek"), newWeek);
            entry.insert(QStringLiteral("section"), section);
            list.append(entry);
        }
        previousWeek = weekNumber;
    }
    return list;
}
