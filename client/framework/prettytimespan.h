#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

// One span of time, begin to end, in the German text forms the time fields show (dates, clock
// times, "9:00 – 10:30", "2 Stunden und 30 Minuten"), and the typed durations those fields read
// back ("1,5 h", "2 Tage", "1:30", "90 Min").
//
// Begin and end are local date-times; the end is never before the begin. Limits are seconds
// since the epoch, 0 meaning none; they apply from the next change of the span. "Now" and the
// current year are LocalClock's. Texts use the default locale. GUI thread only.
class PrettyTimespan : public QObject
{
    Q_OBJECT
    /// From-part of the span text: the begin's date, or its date and time with a trailing " –".
    Q_PROPERTY(QString beginText READ beginText NOTIFY timespanChanged)
    /// To-part of the span text: "9:00 – 10:30" on one day, else the end's date and time.
    Q_PROPERTY(QString endText READ endText NOTIFY timespanChanged)
    /// "1 Tag, 2 Stunden und 5 Minuten"; writing parses a typed duration (the end moves).
    Q_PROPERTY(QString durationText READ durationText WRITE setDurationText NOTIFY durationTextChanged)
    /// Seconds from begin to end; writing moves the end.
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY timespanChanged)
    /// Read when asked: these and the duration parts below have no change signal.
    Q_PROPERTY(qlonglong beginHours READ beginHours)
    Q_PROPERTY(qlonglong beginMinutes READ beginMinutes)
    Q_PROPERTY(qlonglong endHours READ endHours)
    Q_PROPERTY(qlonglong endMinutes READ endMinutes)
    /// "Donnerstag 4. März", with the year unless both ends lie in the current year.
    Q_PROPERTY(QString beginDateText READ beginDateText NOTIFY timespanChanged)
    Q_PROPERTY(QString endDateText READ endDateText NOTIFY timespanChanged)
    /// "9:30"; writing reads "9:30", "930" or "0930" (unreadable text changes nothing).
    Q_PROPERTY(QString beginTimeText READ beginTimeText WRITE setBeginTimeText NOTIFY timespanChanged)
    Q_PROPERTY(QString endTimeText READ endTimeText WRITE setEndTimeText NOTIFY timespanChanged)
    Q_PROPERTY(QDate beginDate READ beginDate WRITE setBeginDate NOTIFY timespanChanged)
    Q_PROPERTY(QDate endDate READ endDate WRITE setEndDate NOTIFY timespanChanged)
    Q_PROPERTY(QDateTime beginDateTime READ beginDateTime NOTIFY timespanChanged)
    Q_PROPERTY(QDateTime endDateTime READ endDateTime NOTIFY timespanChanged)
    /// Whole hours, minutes within the hour, seconds within the minute; at least two digits.
    Q_PROPERTY(QString durationHours READ durationHours)
    Q_PROPERTY(QString durationMinutes READ durationMinutes)
    Q_PROPERTY(QString durationSeconds READ durationSeconds)
    /// Durations without days: shown in hours, typed days count hoursPerDay.
    Q_PROPERTY(bool hourlyMode READ hourlyMode WRITE setHourlyMode NOTIFY hourlyModeChanged)
    Q_PROPERTY(double hoursPerDay READ hoursPerDay WRITE setHoursPerDay NOTIFY hoursPerDayChanged)
    /// Earliest allowed begin, seconds since the epoch; 0 for none.
    Q_PROPERTY(qlonglong lowerLimit READ lowerLimit WRITE setLowerLimit NOTIFY lowerLimitChanged)
    /// Latest allowed end, seconds since the epoch; 0 for none.
    Q_PROPERTY(qlonglong upperLimit READ upperLimit WRITE setUpperLimit NOTIFY upperLimitChanged)

public:
    explicit PrettyTimespan(QObject* parent = nullptr);

    // Seconds since the epoch. Values of 100 or less are ignored; the limits and the order
    // (end not before begin) are applied, and signals fire only when begin or end changed.
    Q_INVOKABLE void setTimespan(qlonglong begin, qlonglong end);
    // Hour 24 or minute 60 give midnight of that day; seconds become 0.
    Q_INVOKABLE void setBeginHours(int hours);
    Q_INVOKABLE void setBeginMinutes(int minutes);
    Q_INVOKABLE void setEndHours(int hours);
    Q_INVOKABLE void setEndMinutes(int minutes);
    // Both clock times to the nearest quarter hour of the begin (from 8 minutes past on, the next
    // one), each within its own day.
    Q_INVOKABLE void roundToNextQuarterHour();
    // Compact time "HHmmsszzz"; unreadable text gives midnight.
    Q_INVOKABLE void setBeginFromISOTime(const QString& isoTime);
    Q_INVOKABLE void setEndFromISOTime(const QString& isoTime);
    // ISO date "yyyy-MM-dd"; keepDuration moves the other end by as many calendar days.
    Q_INVOKABLE void setBeginFromISODate(const QString& isoDate, bool keepDuration = false);
    Q_INVOKABLE void setEndFromISODate(const QString& isoDate, bool keepDuration = false);
    // anchorFront keeps the begin, else the end.
    Q_INVOKABLE void setDuration(qlonglong seconds, bool anchorFront = true);
    // Reads a typed duration; false (span kept, durationTextChanged emitted so the field shows
    // the current duration again) when nothing in the text reads as one. A span that would end
    // in the future is moved back to end now.
    Q_INVOKABLE bool setDurationText(const QString& text, bool anchorFront = true);

    QString beginText() const;
    QString endText() const;
    QString durationText() const;
    int duration() const;
    qlonglong beginHours() const { return m_begin.time().hour(); }
    qlonglong beginMinutes() const { return m_begin.time().minute(); }
    qlonglong endHours() const { return m_end.time().hour(); }
    qlonglong endMinutes() const { return m_end.time().minute(); }
    QString beginDateText() const;
    QString endDateText() const;
    QString beginTimeText() const;
    void setBeginTimeText(const QString& text);
    QString endTimeText() const;
    void setEndTimeText(const QString& text);
    QDate beginDate() const { return m_begin.date(); }
    void setBeginDate(const QDate& date);
    QDate endDate() const { return m_end.date(); }
    void setEndDate(const QDate& date);
    QDateTime beginDateTime() const { return m_begin; }
    QDateTime endDateTime() const { return m_end; }
    QString durationHours() const;
    QString durationMinutes() const;
    QString durationSeconds() const;
    bool hourlyMode() const { return m_hourlyMode; }
    void setHourlyMode(bool hourlyMode);
    double hoursPerDay() const { return m_hoursPerDay; }
    void setHoursPerDay(double hoursPerDay);
    qlonglong lowerLimit() const { return m_lowerLimit; }
    void setLowerLimit(qlonglong limit);
    qlonglong upperLimit() const { return m_upperLimit; }
    void setUpperLimit(qlonglong limit);

Q_SIGNALS:
    void timespanChanged();
    void hourlyModeChanged();
    void hoursPerDayChanged();
    void durationTextChanged();
    void lowerLimitChanged();
    void upperLimitChanged();

private:
    void setSpan(const QDateTime& begin, const QDateTime& end);
    // Seconds a typed duration reads as; -1 when nothing in it does.
    qlonglong parseDuration(const QString& text) const;
    bool bothInCurrentYear() const;
    QString dateText(const QDate& date) const;

    QDateTime m_begin;
    QDateTime m_end;
    bool m_hourlyMode = false;
    double m_hoursPerDay = 24;
    qlonglong m_lowerLimit = 0;
    qlonglong m_upperLimit = 0;
};
