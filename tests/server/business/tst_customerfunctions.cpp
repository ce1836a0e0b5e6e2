// The customer module over the wire: "CustomerList" (the name order without regard to case,
// the search on name or firm, paging) and the rights of "CustomerCreate" and
// "CustomerSetProperties" (creating takes write_invoice, writing takes write_user), with
// "CustomerGetProperties" reading what was written and the pushes reaching the other sessions.

#include "support/businessaccount.h"
#include "support/sqlrows.h"

#include <QTest>

using namespace AppServer;
using namespace BusinessAccount;

// The slots share one server, and QTest runs them in the order they are declared. That order
// matters: list() expects exactly the customers made in initTestCase, while rightsOfWrites() and
// rateAndIntervalAreNumbers() leave further named ones behind. A slot that adds named customers
// belongs after list().
class TestCustomerFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void list_data();
    void list();
    void listReadsTheRequestedProperties();
    void rightsOfWrites_data();
    void rightsOfWrites();
    void createIsAllOrNothing();
    void rateAndIntervalAreNumbers_data();
    void rateAndIntervalAreNumbers();

private:
    // Sends to the customer module and hands back the raw answer, so refusals can be checked by
    // their code.
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        return BusinessAccount::ask(m_fixture, session, customerModule(), function, params);
    }
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // A customer made over the wire by the administrator, labelled label.
    bool addCustomer(const QString& label, const QVariantMap& properties);

    TaskServerFixture m_fixture;
};

void TestCustomerFunctions::initTestCase()
{
    // A skip here skips all the test functions, since nothing can run without the server.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    serve(m_fixture.setup);
    QVERIFY(m_fixture.start(&addUsers));
    // Binary order would put "Bertha Adler" and "Dieter Holzmann" first.
    QVERIFY(addCustomer("anton", {{"name", "anton Berger"}, {"firm", "Zimmerei Holz"}}));
    // "Adler" stands in both the name and the firm, so a search can be tried within either one.
    QVERIFY(addCustomer("bertha", {{"name", "Bertha Adler"}, {"firm", "Adler Logistik"}}));
    // Has no firm, so only the name can find this customer.
    QVERIFY(addCustomer("carla", {{"name", "carla Zander"}}));
    // Matches "holz" by name, where "anton" matches by firm. The 42 in the firm is there for the
    // row with a number as the filter.
    QVERIFY(addCustomer("dieter", {{"name", "Dieter Holzmann"}, {"firm", "Nordbau 42"}}));
    // Without a name a customer is never listed, whatever its firm.
    QVERIFY(addCustomer("unnamed", {{"firm", "Holzhandel Ohnename"}}));
    // Would sort before "anton Berger" and also match "holz", so it would show up in several rows
    // if the list did not leave out deleted customers.
    QVERIFY(addCustomer("deleted", {{"name", "Anna Geloescht"}, {"firm", "Holz"}}));
    // The flag is set directly in the table. guid() needs the label, so the customer has to be
    // added first.
    QVERIFY(SqlRows::run(m_fixture.database(), "UPDATE entity_data SET deleted = 1 WHERE guid = ?", {guid("deleted")}));
}

void TestCustomerFunctions::cleanupTestCase()
{
    m_fixture.stop();
}

// Stores the new guid under the label, which lets list() turn answers back into labels. On a
// refusal it returns false and records nothing.
bool TestCustomerFunctions::addCustomer(const QString& label, const QVariantMap& properties)
{
    const RawAnswer answer = ask("admin", "CustomerCreate", {{"properties", properties}});
    if (answer.code != 0)
        return false;
    m_fixture.account.insert(label, answer.data.value("guid").toString());
    return true;
}

void TestCustomerFunctions::list_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QStringList>("customers");

    // Sorted by the whole name as written, first name first; by surname "bertha" (Adler) would
    // lead.
    const QStringList all{"anton", "bertha", "carla", "dieter"};
    // An empty filter string leaves the list unfiltered.
    const auto page = [](const QString& filter, int position, int count) {
        return QVariantMap{{"filterString", filter}, {"offsetPosition", position}, {"offsetCount", count}};
    };
    QTest::newRow("names without regard to case") << page(QString(), 0, 10) << all;
    QTest::newRow("a count of 0 lists nothing") << page(QString(), 0, 0) << QStringList();
    // A missing count behaves like 0, so a client has to send one to get anything.
    QTest::newRow("no count lists nothing") << QVariantMap() << QStringList();
    // The position counts customers, not pages: 1 with a count of 2 gives the entries at index 1
    // and 2. Read as a page number it would give "carla" and "dieter".
    QTest::newRow("second page") << page(QString(), 1, 2) << QStringList{"bertha", "carla"};
    // With four customers the indexes run from 0 to 3, so 4 is the first one past the end. That is
    // an empty list, not an error.
    QTest::newRow("beyond the end") << page(QString(), 4, 10) << QStringList();
    // Found as the start of a word in any case: "Holz" in the firm of "anton", "Holzmann" in the
    // name of "dieter". "unnamed" and "deleted" have matching firms and still stay out.
    QTest::newRow("word in a name or a firm") << page("holz", 0, 10) << QStringList{"anton", "dieter"};
    // Words already match by their beginning, so the star adds nothing.
    QTest::newRow("a trailing star searches alike") << page("HOLZ*", 0, 10) << QStringList{"anton", "dieter"};
    // "ber" fits Bertha and Berger, but no word begins with "add"; Adler begins with "adl".
    QTest::newRow("the second word must match too") << page("ber add", 0, 10) << QStringList();
    QTest::newRow("two word prefixes in the name") << page("bert adl", 0, 10) << QStringList{"bertha"};
    // The order of the words does not matter: the firm is "Adler Logistik".
    QTest::newRow("two words in the firm") << page("log adl", 0, 10) << QStringList{"bertha"};
    // Both words must occur in the name, or both in the firm.
    QTest::newRow("one word in the name, one in the firm") << page("bertha logistik", 0, 10) << QStringList();
    // Used as a filter, "42" would find only "dieter" through "Nordbau 42". It is ignored instead,
    // so all four remain, and position 1 skips "anton".
    QTest::newRow("a number filters nothing") << page("42", 1, 10) << QStringList{"bertha", "carla", "dieter"};
    // As an operator, OR would find "anton", "carla" and "dieter". As plain text it is one more
    // word that has to match, and nobody has all three.
    QTest::newRow("search syntax is text") << page("holz OR zander", 0, 10) << QStringList();
    // The quotes drop out and the lone apostrophe adds no word, which leaves the search for holz.
    QTest::newRow("quotes are text") << page("\"holz\" '", 0, 10) << QStringList{"anton", "dieter"};
}

void TestCustomerFunctions::list()
{
    QFETCH(QVariantMap, params);
    QFETCH(QStringList, customers);

    const RawAnswer answer = ask("none", "CustomerList", params);
    QCOMPARE(answer.code, 0);
    QStringList listed;
    // Labels instead of guids make a failed comparison readable, and the order of the answer is
    // kept, so the sorting is tested too.
    for (const QVariant& object : answer.data.value("objects").toList())
        listed << m_fixture.account.labelOf(object.toMap().value("guid").toString());
    QCOMPARE(listed, customers);
}

void TestCustomerFunctions::listReadsTheRequestedProperties()
{
    // No position is sent, so the list starts at its beginning. Only the firm of "anton" contains
    // the word.
    const RawAnswer answer = ask("none", "CustomerList",
                                 {{"filterString", "zimmerei"}, {"offsetCount", 5}, {"properties", QStringList{"name", "firm", "iban"}}});
    QCOMPARE(answer.code, 0);
    // "iban" is no customer key: skipped.
    QCOMPARE(answer.data.value("objects").toList(),
             QVariantList({QVariantMap{{"guid", guid("anton")}, {"name", "anton Berger"}, {"firm", "Zimmerei Holz"}}}));
    // A customer the list leaves out still reads.
    const RawAnswer read = ask("none", "CustomerGetProperties",
                               {{"guids", QStringList{guid("unnamed")}}, {"properties", QStringList{"name", "firm"}}});
    // A value that is not stored is missing from the object; it does not come back as an empty
    // name.
    QCOMPARE(read.data.value("objects").toList(),
             QVariantList({QVariantMap{{"guid", guid("unnamed")}, {"firm", "Holzhandel Ohnename"}}}));
}

void TestCustomerFunctions::rightsOfWrites_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<int>("createCode");
    QTest::addColumn<int>("setCode");

    QTest::newRow("login only") << "none" << 6 << 6;
    // This row tells the two rights apart: the clerk may create a customer but then may not change
    // even that one.
    QTest::newRow("write_invoice") << "clerk" << 0 << 6;
    QTest::newRow("write_invoice and write_user") << "keeper" << 0 << 0;
    QTest::newRow("administrator") << "admin" << 0 << 0;
}

void TestCustomerFunctions::rightsOfWrites()
{
    QFETCH(QString, session);
    QFETCH(int, createCode);
    QFETCH(int, setCode);

    // The data tag makes the name different in each row, as it also serves as the account label
    // further down.
    const QString name = QStringLiteral("Kunde %1").arg(QTest::currentDataTag());
    QMap<QString, int> from = m_fixture.settle();
    const RawAnswer created = ask(session, "CustomerCreate", {{"properties", QVariantMap{{"name", name}}}});
    QCOMPARE(created.code, createCode);
    QString customer = created.data.value("guid").toString();
    if (createCode == 0) {
        // In the administrator's row the loop covers the requester too, so the push is expected in
        // the session that asked as well.
        for (const char* other : {"admin", "none"})
            QVERIFY(m_fixture.waitForGuid(other, from.value(other), customerCreated(), customer));
    } else {
        // Has to come before addCustomer, whose own create sends pushes.
        QVERIFY(m_fixture.nobodyReceivedSince(from));
        // The refused session made no customer, so the administrator makes one for the second half
        // of the test to change.
        QVERIFY(addCustomer(name, {{"name", name}}));
        customer = guid(name);
    }

    // Marks and snapshot are taken again, because the create above has changed the rows and sent
    // pushes in either case.
    from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    const QVariantMap change{{"guid", customer}, {"city", "Bremen"}, {"rate", 95}};
    QCOMPARE(ask(session, "CustomerSetProperties", {{"objects", QVariantList{change}}}).code, setCode);
    // After a refusal there is nothing to read back, so the row ends here.
    if (setCode != 0) {
        QCOMPARE(m_fixture.snapshot(), before);
        QVERIFY(m_fixture.nobodyReceivedSince(from));
        return;
    }
    QVERIFY(m_fixture.waitForGuid("none", from.value("none"), customerModified(), customer));
    const RawAnswer read = ask("none", "CustomerGetProperties",
                               {{"guids", QStringList{customer}}, {"properties", QStringList{"city", "rate", "lastModifiedWriter"}}});
    const QVariantMap stored = read.data.value("objects").toList().value(0).toMap();
    QCOMPARE(stored.value("city").toString(), QStringLiteral("Bremen"));
    // Compared as text, so the check holds whether the rate returns as the number 95 or as "95".
    QCOMPARE(stored.value("rate").toString(), QStringLiteral("95"));
    // The writer comes as a map with a guid inside and names the session that made the change.
    QCOMPARE(stored.value("lastModifiedWriter").toMap().value("guid").toString(), guid(session));
}

void TestCustomerFunctions::createIsAllOrNothing()
{
    const int customers = countOf(m_fixture, CustomerType);
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    // Makes writing the city fail, so the create breaks off although "keeper" has the right and
    // both values are valid.
    QVERIFY(SqlRows::run(m_fixture.database(), "CREATE TRIGGER customerfunctions_no_city BEFORE INSERT ON"
                                               " field_city_data BEGIN SELECT RAISE(ABORT, 'no city'); END"));
    const RawAnswer failed =
        ask("keeper", "CustomerCreate", {{"properties", QVariantMap{{"name", "Halb"}, {"city", "Kiel"}}}});
    // Dropped before any check can end the slot; rightsOfWrites() shows that an ordinary change
    // also writes a city.
    QVERIFY(SqlRows::run(m_fixture.database(), "DROP TRIGGER customerfunctions_no_city"));
    // 5 marks a create that failed while being carried out; the request below is refused with 3.
    QCOMPARE(failed.code, 5);
    QCOMPARE(failed.message, QStringLiteral("Failed to create Customer"));
    // A key the client may not write: nothing either.
    QCOMPARE(ask("keeper", "CustomerCreate", {{"properties", QVariantMap{{"name", "Halb"}, {"userAvatarGuid", "x"}}}}).code,
             3);
    // One snapshot from before both attempts covers the two of them.
    QCOMPARE(m_fixture.snapshot(), before);
    QCOMPARE(countOf(m_fixture, CustomerType), customers);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

// A client sends the rate and the billing interval as numbers; a text reading as one, a flag or
// a list is refused by both writing functions before anything is written, the empty text
// clears the value.
void TestCustomerFunctions::rateAndIntervalAreNumbers_data()
{
    QTest::addColumn<QString>("key");
    // The column holds a QVariant, so the rows have to wrap their values: QTest checks that the
    // type of each value fits its column. The type inside is what the server is tested on.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("code");

    QTest::newRow("rate, a number") << "rate" << QVariant(85.5) << 0;
    QTest::newRow("rate, a whole number") << "rate" << QVariant(90) << 0;
    QTest::newRow("rate, the empty text") << "rate" << QVariant(QString("")) << 0;
    // Would convert to 85.5, so it is refused for its type and not for its content.
    QTest::newRow("rate, a numeric text") << "rate" << QVariant(QString("85.5")) << 3;
    QTest::newRow("rate, a text") << "rate" << QVariant(QString("teuer")) << 3;
    // QVariant would turn true into 1, so a check by conversion alone would let it pass as a rate.
    QTest::newRow("rate, a flag") << "rate" << QVariant(true) << 3;
    QTest::newRow("rate, a list") << "rate" << QVariant(QVariantList{85.5}) << 3;
    QTest::newRow("interval, a number") << "interval" << QVariant(900.0) << 0;
    QTest::newRow("interval, a numeric text") << "interval" << QVariant(QString("900")) << 3;
}

void TestCustomerFunctions::rateAndIntervalAreNumbers()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, code);

    // Made once and reused by the later rows, and made before the marks and the snapshot so that
    // it does not count as a change.
    if (!m_fixture.account.contains("rated"))
        QVERIFY(addCustomer("rated", {{"name", "Rita Rate"}}));
    const int customers = countOf(m_fixture, CustomerType);
    QMap<QString, int> from = m_fixture.settle();
    QString before = m_fixture.snapshot();
    // Each accepted row leaves another "Neu" behind, which is why the number of customers is taken
    // anew per row.
    const RawAnswer created =
        ask("admin", "CustomerCreate", {{"properties", QVariantMap{{"name", "Neu"}, {key, value}}}});
    QCOMPARE(created.code, code);
    if (code != 0) {
        QCOMPARE(m_fixture.snapshot(), before);
        QCOMPARE(countOf(m_fixture, CustomerType), customers);
        QVERIFY(m_fixture.nobodyReceivedSince(from));
    }

    // An accepted create has written rows and sent pushes, so the second half needs its own
    // starting point.
    from = m_fixture.settle();
    before = m_fixture.snapshot();
    // The city is valid and changes along with the key: had it been written before the refusal,
    // the snapshot would show it.
    const QVariantMap change{{"guid", guid("rated")}, {"city", "Bremen"}, {key, value}};
    QCOMPARE(ask("admin", "CustomerSetProperties", {{"objects", QVariantList{change}}}).code, code);
    if (code != 0) {
        QCOMPARE(m_fixture.snapshot(), before);
        QVERIFY(m_fixture.nobodyReceivedSince(from));
        return;
    }
    // Reads back only the key under test. The comparison below is numeric, so 90 matches both as a
    // number and as "90".
    const RawAnswer read =
        ask("admin", "CustomerGetProperties", {{"guids", QStringList{guid("rated")}}, {"properties", QStringList{key}}});
    // Stored as text: the empty text reads as 0, a number as its text.
    QCOMPARE(read.data.value("objects").toList().value(0).toMap().value(key).toDouble(), value.toDouble());
}

// Builds a separate test program with its own main(); the moc output below supplies the slots
// declared in this .cpp.
QTEST_MAIN(TestCustomerFunctions)
#include "tst_customerfunctions.moc"
