#include "icalutil.h"

#include <QJsonValue>
#include <QLocale>
#include <QRegularExpressionMatch>

QDateTime ICalUtil::dateTimeFromString(const QString& text)
{
    // Not anchored: a property name and parameters before the value are skipped. The time must
    // follow the date directly, otherwise the date must end the text.
    if (m_dateTimePattern.pattern().isEmpty()) {
        m_dateTimePattern.setPattern(QStringLiteral(
            "(?<year>\\d{4})(?<month>\\d{2})(?<day>\\d{2})"
            "(?:T(?<hour>\\d{2})(?<min>\\d{2})(?<sec>\\d{2})|$)(?:(?<z>Z{1})|$)"));
    }
    const QRegularExpressionMatch match = m_dateTimePattern.match(text);
    const auto number = [&match](const char* group) {
        return match.captured(QLatin1String(group)).toInt();
    };
    const QDate date(number("year"), number("month"), number("day"));
    const QTime time(number("hour"), number("min"), number("sec"));
    if (!match.hasMatch() || !date.isValid() || !time.isValid())
        return QDateTime();
    const bool utc = !match.captured(QStringLiteral("z")).isEmpty();
    return QDateTime(date, time, utc ? Qt::UTC : Qt::LocalTime);
}

QString ICalUtil::dateTimeToString(const QDateTime& dateTime)
{
    // Date and time are written apart: a local wall-clock value in the hour that daylight saving
    // skips is no valid QDateTime, yet it is what a floating text said and must survive writing.
    if (!dateTime.date().isValid() || !dateTime.time().isValid())
        return QString();
    // The C locale keeps the digits ASCII whatever the default locale is.
    const QLocale c = QLocale::c();
    const QString text = c.toString(dateTime.date(), QStringLiteral("yyyyMMdd")) + QLatin1Char('T')
        + c.toString(dateTime.time(), QStringLiteral("HHmmss"));
    return dateTime.timeSpec() == Qt::UTC ? text + QLatin1Char('Z') : text;
}

QString ICalUtil::dateToString(const QDate& date)
{
    if (!date.isValid())
        return QString();
    return QLocale::c().toString(date, QStringLiteral("yyyyMMdd"));
}

QString ICalUtil::getPropertyValue(const QJsonObject& component, const QString& property)
{
    const QJsonValue value = component.value(property);
    if (value.isObject())
        return value.toObject().value(QStringLiteral("value")).toString();
    return value.toString();
}

QJsonObject ICalUtil::getPropertyAttributes(const QJsonObject& component, const QString& property)
{
    const QJsonValue value = component.value(property);
    if (!value.isObject())
        return QJsonObject();
    return value.toObject().value(QStringLiteral("attributes")).toObject();
}
