// The business module over the wire: "BusinessCreate", "BusinessList", "BusinessGetProperties"
// and "BusinessSetProperties" with their rights, their refusals (which keep nothing and push
// nothing), a create that fails half-way (a temporary SQLite trigger) and the pushes that reach
// the other subscribed sessions after the commit. Rows are read with the sqlite3 shell.

#include "support/businessaccount.h"
#include "support/sqlrows.h"

#include <QTest>

using namespace AppServer;
using namespace BusinessAccount;

namespace {

constexpr int Wait = TaskServerFixture::Wait;

// Takes values by copy, so the caller's map stays as it was. A "guid" already in the map is
// replaced by the argument.
QVariantMap object(const QString& guid, QVariantMap values)
{
    values.insert(QStringLiteral("guid"), guid);
    return values;
}

} // namespace

// One server and one database serve every test slot: they start in initTestCase and stop in
// cleanupTestCase. Businesses made by one slot stay for the next, so a test that needs an
// unchanged state compares with a snapshot, a count or a push mark taken inside itself, not with
// fixed totals. The sessions "admin", "clerk", "keeper" and "none" stand for users with different
// rights.
class TestBusinessFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void createListGetSetReachOtherSessions();
    void listAndGetEdges();
    void refusalsKeepNothing_data();
    void refusalsKeepNothing();
    void createFailingHalfWayKeepsNothing();
    void setFailingOnALaterObjectKeepsNothing();
    void invoiceCounterTakesWholeNumbers();

private:
    // Fixes the fixture and the business module for all calls here. The raw answer comes back
    // unchecked, so a test can look at the code, message and data of a refusal just as at those of
    // a success.
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        return BusinessAccount::ask(m_fixture, session, businessModule(), function, params);
    }
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    // The stored text of the business in that field table ("name" for field_name_data).
    QString textOf(const QString& businessGuid, const QString& field) const
    {
        // The field tables know only the entity_id, so the guid is looked up through entity_data.
        // For "iban" the table becomes field_iban_data. Both arguments go into the SQL as they
        // are: pass a plain field name and a guid, nothing with quotes.
        return cell(QStringLiteral("SELECT field_value FROM field_%1_data JOIN entity_data USING (entity_id)"
                                   " WHERE guid = '%2'").arg(field, businessGuid));
    }
    // A business made over the wire by the administrator.
    QString newBusiness(const QVariantMap& properties);

    // QTest runs all slots on the same object, so labels added to this fixture's account by one
    // data row, such as "target", are still there for the next.
    TaskServerFixture m_fixture;
};

void TestBusinessFunctions::initTestCase()
{
    // A non-null result is the reason for skipping. QSKIP inside initTestCase skips all test
    // functions of the class, not just this one.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    serve(m_fixture.setup);
    QVERIFY(m_fixture.start(&addUsers));
}

void TestBusinessFunctions::cleanupTestCase()
{
    // QTest calls this even when initTestCase skipped or failed, so stop() can run on a fixture
    // whose start() was never reached.
    m_fixture.stop();
}

// Returns the guid the server answered, or an empty string if the answer holds none. QVERIFY and
// QCOMPARE cannot be used here because they leave the function with a plain return, so a refusal
// is only logged and the caller has to look at the guid.
QString TestBusinessFunctions::newBusiness(const QVariantMap& properties)
{
    const RawAnswer answer = ask(QStringLiteral("admin"), QStringLiteral("BusinessCreate"), {{"properties", properties}});
    if (answer.code != 0)
        qWarning() << "BusinessCreate answered" << answer.code << answer.message;
    return answer.data.value(QStringLiteral("guid")).toString();
}

void TestBusinessFunctions::createListGetSetReachOtherSessions()
{
    // The marks say, per session, where its received pushes stood before the request. Taken any
    // later, they could already include the push the test waits for.
    QMap<QString, int> from = m_fixture.settle();
    // Serves both as the value sent and as the value expected back. QVariant compares across
    // numeric types, so the 19 still matches if it returns as a double.
    const QVariantList taxes{QVariantMap{{"name", "VAT"}, {"percent", 19}}};
    const RawAnswer created = ask("clerk", "BusinessCreate",
                                  {{"properties", QVariantMap{{"name", "Nordlicht GmbH"},
                                                              {"iban", "DE02120300000000202051"},
                                                              {"taxes", taxes}}}});
    QCOMPARE(created.code, 0);
    const QString business = created.data.value("guid").toString();
    QVERIFY(!business.isEmpty());
    // Reads the row past the server, which shows the name was stored and not merely echoed in an
    // answer.
    QCOMPARE(textOf(business, "name"), QStringLiteral("Nordlicht GmbH"));
    // Another session learns of it with the requester named.
    QVERIFY(m_fixture.waitForGuid("none", from.value("none"), businessCreated(), business));
    // value(0) gives an empty entry if there is no push, so a missing one fails the comparison
    // instead of reading out of range. The wait above makes sure the push has arrived by now.
    QCOMPARE(m_fixture.pushesSince("none", from.value("none"), businessCreated()).value(0).value("requestUserGuid")
                 .toString(),
             guid("clerk"));

    // Every logged-in user lists and reads businesses.
    const RawAnswer listed = ask("none", "BusinessList", {{"properties", QStringList{"name", "iban"}}});
    QCOMPARE(listed.code, 0);
    const QVariantMap expected{{"guid", business}, {"name", "Nordlicht GmbH"}, {"iban", "DE02120300000000202051"}};
    // The whole map has to match, so an extra or a missing key fails too. The test looks for the
    // object within the list rather than comparing the whole list, as other businesses may be
    // stored.
    QVERIFY2(listed.data.value("objects").toList().contains(expected), qPrintable(QVariant(listed.data).toString()));
    const RawAnswer read = ask("none", "BusinessGetProperties",
                               {{"guids", QStringList{business}}, {"properties", QStringList{"name", "taxes", "creator"}}});
    QCOMPARE(read.code, 0);
    const QVariantMap readObject = read.data.value("objects").toList().value(0).toMap();
    QCOMPARE(readObject.value("name").toString(), QStringLiteral("Nordlicht GmbH"));
    QCOMPARE(readObject.value("taxes").toList(), taxes);
    // The client never sent a creator: the server sets it from the session that made the request
    // and answers it as a plain guid.
    QCOMPARE(readObject.value("creator").toString(), guid("clerk"));

    // New marks, so that the checks below start after everything the create caused.
    from = m_fixture.settle();
    // Covers both kinds of write in one request: the name replaces a stored value, while the bic
    // had none before.
    QCOMPARE(ask("keeper", "BusinessSetProperties",
                 {{"objects", QVariantList{object(business, {{"name", "Nordlicht AG"}, {"bic", "BYLADEM1001"}})}}})
                 .code,
             0);
    QCOMPARE(textOf(business, "name"), QStringLiteral("Nordlicht AG"));
    QCOMPARE(textOf(business, "bic"), QStringLiteral("BYLADEM1001"));
    // These are the sessions other than the requester's; whether "keeper" gets its own push is not
    // tested here.
    for (const char* session : {"admin", "clerk", "none"}) {
        QVERIFY2(m_fixture.waitForGuid(session, from.value(session), businessModified(), business), qPrintable(session));
        QCOMPARE(m_fixture.pushesSince(session, from.value(session), businessModified()).value(0).value("requestUserGuid")
                     .toString(),
                 guid("keeper"));
    }
}

void TestBusinessFunctions::listAndGetEdges()
{
    const QString kept = newBusiness({{"name", "Kept"}});
    // An empty property map is a valid create. The result is a business that has a guid but no
    // stored name, which the list and get checks below rely on.
    const QString unnamed = newBusiness({});
    const QString gone = newBusiness({{"name", "Gone"}});
    QVERIFY(!kept.isEmpty() && !unnamed.isEmpty() && !gone.isEmpty());
    // Sets the flag directly in the table and leaves the name row in place, so the server can
    // leave this business out only by looking at the deleted column.
    QVERIFY(SqlRows::run(m_fixture.database(), "UPDATE entity_data SET deleted = 1 WHERE guid = ?", {gone}));

    // Without properties every live business gives its guid alone; a deleted one none.
    const QVariantList listed = ask("none", "BusinessList", {}).data.value("objects").toList();
    QVERIFY(listed.contains(QVariantMap{{"guid", kept}}));
    QVERIFY(listed.contains(QVariantMap{{"guid", unnamed}}));
    QVERIFY(!listed.contains(QVariantMap{{"guid", gone}}));
    // The lookups above would not notice a business listed twice or an entry that does not belong;
    // equal sizes do.
    QCOMPARE(listed.size(), countOf(m_fixture, BusinessType));

    // A repeated guid is answered once; one without the requested values, a deleted one, a task
    // and an unknown guid are left out.
    const RawAnswer read = ask("none", "BusinessGetProperties",
                               {{"guids", QStringList{kept, unnamed, kept, gone, guid("TP"), TaskServerFixture::unknownGuid()}},
                                {"properties", QStringList{"name"}}});
    // Guids that cannot be answered shorten the list; they do not turn the request into an error.
    QCOMPARE(read.code, 0);
    QCOMPARE(read.data.value("objects").toList(), QVariantList({QVariantMap{{"guid", kept}, {"name", "Kept"}}}));
    // An empty property list is valid and selects nothing. Leaving the parameter out is something
    // else: that is refused with 3, see the row "get without properties".
    QCOMPARE(ask("none", "BusinessGetProperties", {{"guids", QStringList{kept}}, {"properties", QStringList()}})
                 .data.value("objects").toList(),
             QVariantList());
    // An object without guid is skipped.
    QCOMPARE(ask("clerk", "BusinessSetProperties", {{"objects", QVariantList{QVariantMap{{"name", "Nobody"}}}}}).code, 0);
}

void TestBusinessFunctions::refusalsKeepNothing_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    // The rows expect 6 where the session lacks the right and 3 where the right is there but a
    // parameter is missing, has the wrong type or holds a key or value that is not accepted.
    QTest::addColumn<int>("code");

    // Data rows are built before the test body first runs, so the business has no guid yet and the
    // rows use its label.
    const auto set = [](const QVariantMap& values) {
        return QVariantMap{{"objects", QVariantList{object("target", values)}}};
    };
    // The properties are valid here, which leaves the missing right as the only ground for
    // refusal.
    QTest::newRow("create without write_invoice")
        << "none" << "BusinessCreate" << QVariantMap{{"properties", QVariantMap{{"name", "Refused"}}}} << 6;
    // The name alone would be accepted. One key that may not be written refuses the whole request;
    // it is not dropped silently.
    QTest::newRow("create with a read-only key")
        << "clerk" << "BusinessCreate"
        << QVariantMap{{"properties", QVariantMap{{"name", "Refused"}, {"creationDate", "2020-01-01 00:00:00"}}}} << 3;
    QTest::newRow("create with a key the bundle lacks")
        << "clerk" << "BusinessCreate" << QVariantMap{{"properties", QVariantMap{{"name", "Refused"}, {"status", "open"}}}}
        << 3;
    QTest::newRow("create with properties that are no map")
        << "clerk" << "BusinessCreate" << QVariantMap{{"properties", "name=Refused"}} << 3;
    QTest::newRow("create with a negative invoice counter")
        << "clerk" << "BusinessCreate" << QVariantMap{{"properties", QVariantMap{{"name", "Refused"}, {"invoiceId", -1}}}}
        << 3;
    // QVariant would convert "7" to 7 without complaint, so this row holds the server to the type
    // that was sent, not to whether it converts.
    QTest::newRow("create with the invoice counter as a numeric text")
        << "clerk" << "BusinessCreate" << QVariantMap{{"properties", QVariantMap{{"name", "Refused"}, {"invoiceId", "7"}}}}
        << 3;
    // The same rule one level down: the percent inside an entry of the list is checked by type as
    // well.
    QTest::newRow("create with a tax rate as a numeric text")
        << "clerk" << "BusinessCreate"
        << QVariantMap{{"properties", QVariantMap{{"name", "Refused"},
                                                  {"taxes", QVariantList{QVariantMap{{"name", "VAT"}, {"percent", "19"}}}}}}}
        << 3;
    // "none" may read businesses, so this row and the next fail on the one parameter each leaves
    // out.
    QTest::newRow("get without properties") << "none" << "BusinessGetProperties"
                                            << QVariantMap{{"guids", QStringList{"target"}}} << 3;
    QTest::newRow("get without guids") << "none" << "BusinessGetProperties"
                                       << QVariantMap{{"properties", QStringList{"name"}}} << 3;
    // Without the "objects" parameter the request is refused, whereas an object that merely lacks
    // its guid is skipped with code 0.
    QTest::newRow("set without objects") << "clerk" << "BusinessSetProperties" << QVariantMap() << 3;
    QTest::newRow("set without write_invoice") << "none" << "BusinessSetProperties" << set({{"name", "Refused"}}) << 6;
    QTest::newRow("set of a key the bundle lacks")
        << "clerk" << "BusinessSetProperties" << set({{"name", "Refused"}, {"status", "open"}}) << 3;
    QTest::newRow("set of a tax rate that is no number")
        << "clerk" << "BusinessSetProperties"
        << set({{"name", "Refused"}, {"taxes", QVariantList{QVariantMap{{"name", "VAT"}, {"percent", "neunzehn"}}}}}) << 3;
    QTest::newRow("set of a tax rate as a numeric text")
        << "clerk" << "BusinessSetProperties"
        << set({{"name", "Refused"}, {"taxes", QVariantList{QVariantMap{{"name", "VAT"}, {"percent", "19"}}}}}) << 3;
    QTest::newRow("set of taxes that are no list")
        << "clerk" << "BusinessSetProperties" << set({{"name", "Refused"}, {"taxes", "19"}}) << 3;
}

void TestBusinessFunctions::refusalsKeepNothing()
{
    QFETCH(QString, session);
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);

    // The first row creates the target and later rows find it by its label. This has to come
    // before the marks and the snapshot, or the create itself would count as a change and as a
    // push.
    if (!m_fixture.account.contains("target"))
        m_fixture.account.insert("target", newBusiness({{"name", "Target"}}));
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    QCOMPARE(ask(session, function, params).code, code);
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestBusinessFunctions::createFailingHalfWayKeepsNothing()
{
    const int businesses = countOf(m_fixture, BusinessType);
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    // The entity and its name are written; the IBAN fails.
    QVERIFY(SqlRows::run(m_fixture.database(), "CREATE TRIGGER businessfunctions_no_iban BEFORE INSERT ON"
                                               " field_iban_data BEGIN SELECT RAISE(ABORT, 'no iban'); END"));
    // The server works on the database the trigger was put into, so its insert of the IBAN is
    // aborted in the middle of the create.
    const RawAnswer answer = ask("clerk", "BusinessCreate",
                                 {{"properties", QVariantMap{{"name", "Halfway"}, {"iban", "DE89370400440532013000"}}}});
    // Dropped before the answer is checked: a failing QCOMPARE leaves the slot at once, and a
    // trigger left behind would break later creates that carry an IBAN.
    QVERIFY(SqlRows::run(m_fixture.database(), "DROP TRIGGER businessfunctions_no_iban"));
    // 5 stands apart from the refusals 3 and 6: the request was acceptable, but carrying it out
    // failed.
    QCOMPARE(answer.code, 5);
    QCOMPARE(answer.message, QStringLiteral("Failed to create Business"));
    // The client must not be given the guid of an entity that no longer exists after the rollback.
    QVERIFY(answer.data.value("guid").toString().isEmpty());
    QCOMPARE(m_fixture.snapshot(), before);
    QCOMPARE(countOf(m_fixture, BusinessType), businesses);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

// All objects of one request succeed or fail together: the valid rename of the first must be
// undone when the second cannot be written.
void TestBusinessFunctions::setFailingOnALaterObjectKeepsNothing()
{
    const QString first = newBusiness({{"name", "First"}});
    const QString second = newBusiness({{"name", "Second"}});
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    // The key "bank" is stored in field_bank_name_data. The second business has no bank yet, so
    // setting one inserts a row and fires the trigger.
    QVERIFY(SqlRows::run(m_fixture.database(), "CREATE TRIGGER businessfunctions_no_bank BEFORE INSERT ON"
                                               " field_bank_name_data BEGIN SELECT RAISE(ABORT, 'no bank'); END"));
    const RawAnswer answer =
        ask("clerk", "BusinessSetProperties",
            {{"objects", QVariantList{object(first, {{"name", "First renamed"}}), object(second, {{"bank", "Sparkasse"}})}}});
    // As above, the trigger goes before any check on the answer can end the slot.
    QVERIFY(SqlRows::run(m_fixture.database(), "DROP TRIGGER businessfunctions_no_bank"));
    QCOMPARE(answer.code, 5);
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestBusinessFunctions::invoiceCounterTakesWholeNumbers()
{
    const QString business = newBusiness({{"name", "Counted"}, {"invoiceId", 7}});
    QVERIFY(!business.isEmpty());
    // Asks the server anew on each call. A failed read or a missing value falls through the chain
    // as 0, which is why the expected counters are 7 and 41.
    const auto counter = [&] {
        return ask("none", "BusinessGetProperties", {{"guids", QStringList{business}}, {"properties", QStringList{"invoiceId"}}})
            .data.value("objects").toList().value(0).toMap().value("invoiceId").toLongLong();
    };
    QCOMPARE(counter(), 7);
    // Setting replaces the counter and does not add to it: 7 becomes 41, not 48.
    QCOMPARE(ask("clerk", "BusinessSetProperties", {{"objects", QVariantList{object(business, {{"invoiceId", 41}})}}}).code,
             0);
    QCOMPARE(counter(), 41);

    // Not a whole number >= 0: refused before the other keys of the request are written.
    const QVariantList refused{-1, 2.5, "twelve", "12", QVariantList{3}};
    // -1 is whole but negative, 2.5 has a fraction, "12" is a text that would convert, and the
    // list holds a good number without being one.
    for (const QVariant& value : refused) {
        const QString before = m_fixture.snapshot();
        // The annotation is valid and sent along on purpose: if it were written before the counter
        // is refused, the snapshot would differ.
        const RawAnswer answer = ask("clerk", "BusinessSetProperties",
                                     {{"objects", QVariantList{object(business, {{"annotation", "changed"}, {"invoiceId", value}})}}});
        // QVERIFY2 puts the value into the failure message, since the loop has no data tags to
        // tell the rounds apart.
        QVERIFY2(answer.code == 3, qPrintable(value.toString()));
        QCOMPARE(m_fixture.snapshot(), before);
    }
    QCOMPARE(counter(), 41);
}

// QTEST_MAIN defines main(), so this file builds into a test program of its own. The class is
// declared in a .cpp, so the moc output is included below it; QTest finds the slots through that
// meta-object.
QTEST_MAIN(TestBusinessFunctions)
#include "tst_businessfunctions.moc"
