// The locale texts as a German user sees them: the semantics take the default locale when
// first used, which the test sets as the program's start does (the suite runs C.UTF-8); CTest
// sets the time zone Europe/Berlin.

#include "locale/localesemantics.h"

#include <QLocale>
#include <QTest>

class tst_LocaleSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void currency();
    void localDate_data();
    void localDate();
    void monthAndDayNames();
    void shortWeekdayName_data();
    void shortWeekdayName();
    void translatedCountryName_data();
    void translatedCountryName();

private:
    // Fetched at each call rather than kept in a member, so the first use comes after
    // initTestCase() has set the default locale that the semantics pick up.
    const LocaleSemantics* semantics() const { return LocaleSemantics::instance(); }
};

void tst_LocaleSemantics::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_LocaleSemantics::currency()
{
    // A no-break space keeps the amount and the sign on one line.
    QCOMPARE(semantics()->currencyString(1234.5), QStringLiteral("1.234,50\u00a0€"));
    // An amount below one keeps its leading zero, and the minus stands before the number.
    QCOMPARE(semantics()->currencyString(-0.5), QStringLiteral("-0,50\u00a0€"));
    QCOMPARE(semantics()->currencySymbol(), QStringLiteral("€"));
    QCOMPARE(semantics()->currencyIsoCode(), QStringLiteral("EUR"));
}

void tst_LocaleSemantics::localDate_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("text");
    const QDate day(2026, 3, 13);
    // In March before the change to summer time Berlin is one hour ahead: 23:30 UTC is 00:30 on
    // the 14th, so both the day and the weekday move on.
    QTest::newRow("23:30 UTC is the next local day")
        << QDateTime(day, QTime(23, 30), Qt::UTC) << "Samstag, 14. März 2026";
    // In summer the offset is two hours, giving 00:59 on the 4th. With the winter offset it would
    // be 23:59 on the 3rd, so this row fails if the offset does not follow the date.
    QTest::newRow("22:59 UTC in summer is the next day")
        << QDateTime(QDate(2026, 7, 3), QTime(22, 59), Qt::UTC) << "Samstag, 4. Juli 2026";
    // One hour ahead gives 23:30, still the 13th.
    QTest::newRow("22:30 UTC in winter stays") << QDateTime(day, QTime(22, 30), Qt::UTC) << "Freitag, 13. März 2026";
    QTest::newRow("local time as it is") << QDateTime(day, QTime(23, 30), Qt::LocalTime) << "Freitag, 13. März 2026";
    // A null date and time gives this fixed text, unlike the name functions below, which give an
    // empty string for an invalid date.
    QTest::newRow("invalid") << QDateTime() << "N/A";
}

void tst_LocaleSemantics::localDate()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, text);
    QCOMPARE(semantics()->localDate(dateTime), text);
}

void tst_LocaleSemantics::monthAndDayNames()
{
    QCOMPARE(semantics()->localMonthName(QDate(2026, 3, 1)), QStringLiteral("März"));
    QCOMPARE(semantics()->localShortDayName(QDate(2026, 3, 13)), QStringLiteral("Fr."));
    QCOMPARE(semantics()->localMonthName(QDate()), QString());
    QCOMPARE(semantics()->localShortDayName(QDate()), QString());
}

void tst_LocaleSemantics::shortWeekdayName_data()
{
    QTest::addColumn<int>("dayOfWeek");
    QTest::addColumn<QString>("name");
    QTest::newRow("Monday") << 1 << "Mo.";
    QTest::newRow("Sunday") << 7 << "So.";
    // Days count from 1 for Monday to 7 for Sunday, as in QDate::dayOfWeek(). 0 and 8 lie just
    // outside and must give an empty name.
    QTest::newRow("0") << 0 << "";
    QTest::newRow("8") << 8 << "";
}

void tst_LocaleSemantics::shortWeekdayName()
{
    QFETCH(int, dayOfWeek);
    QFETCH(QString, name);
    QCOMPARE(semantics()->localShortWeekdayName(dayOfWeek), name);
}

void tst_LocaleSemantics::translatedCountryName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("DE") << "DE" << "Deutschland";
    QTest::newRow("EC as the table writes it") << "EC" << "Equador";
    // The lookup is by the exact capital code. A code it does not find gives an empty name, not
    // the code itself.
    QTest::newRow("lower case") << "de" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not in the table") << "EU" << "";
}

void tst_LocaleSemantics::translatedCountryName()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(semantics()->translatedCountryName(code), name);
}

QTEST_GUILESS_MAIN(tst_LocaleSemantics)
#include "tst_localesemantics.moc"
