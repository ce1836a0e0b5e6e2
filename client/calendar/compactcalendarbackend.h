#pragma once

#include <QDate>
#include <QJsonObject>
#include <QObject>

// The model of the small month calendar of the date pickers: the selected date (focusDate), the
// month on display, and that month as a label and six weeks of day cells from the Monday on or
// before its first, each flagged as focus, today and in the shown month. Paging moves the shown
// month only; setting focusDate shows its month.
//
// While the shown month is invalid (before the first valid focusDate, or after an invalid one)
// the content is empty: no grid is stepped out from an invalid date.
//
// "today" is taken when the content is built (LocalClock) and is not renewed at midnight.
//
// GUI thread only; does not talk to the server.
class CompactCalendarBackend : public QObject
{
    Q_OBJECT
    /// {"month": "Februar 2021", "days": [42 × {"label", "date", "focus", "today", "inFocusMonth"}]}.
    Q_PROPERTY(QJsonObject content READ content NOTIFY contentChanged)
    Q_PROPERTY(QDate focusDate READ focusDate WRITE setFocusDate NOTIFY focusDateChanged)

public:
    explicit CompactCalendarBackend(QObject* parent = nullptr);

    QJsonObject content() const { return m_content; }
    QDate focusDate() const { return m_focusDate; }
    void setFocusDate(const QDate& date);

    Q_INVOKABLE void nextMonth();
    Q_INVOKABLE void previousMonth();

Q_SIGNALS:
    void contentChanged();
    void focusDateChanged();

private:
    void rebuild();

    QDate m_focusDate;
    QDate m_shownMonth;
    QJsonObject m_content;
};
