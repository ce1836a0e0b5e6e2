/*
 * Checks how list searches turn user text and paging numbers into safe values, and how the
 * resulting full-text expressions behave in a real SQLite FTS4 table. One fixture database is
 * filled before the tests run and is only read afterwards, so the tests do not depend on each
 * other. Some tables compare just the generated strings and clamped numbers, while others run the
 * expression through MATCH and compare the row ids found. The last test builds and parses a
 * request, then expects the same rules to apply to its parameters.
 */
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlqueryfilter.h"
#include "functions/serverfunction.h"
#include "protocol/authdata.h"
#include "protocol/eventtarget.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

// Qt needs this declaration to hold the type in a QVariant. It also makes QList<EventData> usable
// as a test table column, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(AppServer::EventData)

using AppServer::Database;
using AppServer::OrvoSqlQuery;
using AppServer::Utility::SqlQueryFilter;

// Qt Test calls initTestCase first and cleanupTestCase last. It runs each slot ending in _data
// before the slot of the same name, which is then called once per table row.
class TestSqlQueryFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void pagingIsClamped_data();
    void pagingIsClamped();
    void searchText_data();
    void searchText();
    void matchStringIgnoresNumbers();
    void matchStringIsSafeFtsSyntax_data();
    void matchStringIsSafeFtsSyntax();
    void exactPhrase_data();
    void exactPhrase();
    void readsTheRequest_data();
    void readsTheRequest();

private:
    // Declared before m_db so that it is destroyed after it: members are destroyed in reverse
    // order, and the directory deletes its contents when it goes.
    QTemporaryDir m_dir;
    Database m_db;
};

// Creates the table that the MATCH tests query. A failed QVERIFY returns from this function at
// once, and Qt Test then skips the test functions.
void TestSqlQueryFilter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db.init(m_dir.filePath(QStringLiteral("fts.db3")));
    QVERIFY(m_db.isOpen());

    {
        OrvoSqlQuery create(&m_db);
        QVERIFY(create.prepare(QStringLiteral("CREATE VIRTUAL TABLE t_fts USING fts4(entity_id, field_value)")));
        QVERIFY(create.exec());
    }

    // The id of a row is its index here plus one, so "Hello World" is 1 and the quoted text is 9.
    // The expected ids in the tables below depend on this order: append new names at the end, and
    // check that they do not match existing searches.
    const QStringList names = {
        QStringLiteral("Hello World"),
        QStringLiteral("Help desk"),
        QStringLiteral("OR gate"),
        QStringLiteral("near miss"),
        QStringLiteral("don't stop"),
        QStringLiteral("foo-bar baz"),
        QStringLiteral("Kunde: Meyer (Berlin)"),
        QStringLiteral("AND more"),
        QStringLiteral("say \"quoted\" text"),
    };
    for (int i = 0; i < names.size(); ++i) {
        // A new query for each pass, destroyed at the end of it, so none is alive when the lock
        // depth is checked after the loop.
        OrvoSqlQuery insert(&m_db);
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO t_fts (entity_id, field_value) VALUES (?, ?)")));
        insert.addBindValue(i + 1);
        insert.addBindValue(names.at(i));
        QVERIFY(insert.exec());
    }
    QCOMPARE(Database::lockDepth(), 0);
}

void TestSqlQueryFilter::cleanupTestCase()
{
    m_db.close();
}

// The position is kept within 0 to 100000 and the count within 0 to 10000. Each value is clamped
// on its own: 250000 with 10 becomes 100000 with 10.
void TestSqlQueryFilter::pagingIsClamped_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expectedPosition");
    QTest::addColumn<int>("expectedCount");

    QTest::newRow("negative") << -5 << -5 << 0 << 0;
    QTest::newRow("in range") << 20000 << 50 << 20000 << 50;
    QTest::newRow("count above cap") << 0 << 20000 << 0 << 10000;
    QTest::newRow("position above cap") << 250000 << 10 << 100000 << 10;
    QTest::newRow("at the caps") << 100000 << 10000 << 100000 << 10000;
    QTest::newRow("one above the caps") << 100001 << 10001 << 100000 << 10000;
    // The limits of int show that clamping must compare the values and not calculate with them in
    // a way that could overflow.
    QTest::newRow("extremes") << std::numeric_limits<int>::max() << std::numeric_limits<int>::min() << 100000 << 0;
}

void TestSqlQueryFilter::pagingIsClamped()
{
    QFETCH(int, position);
    QFETCH(int, count);
    QFETCH(int, expectedPosition);
    QFETCH(int, expectedCount);

    const SqlQueryFilter filter(QString(), position, count);
    QCOMPARE(filter.offsetPosition(), expectedPosition);
    QCOMPARE(filter.offsetCount(), expectedCount);
}

// A text that is one whole number after trimming goes to numericFilter and leaves the match string
// empty. Any other text becomes quoted prefix terms joined by AND, with numericFilter at 0.
void TestSqlQueryFilter::searchText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("matchString");
    QTest::addColumn<qint64>("numericFilter");

    QTest::newRow("none") << QString() << QString() << qint64(0);
    QTest::newRow("empty") << QStringLiteral("") << QString() << qint64(0);
    QTest::newRow("all spaces") << QStringLiteral("   ") << QString() << qint64(0);
    QTest::newRow("number") << QStringLiteral("1234") << QString() << qint64(1234);
    QTest::newRow("number with white space") << QStringLiteral(" \t1234 ") << QString() << qint64(1234);
    QTest::newRow("negative number") << QStringLiteral("-42") << QString() << qint64(-42);
    QTest::newRow("largest 64-bit number") << QStringLiteral("9223372036854775807") << QString()
                                           << std::numeric_limits<qint64>::max();
    // Gives the same result as no text at all, so a caller cannot tell a search for 0 from an
    // empty search by these two values.
    QTest::newRow("zero") << QStringLiteral("0") << QString() << qint64(0);
    // One more than the largest qint64, so the conversion fails and the digits are searched as a
    // word instead.
    QTest::newRow("too large for 64 bits") << QStringLiteral("9223372036854775808")
                                           << QStringLiteral("\"9223372036854775808*\"") << qint64(0);
    QTest::newRow("digits and letters") << QStringLiteral("12ab") << QStringLiteral("\"12ab*\"") << qint64(0);
    QTest::newRow("two numbers") << QStringLiteral("12 34") << QStringLiteral("\"12*\" AND \"34*\"") << qint64(0);
    QTest::newRow("two words, one starred") << QStringLiteral("hel wor*") << QStringLiteral("\"hel*\" AND \"wor*\"")
                                            << qint64(0);
    QTest::newRow("repeated spaces") << QStringLiteral("  hel   wor ") << QStringLiteral("\"hel*\" AND \"wor*\"")
                                     << qint64(0);
    // Stars typed by the user are removed without splitting the word, and a term made only of
    // stars disappears. The one star left is the one added for the prefix search.
    QTest::newRow("stars anywhere") << QStringLiteral("**he*l** *") << QStringLiteral("\"hel*\"") << qint64(0);
    // Only blanks separate terms. The quote inside wo"r becomes a blank within its term, giving
    // the phrase "wo r*", where just the last word is a prefix. The final pair of quotes leaves
    // nothing and yields no term.
    QTest::newRow("quotes split words") << QStringLiteral("\"hel\" wo\"r \"\"")
                                        << QStringLiteral("\"hel*\" AND \"wo r*\"") << qint64(0);
    QTest::newRow("tab stays inside the term") << QStringLiteral("a\tb") << QStringLiteral("\"a b*\"") << qint64(0);
    QTest::newRow("lone parenthesis, no term") << QStringLiteral("(") << QString() << qint64(0);
    QTest::newRow("punctuation only") << QStringLiteral("hel - ( ^") << QStringLiteral("\"hel*\"") << qint64(0);
    QTest::newRow("trailing punctuation") << QStringLiteral("hel) ^wor") << QStringLiteral("\"hel*\" AND \"wor*\"")
                                          << qint64(0);
    QTest::newRow("operators stay words") << QStringLiteral("a OR b")
                                          << QStringLiteral("\"a*\" AND \"OR*\" AND \"b*\"") << qint64(0);
}

void TestSqlQueryFilter::searchText()
{
    QFETCH(QString, text);
    QFETCH(QString, matchString);
    QFETCH(qint64, numericFilter);

    const SqlQueryFilter filter(text, 0, 10);
    QCOMPARE(filter.matchString(), matchString);
    QCOMPARE(filter.numericFilter(), numericFilter);
}

// Calls the static function directly, so 1234 gives a quoted prefix term here, although the
// constructor leaves the match string empty for the same text.
void TestSqlQueryFilter::matchStringIgnoresNumbers()
{
    // Only the constructor tells numbers apart; the match expression treats them as words.
    QCOMPARE(SqlQueryFilter::makeFTSMatchString(QStringLiteral("1234")), QStringLiteral("\"1234*\""));
    QCOMPARE(SqlQueryFilter::makeFTSMatchString(QStringLiteral(" ")), QString());
}

void TestSqlQueryFilter::matchStringIsSafeFtsSyntax_data()
{
    // Ids must be listed in ascending order, because the query sorts by entity_id and the lists
    // are compared element by element.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("ids");

    // Without quoting, most of these would be operators, column filters or syntax errors.
    QTest::newRow("prefix") << QStringLiteral("hel") << QList<int>{1, 2};
    QTest::newRow("case-insensitive") << QStringLiteral("HEL") << QList<int>{1, 2};
    // Relies on SQLite's enhanced FTS query syntax, where AND between terms is an operator. In the
    // standard syntax it would be a word to find, and row 1 does not contain it.
    QTest::newRow("all words must match") << QStringLiteral("hel wor*") << QList<int>{1};
    // Row 2 has "Help desk" but no word starting with "or", so nothing matches. This shows that OR
    // is searched for and does not combine the terms.
    QTest::newRow("OR is a word") << QStringLiteral("hel OR desk") << QList<int>{};
    QTest::newRow("OR alone") << QStringLiteral("OR") << QList<int>{3};
    QTest::newRow("NEAR is a word") << QStringLiteral("hel NEAR wor") << QList<int>{};
    QTest::newRow("NEAR alone") << QStringLiteral("NEAR") << QList<int>{4};
    QTest::newRow("AND alone") << QStringLiteral("AND") << QList<int>{8};
    QTest::newRow("NOT is a word") << QStringLiteral("hel NOT") << QList<int>{};
    QTest::newRow("leading minus") << QStringLiteral("-stop") << QList<int>{5};
    // The default tokenizer also splits the stored text at the hyphen, so row 6 holds foo and bar
    // as neighbouring words.
    QTest::newRow("hyphenated") << QStringLiteral("foo-bar") << QList<int>{6};
    QTest::newRow("parentheses") << QStringLiteral("(kunde) (berlin") << QList<int>{7};
    QTest::newRow("closing parenthesis") << QStringLiteral("world)") << QList<int>{1};
    QTest::newRow("prefix before parenthesis") << QStringLiteral("hel)") << QList<int>{1, 2};
    QTest::newRow("word and a lone minus") << QStringLiteral("hel -") << QList<int>{1, 2};
    // As an FTS4 anchor, the caret would demand the first word of the column. In row 1 "World"
    // comes second, so a hit proves that the caret has no effect.
    QTest::newRow("anchor is a plain character") << QStringLiteral("^wor") << QList<int>{1};
    QTest::newRow("colon") << QStringLiteral("Kunde:") << QList<int>{7};
    // Becomes one phrase of field, value and hel as a prefix, which no row contains. A real column
    // filter with that prefix would find rows 1 and 2.
    QTest::newRow("column filter is text") << QStringLiteral("field_value:hel") << QList<int>{};
    QTest::newRow("unbalanced quote before") << QStringLiteral("\"hel") << QList<int>{1, 2};
    QTest::newRow("unbalanced quote after") << QStringLiteral("wor\"") << QList<int>{1};
    QTest::newRow("quoted phrase") << QStringLiteral("\"say quot\"") << QList<int>{9};
    QTest::newRow("apostrophe") << QStringLiteral("don't") << QList<int>{5};
    // The star is dropped and the halves join to meyer, which finds row 7. The exact phrase splits
    // at a star instead.
    QTest::newRow("star in the middle") << QStringLiteral("me*yer") << QList<int>{7};
}

void TestSqlQueryFilter::matchStringIsSafeFtsSyntax()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, ids);

    const QString match = SqlQueryFilter(text, 0, 10).matchString();
    // Each row of this table needs at least one searchable word and must not be a plain number, or
    // there would be no expression to run.
    QVERIFY(!match.isEmpty());
    {
        // The enclosing block destroys the query before the lock depth is compared, so the check
        // sees the state after its cleanup.
        OrvoSqlQuery query(&m_db);
        QVERIFY(query.prepare(
            QStringLiteral("SELECT entity_id FROM t_fts WHERE field_value MATCH :match ORDER BY entity_id")));
        query.bindValue(QStringLiteral(":match"), match);
        QVERIFY2(query.exec(), qPrintable(query.errorDescription()));
        QList<int> found;
        while (query.next())
            found.append(query.value(0).toInt());
        QCOMPARE(found, ids);
    }
    QCOMPARE(Database::lockDepth(), 0);
}

// Unlike the match string, the phrase has no prefix star and no AND: all words go into one pair of
// quotes and must appear whole, adjacent and in this order.
void TestSqlQueryFilter::exactPhrase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QList<int>>("ids");

    QTest::newRow("whole word") << QStringLiteral("hello") << QStringLiteral("\"hello\"") << QList<int>{1};
    QTest::newRow("prefix finds nothing") << QStringLiteral("hel") << QStringLiteral("\"hel\"") << QList<int>{};
    QTest::newRow("words in a row") << QStringLiteral("Hello  World") << QStringLiteral("\"Hello World\"")
                                    << QList<int>{1};
    QTest::newRow("words out of order") << QStringLiteral("world hello") << QStringLiteral("\"world hello\"")
                                        << QList<int>{};
    QTest::newRow("separators become blanks") << QStringLiteral("foo-bar") << QStringLiteral("\"foo bar\"")
                                              << QList<int>{6};
    // The star acts as a separator here, so foo*bar* becomes "foo bar" and not "foobar", and the
    // trailing star does not turn bar into a prefix.
    QTest::newRow("star is a separator, no prefix")
        << QStringLiteral("foo*bar*") << QStringLiteral("\"foo bar\"") << QList<int>{6};
    QTest::newRow("operator is a word") << QStringLiteral("OR") << QStringLiteral("\"OR\"") << QList<int>{3};
    QTest::newRow("quotes are dropped") << QStringLiteral("\"quoted\"") << QStringLiteral("\"quoted\"")
                                        << QList<int>{9};
    QTest::newRow("column filter is text") << QStringLiteral("field_value:hello")
                                           << QStringLiteral("\"field value hello\"") << QList<int>{};
    QTest::newRow("punctuation only") << QStringLiteral(" -(^ ") << QString() << QList<int>{};
    QTest::newRow("empty") << QString() << QString() << QList<int>{};
}

void TestSqlQueryFilter::exactPhrase()
{
    QFETCH(QString, text);
    QFETCH(QString, phrase);
    QFETCH(QList<int>, ids);

    QCOMPARE(SqlQueryFilter::makeFTSExactPhrase(text), phrase);
    // Text without any word gives an empty phrase, which is not sent to MATCH. The ids column has
    // no effect for such rows.
    if (phrase.isEmpty())
        return;
    OrvoSqlQuery query(&m_db);
    QVERIFY(query.prepare(QStringLiteral("SELECT entity_id FROM t_fts WHERE field_value MATCH :match ORDER BY entity_id")));
    query.bindValue(QStringLiteral(":match"), phrase);
    QVERIFY2(query.exec(), qPrintable(query.errorDescription()));
    QList<int> found;
    while (query.next())
        found.append(query.value(0).toInt());
    QCOMPARE(found, ids);
}

void TestSqlQueryFilter::readsTheRequest_data()
{
    using AppServer::EventData;
    QTest::addColumn<QList<EventData>>("params");
    QTest::addColumn<QString>("matchString");
    QTest::addColumn<qint64>("numericFilter");
    QTest::addColumn<int>("offsetPosition");
    QTest::addColumn<int>("offsetCount");

    // The count of 50000 is cut to 10000, so the paging limits hold for values taken from a
    // request too, while the position of 20 passes unchanged.
    QTest::newRow("all three") << QList<EventData> { EventData(QStringLiteral("filterString"), QStringLiteral("hel wor")),
                                                     EventData(QStringLiteral("offsetPosition"), 20),
                                                     EventData(QStringLiteral("offsetCount"), 50000) }
                               << QStringLiteral("\"hel*\" AND \"wor*\"") << qint64(0) << 20 << 10000;
    QTest::newRow("numeric search") << QList<EventData> { EventData(QStringLiteral("filterString"), QStringLiteral("1234")) }
                                    << QString() << qint64(1234) << 0 << 0;
    // Missing parameters are not an error: the text counts as empty, and position and count both
    // become 0.
    QTest::newRow("nothing given") << QList<EventData>() << QString() << qint64(0) << 0 << 0;
}

void TestSqlQueryFilter::readsTheRequest()
{
    using namespace AppServer;
    QFETCH(QList<EventData>, params);
    QFETCH(QString, matchString);
    QFETCH(qint64, numericFilter);
    QFETCH(int, offsetPosition);
    QFETCH(int, offsetCount);

    // Passes the parameters through a built request instead of setting the filter directly, so
    // building, parsing and reading by parameter name are tested together.
    RequestEvent request(RequestFactory::buildWithGuid(QStringLiteral("{00000000-0000-0000-0000-000000000001}"),
                                                       EventTarget(QStringLiteral("TaskServer"), QStringLiteral("TaskList")),
                                                       AuthData(), params),
                         nullptr);
    // Must come before listFilter, which reads the parameters from the parsed request.
    QVERIFY(request.parse());
    const SqlQueryFilter filter = ServerFunction::listFilter(&request);
    QCOMPARE(filter.matchString(), matchString);
    QCOMPARE(filter.numericFilter(), numericFilter);
    QCOMPARE(filter.offsetPosition(), offsetPosition);
    QCOMPARE(filter.offsetCount(), offsetCount);
}

// Provides a main function with a QCoreApplication, so no display is needed. The moc include after
// it is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSqlQueryFilter)
#include "tst_sqlqueryfilter.moc"
