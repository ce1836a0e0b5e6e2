/*
 * Formats money, dates and calendar names through one locale object fixed at construction, and
 * looks country names up in the country table. Nothing is cached, so each call formats or
 * translates anew.
 */
#include "localesemantics.h"

#include "country/country.h"
#include "country/countrydb.h"

LocaleSemantics::LocaleSemantics()
    : m_locale()
{
}

LocaleSemantics* LocaleSemantics::instance()
{
    static LocaleSemantics semantics;
    return &semantics;
}

QString LocaleSemantics::translatedCountryName(const QString& code) const
{
    const AppServer::Country* country = AppServer::CountryDb::instance()->countryFromCode(code);
    return country ? country->name() : QString();
}

QString LocaleSemantics::currencySymbol() const
{
    return m_locale.currencySymbol(QLocale::CurrencySymbol);
}

QString LocaleSemantics::currencyString(double value) const
{
    return m_locale.toCurrencyString(value, QString());
}

QString LocaleSemantics::currencyIsoCode() const
{
    return m_locale.currencySymbol(QLocale::CurrencyIsoCode);
}

// Local time is taken before formatting because it can move the day: 23:30 UTC on 31 December is 1
// January in a zone one hour ahead.
QString LocaleSemantics::localDate(const QDateTime& dt) const
{
    if (!dt.isValid())
        return QStringLiteral("N/A");
    // Through the locale: QDateTime's own toString names days and months in the system
    // locale, which need not be the one taken here.
    return m_locale.toString(dt.toTimeSpec(Qt::LocalTime), m_locale.dateFormat(QLocale::LongFormat));
}

QString LocaleSemantics::localMonthName(const QDate& date) const
{
    return date.isValid() ? m_locale.monthName(date.month(), QLocale::LongFormat) : QString();
}

QString LocaleSemantics::localShortDayName(const QDate& date) const
{
    // Both classes count weekdays from Monday as 1 to Sunday as 7, so a Friday's 5 is passed on
    // without a shift.
    return date.isValid() ? m_locale.dayName(date.dayOfWeek(), QLocale::ShortFormat) : QString();
}

QString LocaleSemantics::localShortWeekdayName(int dayOfWeek) const
{
    return m_locale.dayName(dayOfWeek, QLocale::ShortFormat);
}
