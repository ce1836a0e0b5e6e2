#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>

// The region-dependent texts of the client's views: money with the locale's currency, dates
// in local time, month and weekday names, and the display name of a stored country code. The
// locale is the process's default locale when the instance is made (the start-up sets the
// user's region settings before), and it is kept from then on.
//
// One instance per process (instance(), thread-safe creation), published to QML as
// "orvoLocaleSemantics"; used on the GUI thread.
class LocaleSemantics : public QObject
{
    Q_OBJECT

public:
    static LocaleSemantics* instance();

    // The country table's name of code (exact, upper case), translated now; empty when the
    // table has no such row.
    Q_INVOKABLE QString translatedCountryName(const QString& code) const;
    Q_INVOKABLE QString currencySymbol() const;
    // value with the locale's symbol, separators, two decimals and symbol placement.
    Q_INVOKABLE QString currencyString(double value) const;
    // ISO 4217, "EUR" in Germany.
    Q_INVOKABLE QString currencyIsoCode() const;
    // The local calendar day of dt in the locale's long date format, no time of day; "N/A" for
    // an invalid dt.
    Q_INVOKABLE QString localDate(const QDateTime& dt) const;
    // Empty for an invalid date.
    Q_INVOKABLE QString localMonthName(const QDate& date) const;
    Q_INVOKABLE QString localShortDayName(const QDate& date) const;
    // dayOfWeek 1 (Monday) .. 7 (Sunday); empty outside.
    Q_INVOKABLE QString localShortWeekdayName(int dayOfWeek) const;

private:
    LocaleSemantics();

    const QLocale m_locale;
};
