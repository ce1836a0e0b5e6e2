// "InvoiceCreate", "InvoiceGetProperties" and "InvoiceSetProperties" over the wire: what a new
// document starts as, creation and writes that are all or nothing (codes 3, 5 and 6 keep
// nothing and push nothing), the right every function needs, and offers that skip the invoice
// dates our client sends with them. The clerk (write_invoice) asks, "none" (login only) is
// refused; every session listens to the invoice pushes. Rows are read with the sqlite3 shell.

#include "schema/sqlutil.h"
#include "support/invoiceaccount.h"

#include <QTest>

using namespace AppServer;

namespace {

// Adds the labelled entities to the database before any test asks for them. The two deletions
// stand last because they look up the guids behind "BD" and "CD", which exist only once
// addEntity() has succeeded; && stops at the first step that fails. Both deleted entities have the
// right type for their field, so a refusal of them can only come from the deletion.
bool prepareAccount(Database* db, TaskAccount& account)
{
    using namespace InvoiceAccount;
    // "BD" and "CD" are deleted.
    return addClerk(db, account) && addEntity(db, account, "B", BusinessType, "Business")
           && addEntity(db, account, "C", CustomerType, "Customer")
           && addEntity(db, account, "BD", BusinessType, "Gone business")
           && addEntity(db, account, "CD", CustomerType, "Gone customer")
           && Utility::SqlUtil(db).markAsDeleted(account.guid("BD"))
           && Utility::SqlUtil(db).markAsDeleted(account.guid("CD"));
}

// A line item that names the labelled task; TX is the owner's private task.
QVariantList lineNaming(const QString& task)
{
    // Rate and quantity are real numbers, so the reference is the one thing in this line that can
    // be refused. The task is a label; both tests that use it pass their parameters through
    // account.resolved() before asking.
    return {QVariantMap{{"name", "work"},
                        {"rate", 10},
                        {"quantity", 2},
                        {"lineItemReferences", QVariantMap{{"tasks", QVariantList{task}}}}}};
}

// Date-times travel as UTC text.
const QString SomeDay = QStringLiteral("2026-03-01 09:30:00");

} // namespace

// All tests share one server and one database, and what one test creates is still there for the
// next. For this reason they compare counts taken before and after a request, and look at pushes
// from a position taken by settle(), instead of expecting fixed totals. The name "never" is
// reserved for creates that must fail.
class TestInvoiceFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void createMakesAnOpenDocumentOfTheKind_data();
    void createMakesAnOpenDocumentOfTheKind();
    void createTakesAStatusOfItsOwn();
    void createIsAllOrNothing_data();
    void createIsAllOrNothing();
    void setWritesAndAnnounces();
    void getReadsOnlyTheKind();
    void setIsAllOrNothing_data();
    void setIsAllOrNothing();
    void everyFunctionNeedsWriteInvoice_data();
    void everyFunctionNeedsWriteInvoice();
    void offersSkipTheInvoiceDates();

private:
    // The new document's guid, a null text when the create was refused.
    QString create(const QVariantMap& params);
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    // The stored type name of the guid's entity.
    QString typeOf(const QString& guid) const;
    QVariantMap read(const QString& guid, const QVariantList& properties, const QString& type = QString());
    // Counts the rows of all types, with no filter on deletion, so any entity a refused request
    // left behind shows up.
    int entityCount() const { return cell("SELECT count(*) FROM entity_data").toInt(); }
    int rowsOf(const QString& table, const QString& guid) const;

    TaskServerFixture m_fixture;
};

void TestInvoiceFunctions::initTestCase()
{
    // A skip here skips all tests of the class, but Qt Test still calls cleanupTestCase(), so
    // stop() is also reached when start() was not.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    InvoiceAccount::serve(m_fixture.setup);
    QVERIFY(m_fixture.start(&prepareAccount));
}

void TestInvoiceFunctions::cleanupTestCase()
{
    m_fixture.stop();
}

// The refusal is returned as a null text and not checked here, because QVERIFY and QCOMPARE leave
// a function with a plain return and so do not compile in one that returns a value. Callers check
// the guid with QVERIFY before they use it.
QString TestInvoiceFunctions::create(const QVariantMap& params)
{
    const RawAnswer answer = m_fixture.ask("clerk", "InvoiceCreate", params);
    if (answer.code != 0) {
        qWarning() << "create answered" << answer.code;
        return QString();
    }
    return answer.data.value("guid").toString();
}

// Reads the type from the tables and not through "InvoiceGetProperties", so the check of what a
// create stored does not depend on another function under test. A guid without an entity yields no
// row.
QString TestInvoiceFunctions::typeOf(const QString& guid) const
{
    return cell(QStringLiteral("SELECT t.entity_type FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                               " WHERE e.guid = '%1'").arg(guid));
}

// Returns the first object of the answer. Code and content are not told apart: a refused read
// gives a warning and an empty map, whose values all read as empty texts.
QVariantMap TestInvoiceFunctions::read(const QString& guid, const QVariantList& properties, const QString& type)
{
    QVariantMap params{{"guids", QVariantList{guid}}, {"properties", properties}};
    // A null type leaves the key out, and the server then reads invoices. An empty but non-null
    // text would be sent as it is, so the test is isNull() and not isEmpty().
    if (!type.isNull())
        params.insert("type", type);
    const RawAnswer answer = m_fixture.ask("clerk", "InvoiceGetProperties", params);
    if (answer.code != 0)
        qWarning() << "read answered" << answer.code;
    // Each step tolerates a missing part: without "objects" the list is empty, value(0) is then an
    // invalid variant, and toMap() makes an empty map of it.
    return answer.data.value("objects").toList().value(0).toMap();
}

// Counts the stored rows of one field for one entity, which shows whether a value was written at
// all, where a read could just leave it out. Both texts go into a single arg() call, so a
// placeholder inside the first would not be replaced by the second.
int TestInvoiceFunctions::rowsOf(const QString& table, const QString& guid) const
{
    return cell(QStringLiteral("SELECT count(*) FROM %1 JOIN entity_data USING (entity_id) WHERE guid = '%2'")
                    .arg(table, guid))
        .toInt();
}

void TestInvoiceFunctions::createMakesAnOpenDocumentOfTheKind_data()
{
    // The column is a QVariant so that an invalid value can stand for "send no type", which
    // differs from sending an empty one.
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<QString>("kind");

    QTest::newRow("no type") << QVariant() << "invoice";
    QTest::newRow("empty type") << QVariant("") << "invoice";
    // A type that exists but is no invoice kind is not refused: it falls back to an invoice, like
    // a missing or empty type.
    QTest::newRow("another entity type") << QVariant("task") << "invoice";
    QTest::newRow("invoice") << QVariant("invoice") << "invoice";
    QTest::newRow("offer") << QVariant("offer") << "offer";
}

void TestInvoiceFunctions::createMakesAnOpenDocumentOfTheKind()
{
    QFETCH(QVariant, type);
    QFETCH(QString, kind);

    QVariantMap params{{"properties", QVariantMap{{"name", "new one"}}}};
    if (type.isValid())
        params.insert("type", type);
    // The positions are taken before the create, so pushes left from earlier tests do not count
    // and the one caused here does.
    const QMap<QString, int> from = m_fixture.settle();
    const QString guid = create(params);
    QVERIFY(!guid.isEmpty());
    QCOMPARE(typeOf(guid), kind);
    // The read has to name the same kind, since an offer is not found by a read for invoices.
    const QVariantMap object = read(guid, {"name", "status"}, kind);
    QCOMPARE(object.value("status").toString(), QStringLiteral("open"));
    QCOMPARE(object.value("name").toString(), QStringLiteral("new one"));

    // Pushes arrive apart from the answer, so the test first waits for the one with this guid and
    // then counts. The push reaches the administrator's session but names the clerk, who made the
    // request.
    QVERIFY(m_fixture.waitForGuid("admin", from.value("admin"), InvoiceAccount::invoiceCreated(), guid));
    const QList<QVariantMap> pushes = m_fixture.pushesSince("admin", from.value("admin"), InvoiceAccount::invoiceCreated());
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.constFirst().value("requestUserGuid").toString(), m_fixture.guid("clerk"));
}

void TestInvoiceFunctions::createTakesAStatusOfItsOwn()
{
    // The given status takes the place of the default "open". The history shows it: a create that
    // wrote "open" first would leave two entries.
    const QString guid = create({{"properties", QVariantMap{{"status", "review"}}}});
    QVERIFY(!guid.isEmpty());
    QCOMPARE(read(guid, {"status"}).value("status").toString(), QStringLiteral("review"));
    // One status written, not "open" and then another.
    QCOMPARE(read(guid, {"statusHistory"}).value("statusHistory").toList().size(), 1);
}

void TestInvoiceFunctions::createIsAllOrNothing_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");

    // Gives each refused document the name "never", which the test then looks for in the name
    // table. The map is taken by value, so the entry goes into a copy.
    const auto named = [](QVariantMap properties) {
        properties.insert("name", "never");
        return QVariantMap{{"properties", properties}};
    };
    QTest::newRow("a key of neither bundle") << named({{"bogus", 1}}) << 3;
    QTest::newRow("a read-only key") << named({{"invoiceSumTotalIncl", 5}}) << 3;
    // This row builds its parameters itself, since named() can only wrap a map.
    QTest::newRow("properties that are no map") << QVariantMap{{"properties", "name"}} << 3;
    QTest::newRow("a discount that is no number") << named({{"discount", "ten"}}) << 3;
    // QVariant would turn "12.5" into 12.5 without complaint, so this row passes only when the
    // type of the sent value is checked and not just whether it converts. The rate and the tax
    // percent below check the same inside a line item, at one and two levels of nesting.
    QTest::newRow("a discount as a numeric text") << named({{"discount", "12.5"}}) << 3;
    QTest::newRow("a line's rate as a numeric text")
        << named({{"lineItems", QVariantList{QVariantMap{{"name", "work"}, {"rate", "12.5"}, {"quantity", 2}}}}}) << 3;
    QTest::newRow("a line's tax percent as a numeric text")
        << named({{"lineItems", QVariantList{QVariantMap{
                                    {"name", "work"},
                                    {"taxes", QVariantList{QVariantMap{{"name", "MwSt"}, {"percent", "19"}}}}}}}})
        << 3;
    QTest::newRow("a customer of no entity") << named({{"customerGuid", TaskServerFixture::unknownGuid()}}) << 3;
    QTest::newRow("a deleted customer") << named({{"customerGuid", "CD"}}) << 3;
    QTest::newRow("a customer given as a number") << named({{"customerGuid", 17}}) << 3;
    // The guid belongs to a live entity, so its existence is not enough: the type has to fit the
    // field too.
    QTest::newRow("a business that is a customer") << named({{"businessGuid", "C"}}) << 3;
    QTest::newRow("a deleted business") << named({{"businessGuid", "BD"}}) << 3;
    QTest::newRow("a business that is a task") << named({{"businessGuid", "TP"}}) << 3;
    QTest::newRow("line items that are no array") << named({{"lineItems", "work"}}) << 3;
    // The answer is 6, the code for a missing right, and not 3 as for a bad value: the task
    // exists, but the clerk may not see it.
    QTest::newRow("a reference to a task the clerk may not read") << named({{"lineItems", lineNaming("TX")}}) << 6;
    QTest::newRow("a status the kind lacks") << named({{"status", "closed"}}) << 5;
    // "commissioned" is a status of offers. The create names no type and so makes an invoice,
    // which has its own set of statuses.
    QTest::newRow("an offer's status on an invoice") << named({{"status", "commissioned"}}) << 5;
}

void TestInvoiceFunctions::createIsAllOrNothing()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, code);

    const int before = entityCount();
    const QMap<QString, int> from = m_fixture.settle();
    // resolved() replaces labels such as "CD" by the guids of this run, which the static data rows
    // cannot know.
    QCOMPARE(m_fixture.ask("clerk", "InvoiceCreate", m_fixture.account.resolved(params)).code, code);
    // The two checks complement each other: the count finds an entity left without fields, and the
    // query finds a name row left without regard to its entity.
    QCOMPARE(entityCount(), before);
    QCOMPARE(cell("SELECT count(*) FROM field_name_data WHERE field_value = 'never'"), QStringLiteral("0"));
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestInvoiceFunctions::setWritesAndAnnounces()
{
    const QString guid = create({{"properties", QVariantMap{{"name", "before"}}}});
    QVERIFY(!guid.isEmpty());
    const QMap<QString, int> from = m_fixture.settle();
    // One object changes several kinds of fields at once: texts, a number, a date and two
    // references. The empty businessGuid stands for no business and must be accepted, unlike a
    // guid that fits no business.
    const QVariantMap object{{"guid", guid},
                             {"name", "after"},
                             {"annotation", "a note"},
                             {"discount", 2.5},
                             {"invoiceReference", "ref 7"},
                             {"startDate", SomeDay},
                             {"customerGuid", "C"},
                             {"businessGuid", ""}};
    QCOMPARE(m_fixture.ask("clerk", "InvoiceSetProperties", {{"objects", QVariantList{object}}}).code, 0);

    const QVariantMap stored =
        read(guid, {"name", "annotation", "discount", "invoiceReference", "startDate", "customerGuid", "businessGuid"});
    QCOMPARE(stored.value("customerGuid").toString(), m_fixture.guid("C"));
    // A missing key and an empty text both equal QString() here, so the server may report an unset
    // business either way.
    QCOMPARE(stored.value("businessGuid").toString(), QString());
    QCOMPARE(stored.value("name").toString(), QStringLiteral("after"));
    QCOMPARE(stored.value("annotation").toString(), QStringLiteral("a note"));
    QCOMPARE(stored.value("discount").toString(), QStringLiteral("2.5"));
    QCOMPARE(stored.value("invoiceReference").toString(), QStringLiteral("ref 7"));
    QCOMPARE(stored.value("startDate").toString(), QStringLiteral("2026-03-01 09:30:00"));

    // Receiving the push needs no right to invoices: "none", who may only log in, gets it like the
    // others.
    for (const QString& session : QStringList{"admin", "clerk", "none"}) {
        QVERIFY(m_fixture.waitForGuid(session, from.value(session), InvoiceAccount::invoiceModified(), guid));
        const QList<QVariantMap> pushes =
            m_fixture.pushesSince(session, from.value(session), InvoiceAccount::invoiceModified());
        // Seven changed properties of one document make one push, not one for each property.
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.constFirst().value("requestUserGuid").toString(), m_fixture.guid("clerk"));
    }
}

void TestInvoiceFunctions::getReadsOnlyTheKind()
{
    const QString invoice = create({{"properties", QVariantMap{{"name", "an invoice"}}}});
    const QString offer = create({{"type", "offer"}, {"properties", QVariantMap{{"name", "an offer"}}}});
    QVERIFY(!invoice.isEmpty() && !offer.isEmpty());

    // Returns the code together with the names, so one comparison covers both. An object without a
    // name would add an empty text to the list, so objects are not lost from the count.
    const auto names = [this](const QVariantMap& params) {
        const RawAnswer answer = m_fixture.ask("clerk", "InvoiceGetProperties", params);
        QStringList found;
        for (const QVariant& object : answer.data.value("objects").toList())
            found << object.toMap().value("name").toString();
        return qMakePair(answer.code, found);
    };
    // The list holds the invoice twice, an offer, a guid of no entity and a business. The read
    // answers 0 with the one document of the wanted kind, so a repeated guid counts once and the
    // unfitting ones are passed over without an error.
    const QVariantList both{invoice, offer, invoice, TaskServerFixture::unknownGuid(), m_fixture.guid("B")};
    QCOMPARE(names({{"guids", both}, {"properties", QVariantList{"name"}}}),
             qMakePair(0, QStringList{"an invoice"}));
    QCOMPARE(names({{"type", "offer"}, {"guids", both}, {"properties", QVariantList{"name"}}}),
             qMakePair(0, QStringList{"an offer"}));
    // An empty property list is valid and yields no objects at all, not objects without values.
    // Leaving out either key is an error, as the next two checks show.
    QCOMPARE(names({{"guids", both}, {"properties", QVariantList{}}}), qMakePair(0, QStringList()));
    QCOMPARE(names({{"guids", both}}).first, 3);
    QCOMPARE(names({{"properties", QVariantList{"name"}}}).first, 3);
}

void TestInvoiceFunctions::setIsAllOrNothing_data()
{
    // Holds just the faulty part of the second object; the test adds the guid, which is not known
    // before the document is created.
    QTest::addColumn<QVariantMap>("second");
    QTest::addColumn<int>("code");

    QTest::newRow("a key of neither bundle") << QVariantMap{{"bogus", 1}} << 3;
    QTest::newRow("a read-only key") << QVariantMap{{"invoiceSumTotalExcl", 1}} << 3;
    QTest::newRow("a discount that is no number") << QVariantMap{{"discount", "1,5x"}} << 3;
    QTest::newRow("a discount as a numeric text") << QVariantMap{{"discount", "2.5"}} << 3;
    QTest::newRow("a line's quantity as a numeric text")
        << QVariantMap{{"lineItems", QVariantList{QVariantMap{{"name", "work"}, {"rate", 10}, {"quantity", "2"}}}}} << 3;
    QTest::newRow("line items that are no array") << QVariantMap{{"lineItems", QVariantMap{{"name", "x"}}}} << 3;
    QTest::newRow("a customer that is a business") << QVariantMap{{"customerGuid", "B"}} << 3;
    QTest::newRow("a deleted customer") << QVariantMap{{"customerGuid", "CD"}} << 3;
    QTest::newRow("a customer of no entity") << QVariantMap{{"customerGuid", TaskServerFixture::unknownGuid()}} << 3;
    QTest::newRow("a deleted business") << QVariantMap{{"businessGuid", "BD"}} << 3;
    QTest::newRow("a business given as a list") << QVariantMap{{"businessGuid", QVariantList{"B"}}} << 3;
    QTest::newRow("a reference to a task the clerk may not read") << QVariantMap{{"lineItems", lineNaming("TX")}}
                                                                   << 6;
    QTest::newRow("a status the kind lacks") << QVariantMap{{"status", "paused"}} << 5;
    // The empty map is a marker: the test then sends no "objects" key at all.
    QTest::newRow("no objects") << QVariantMap() << 3;
}

// The first object is a valid rename and the second is faulty. A server that wrote the objects one
// by one would have renamed the first before it met the fault, so its old name proves that nothing
// was written.
void TestInvoiceFunctions::setIsAllOrNothing()
{
    QFETCH(QVariantMap, second);
    QFETCH(int, code);

    const QString first = create({{"properties", QVariantMap{{"name", "first"}}}});
    const QString other = create({{"properties", QVariantMap{{"name", "second"}}}});
    QVERIFY(!first.isEmpty() && !other.isEmpty());
    QVariantMap params;
    // This has to be asked before the guid is inserted, because after that the map is no longer
    // empty.
    if (!second.isEmpty()) {
        second.insert("guid", other);
        params.insert("objects", QVariantList{QVariantMap{{"guid", first}, {"name", "renamed"}},
                                              m_fixture.account.resolved(second)});
    }
    // Taken after both creates, whose own pushes would otherwise count as received.
    const QMap<QString, int> from = m_fixture.settle();
    QCOMPARE(m_fixture.ask("clerk", "InvoiceSetProperties", params).code, code);
    QCOMPARE(read(first, {"name"}).value("name").toString(), QStringLiteral("first"));
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestInvoiceFunctions::everyFunctionNeedsWriteInvoice_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");

    QTest::newRow("list") << "InvoiceList" << QVariantMap{{"statusFilter", QVariantList{"open"}}};
    QTest::newRow("get") << "InvoiceGetProperties"
                         << QVariantMap{{"guids", QVariantList{"target"}}, {"properties", QVariantList{"name"}}};
    QTest::newRow("set") << "InvoiceSetProperties"
                         << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "target"}, {"name", "x"}}}}};
    // Nothing would be written, but the right is still asked for: the answer is 6 and not a
    // success.
    QTest::newRow("set of nothing") << "InvoiceSetProperties" << QVariantMap{{"objects", QVariantList{}}};
    QTest::newRow("create") << "InvoiceCreate" << QVariantMap{{"properties", QVariantMap{{"name", "x"}}}};
    QTest::newRow("create an offer") << "InvoiceCreate" << QVariantMap{{"type", "offer"}};
}

void TestInvoiceFunctions::everyFunctionNeedsWriteInvoice()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);

    // The function runs once per data row, so the first row creates the document and stores it
    // under the label "target" for the rest. This has to come before entityCount() and settle(),
    // or the create itself would look like an effect of the refused request.
    if (!m_fixture.account.contains("target")) {
        const QString target = create({{"properties", QVariantMap{{"name", "target"}}}});
        QVERIFY(!target.isEmpty());
        m_fixture.account.insert("target", target);
    }
    const int before = entityCount();
    const QMap<QString, int> from = m_fixture.settle();
    const RawAnswer answer = m_fixture.ask("none", function, params);
    QCOMPARE(answer.code, 6);
    // A refused read must not carry any data next to its code.
    QVERIFY(answer.data.value("objects").toList().isEmpty());
    QCOMPARE(entityCount(), before);
    // The "set" row tries to rename this document to "x", so the old name shows that the write was
    // stopped.
    QCOMPARE(m_fixture.nameOf("target"), QStringLiteral("target"));
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestInvoiceFunctions::offersSkipTheInvoiceDates()
{
    const QVariantMap dates{{"startDate", SomeDay}, {"finishDate", SomeDay}, {"dueDate", SomeDay}, {"payDate", SomeDay}};
    QVariantMap properties = dates;
    properties.insert("name", "dated offer");
    properties.insert("offerValidity", "30 days");
    const QString offer = create({{"type", "offer"}, {"properties", properties}});
    QVERIFY(!offer.isEmpty());
    // Compares the whole map, so a further key would fail as well. The guid comes with each object
    // although the request does not name it.
    QCOMPARE(read(offer, {"name", "offerValidity"}, "offer"),
             (QVariantMap{{"guid", offer}, {"name", "dated offer"}, {"offerValidity", "30 days"}}));
    // The tables are checked directly, because a read that leaves the dates out could not tell
    // whether they were stored.
    for (const QString& table : QStringList{"field_startdate_data", "field_finishdate_data", "field_duedate_data",
                                            "field_paydate_data"})
        QCOMPARE(rowsOf(table, offer), 0);

    // The same four dates now go through the other function: the rename must take effect while the
    // dates are passed over.
    QVariantMap object = dates;
    object.insert("guid", offer);
    object.insert("name", "renamed offer");
    QCOMPARE(m_fixture.ask("clerk", "InvoiceSetProperties", {{"type", "offer"}, {"objects", QVariantList{object}}}).code,
             0);
    QCOMPARE(m_fixture.nameOf(offer), QStringLiteral("renamed offer"));
    QCOMPARE(rowsOf("field_startdate_data", offer), 0);

    // An invoice skips the offer's own keys the same way, and keeps its dates.
    const QString invoice =
        create({{"properties", QVariantMap{{"preamble", "Dear customer"}, {"startDate", SomeDay}, {"payDate", SomeDay}}}});
    QVERIFY(!invoice.isEmpty());
    QCOMPARE(rowsOf("field_preamble_data", invoice), 0);
    // The create skipped the preamble without dropping the rest: each of the two dates has its
    // row.
    QCOMPARE(rowsOf("field_startdate_data", invoice), 1);
    QCOMPARE(rowsOf("field_paydate_data", invoice), 1);

    // A name of neither bundle is still refused.
    QCOMPARE(m_fixture.ask("clerk", "InvoiceSetProperties",
                           {{"type", "offer"},
                            {"objects", QVariantList{QVariantMap{{"guid", offer}, {"startDate", SomeDay},
                                                                 {"deadline", SomeDay}}}}})
                 .code,
             3);
    // Creation makes the same distinction: a key that belongs to the other kind is skipped, an
    // unknown one refuses the whole request.
    QCOMPARE(m_fixture.ask("clerk", "InvoiceCreate", {{"type", "offer"}, {"properties", QVariantMap{{"deadline", 1}}}}).code,
             3);
}

// Makes the main() that runs the private slots in the order of their declaration. The moc file is
// included below because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestInvoiceFunctions)
#include "tst_invoicefunctions.moc"
