#pragma once

#include "calendar/calendareventsnippet.h"

#include <QDate>
#include <QJsonArray>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <functional>

// Builds the agenda list of a calendar view as JSON: either one element per day that has
// snippets, with them inside ("date", "week", "snippets"), or one element per snippet and day
// carrying its day and section heading ("agendaDay", "firstOfDay", "lastOfDay", "newWeek",
// "section") for flat lists with section headers.
//
// The snippets of a date come from the caller (the controller's snippetsInRange for that one
// date, already in snippet order). GUI thread only: the week texts follow the default locale.
class AgendaModelBuilder
{
public:
    enum Shape
    {
        PerDay = 0,
        PerSnippet = 1
    };

    using Snippets = QSharedPointer<QVector<AppServer::CalendarEventSnippet>>;
    using SnippetsOfDate = std::function<Snippets(const QDate&)>;

    // "Woche 10, 4. März - 10. März": ISO week number, Monday and Sunday of date's week.
    static QString weekText(const QDate& date);

    // The list over the dates from..to (both included); empty for an invalid or reversed range
    // and for any other shape.
    static QJsonArray build(int shape, const QDate& from, const QDate& to, const SnippetsOfDate& snippetsOf);

private:
    static QJsonObject sectionOf(const QDate& date, const QString& week, bool newWeek);
};
