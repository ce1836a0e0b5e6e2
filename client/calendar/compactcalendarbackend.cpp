/*
 * Builds the month grid as one JSON object and swaps it in only when it differs from the last one.
 * Setting the focus date and paging both move the shown month and end in rebuild(), which works
 * out the cells anew from the shown month, the focus date and today.
 */
#include "compactcalendarbackend.h"

#include "foundation/localclock.h"

#include <QJsonArray>
#include <QLocale>

namespace {

// Six weeks hold the longest case: a month of 31 days that starts on a Sunday needs 6 + 31 = 37
// cells.
constexpr int GridDays = 42;

} // namespace

CompactCalendarBackend::CompactCalendarBackend(QObject* parent)
    : QObject(parent)
{
}

void CompactCalendarBackend::setFocusDate(const QDate& date)
{
    if (date == m_focusDate)
        return;
    m_focusDate = date;
    m_shownMonth = date;
    // Done before the signal, so a slot of focusDateChanged already finds the new grid.
    rebuild();
    Q_EMIT focusDateChanged();
}

void CompactCalendarBackend::nextMonth()
{
    // addMonths cuts the day to a shorter month (31 January, 28 February, 28 March); the grid
    // depends on year and month alone.
    m_shownMonth = m_shownMonth.addMonths(1);
    rebuild();
}

void CompactCalendarBackend::previousMonth()
{
    m_shownMonth = m_shownMonth.addMonths(-1);
    rebuild();
}

void CompactCalendarBackend::rebuild()
{
    QJsonObject content;
    // addMonths keeps an invalid month invalid, so paging never reaches a grid from nowhere.
    if (m_shownMonth.isValid()) {
        const QDate first(m_shownMonth.year(), m_shownMonth.month(), 1);
        // dayOfWeek() is 1 for Monday: 1 August 2021, a Sunday, gives 1 - 7 = -6 and so 26 July.
        const QDate gridStart = first.addDays(1 - first.dayOfWeek());
        const QDate today = LocalClock::today();
        QJsonArray days;
        for (int i = 0; i < GridDays; ++i) {
            const QDate date = gridStart.addDays(i);
            days.append(QJsonObject{{QStringLiteral("label"), date.day()},
                                    {QStringLiteral("date"), date.toString(Qt::ISODate)},
                                    {QStringLiteral("focus"), date == m_focusDate},
                                    {QStringLiteral("today"), date == today},
                                    {QStringLiteral("inFocusMonth"), date.month() == first.month()
                                                                         && date.year() == first.year()}});
        }
        // The month names of the window's language, as every other date text of the program.
        content.insert(QStringLiteral("month"), QLocale().toString(first, QStringLiteral("MMMM yyyy")));
        content.insert(QStringLiteral("days"), days);
    }
    if (content == m_content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
}
