// "InvoiceList" over the wire as one table of requests against a fixed set of documents, written
// as rows before the server starts (creation order I1, I2, I3, I4, I5, I6, O1, O2):
//   I1 "Alpha"   open        business B1             number "2026-0001"  paid 2026-01-10 00:00:00
//   I2 "Beta"    pending     business B2, customer C1 number "2026-0002"  paid 2026-02-01 00:00:00
//   I3 "Gamma"   paid        customer C2             number "2025-0007"  paid 2026-01-31 23:59:59
//   I4 "Delta"   review      nothing
//   I5 "Zeta"    open        business B1, deleted
//   I6 "Epsilon" deprecated  business B1             number "R-0042"
//   O1 "Offer one" open      business B1;   O2 "Offer two" rejected
// The clerk (write_invoice) asks; "none" (login only) is refused.

#include "support/invoiceaccount.h"

#include <QTest>

using namespace AppServer;

namespace {

// The status names that invoice rows pass when the status should not narrow the result, because a
// request without a usable status filter is refused. No document here is "overdue" or
// "uncollectable".
const QStringList EveryInvoiceStatus{"open", "pending", "review", "overdue", "deprecated", "uncollectable", "paid"};

// Writes the documents straight into the database and gives up with false at the first failed
// write. Entities come first because the links, numbers and dates below refer to them by label.
bool prepareDocuments(Database* db, TaskAccount& account)
{
    using namespace InvoiceAccount;
    const struct { const char* label; qint32 type; const char* status; } documents[] = {
        {"I1", InvoiceType, "open"},   {"I2", InvoiceType, "pending"}, {"I3", InvoiceType, "paid"},
        {"I4", InvoiceType, "review"}, {"I5", InvoiceType, "open"},    {"I6", InvoiceType, "deprecated"},
        {"O1", OfferType, "open"},     {"O2", OfferType, "rejected"},
    };
    const QMap<QString, QString> names{{"I1", "Alpha"}, {"I2", "Beta"},    {"I3", "Gamma"},     {"I4", "Delta"},
                                       {"I5", "Zeta"},  {"I6", "Epsilon"}, {"O1", "Offer one"}, {"O2", "Offer two"}};
    if (!addClerk(db, account) || !addEntity(db, account, "B1", BusinessType, "Business one")
        || !addEntity(db, account, "B2", BusinessType, "Business two")
        || !addEntity(db, account, "C1", CustomerType, "Customer one")
        || !addEntity(db, account, "C2", CustomerType, "Customer two"))
        return false;
    // The array order is the creation order, which is what unsorted rows expect. Moving an entry
    // changes the expected lists of those rows.
    for (const auto& document : documents) {
        const QString label = QString::fromLatin1(document.label);
        if (!addEntity(db, account, label, document.type, names.value(label))
            || !account.setStatus(db, label, QString::fromLatin1(document.status)))
            return false;
    }
    // Each text is a document label, a space and the label it is related to: "I2 B2" and "I2 C1"
    // give I2 both a business and a customer. I4 and O2 have no link.
    const QStringList links{"I1 B1", "I2 B2", "I2 C1", "I3 C2", "I5 B1", "I6 B1", "O1 B1"};
    for (const QString& link : links) {
        if (!relate(db, account, link.section(' ', 0, 0), link.section(' ', 1, 1)))
            return false;
    }
    const QStringList numbers{"I1 2026-0001", "I2 2026-0002", "I3 2025-0007", "I6 R-0042"};
    for (const QString& number : numbers) {
        if (!account.setText(db, "field_invoice_number_data", number.section(' ', 0, 0), number.section(' ', 1, 1)))
            return false;
    }
    // The separator is a bar here because the date itself holds a space: cut at spaces, "I1
    // 2026-01-10 00:00:00" would lose its time.
    const QStringList payDates{"I1|2026-01-10 00:00:00", "I2|2026-02-01 00:00:00", "I3|2026-01-31 23:59:59"};
    for (const QString& date : payDates) {
        if (!account.setText(db, "field_paydate_data", date.section('|', 0, 0), date.section('|', 1, 1)))
            return false;
    }
    // I5 is open and belongs to B1 like I1, so this flag alone must keep it out of the lists.
    return SqlRows::run(db, "UPDATE entity_data SET deleted = 1 WHERE guid = ?", {account.guid("I5")});
}

} // namespace

class TestInvoiceList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void listing_data();
    void listing();
    void objectsCarryTheRequestedProperties();
    void refusedWithoutWriteInvoice();

private:
    // The labels of the listed documents in answer order.
    QStringList labelsOf(const RawAnswer& answer) const;

    // One server and one set of documents serve all tests. The tests only read, so rows can run
    // alone or in another order.
    TaskServerFixture m_fixture;
};

void TestInvoiceList::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The setup has to be complete before start(), which runs prepareDocuments on the database.
    InvoiceAccount::serve(m_fixture.setup);
    QVERIFY(m_fixture.start(&prepareDocuments));
}

// Qt Test calls this even when initTestCase skipped or failed, so the fixture may never have
// started.
void TestInvoiceList::cleanupTestCase()
{
    m_fixture.stop();
}

QStringList TestInvoiceList::labelsOf(const RawAnswer& answer) const
{
    QStringList labels;
    // An answer without "objects" gives an empty list, which is why refused rows can expect an
    // empty QStringList. The order is kept as received, since sorting rows depend on it.
    for (const QVariant& object : answer.data.value("objects").toList())
        labels << m_fixture.account.labelOf(object.toMap().value("guid").toString());
    return labels;
}

// Each row holds the request parameters, the answer code and the listed documents. Guid parameters
// are written as labels such as "B2", and listing() hands them on unchanged to ask().
void TestInvoiceList::listing_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    // In answer order; unsorted lists come in creation order.
    QTest::addColumn<QStringList>("expected");

    const QVariantList every(EveryInvoiceStatus.cbegin(), EveryInvoiceStatus.cend());
    // Adds the full status filter to a copy of the parameters. It replaces a "statusFilter"
    // already there, so rows that test their own filter build their map without it.
    const auto with = [&every](QVariantMap params) {
        params.insert("statusFilter", every);
        return params;
    };

    QTest::newRow("one status") << QVariantMap{{"statusFilter", QVariantList{"open"}}} << 0 << QStringList{"I1"};
    QTest::newRow("an unregistered name beside a registered one")
        << QVariantMap{{"statusFilter", QVariantList{"pending", "sent"}}} << 0 << QStringList{"I2"};
    // One registered name is enough for an answer, but a filter with none left is refused like a
    // missing one. "Open" counts as unregistered, so case matters.
    QTest::newRow("only unregistered names") << QVariantMap{{"statusFilter", QVariantList{"sent", "Open"}}} << 3
                                             << QStringList();
    QTest::newRow("no status filter") << QVariantMap() << 3 << QStringList();
    QTest::newRow("every status, deleted left out") << with({}) << 0 << QStringList{"I1", "I2", "I3", "I4", "I6"};

    QTest::newRow("a business") << with({{"businessGuids", QVariantList{"B2"}}}) << 0 << QStringList{"I2"};
    // B1 brings I1 and I6, C1 brings I2 and C2 brings I3. The two lists are joined, not
    // intersected; only I4, related to nothing, drops out.
    QTest::newRow("businesses and customers widen")
        << with({{"businessGuids", QVariantList{"B1"}}, {"customerGuids", QVariantList{"C1", "C2"}}}) << 0
        << QStringList{"I1", "I2", "I3", "I6"};
    // The customers alone would give I2 and I3; the status filter then narrows that to the paid
    // I3.
    QTest::newRow("a customer and the status filter")
        << QVariantMap{{"customerGuids", QVariantList{"C1", "C2"}}, {"statusFilter", QVariantList{"paid"}}} << 0
        << QStringList{"I3"};
    QTest::newRow("a guid of no entity matches nothing")
        << with({{"businessGuids", QVariantList{TaskServerFixture::unknownGuid()}}}) << 0 << QStringList();

    // I1 is paid exactly at the begin and is in, I2 exactly at the end and is out, I3 one second
    // before the end and is in. I4 and I6 have no pay date and drop out.
    QTest::newRow("payDate within [begin, end)")
        << with({{"rangeProperty", "payDate"},
                 {"rangeBegin", "2026-01-10 00:00:00"},
                 {"rangeEnd", "2026-02-01 00:00:00"}})
        << 0 << QStringList{"I1", "I3"};
    // I1 was paid before this begin and I4 and I6 have no pay date, yet all are listed: a range
    // needs both ends.
    QTest::newRow("rangeBegin alone applies no range")
        << with({{"rangeProperty", "payDate"}, {"rangeBegin", "2026-01-20 00:00:00"}}) << 0
        << QStringList{"I1", "I2", "I3", "I4", "I6"};
    QTest::newRow("another range property applies no range")
        << with({{"rangeProperty", "startDate"},
                 {"rangeBegin", "2026-01-10 00:00:00"},
                 {"rangeEnd", "2026-01-11 00:00:00"}})
        << 0 << QStringList{"I1", "I2", "I3", "I4", "I6"};
    QTest::newRow("a range text that is no UTC date-time")
        << with({{"rangeProperty", "payDate"},
                 {"rangeBegin", "2026-01-10T00:00:00Z"},
                 {"rangeEnd", "2026-02-01 00:00:00"}})
        << 3 << QStringList();
    // A lone bound is not applied, as the row with rangeBegin alone shows, but its text is still
    // checked.
    QTest::newRow("an end that is no date-time, even alone")
        << with({{"rangeProperty", "payDate"}, {"rangeEnd", "tomorrow"}}) << 3 << QStringList();

    // Weights 1 open, 2 pending, 3 review, 5 deprecated, 7 paid; by name it would be
    // deprecated, open, paid, pending, review.
    QTest::newRow("status weights ascending") << with({{"sortRole", "status"}, {"sortAsc", true}}) << 0
                                              << QStringList{"I1", "I2", "I4", "I6", "I3"};
    QTest::newRow("status weights descending") << with({{"sortRole", "status"}, {"sortAsc", false}}) << 0
                                               << QStringList{"I3", "I6", "I4", "I2", "I1"};
    // Alpha, Beta, Delta, Epsilon, Gamma. This equals the order by ascending status weight, but
    // not the creation order, where Gamma stands third.
    QTest::newRow("by name") << with({{"sortRole", "name"}, {"sortAsc", true}}) << 0
                             << QStringList{"I1", "I2", "I4", "I6", "I3"};
    QTest::newRow("priority sorts nothing") << with({{"sortRole", "priority"}, {"sortAsc", true}}) << 0
                                            << QStringList{"I1", "I2", "I3", "I4", "I6"};

    // No document is both open and in B2, so applying the other filters would leave nothing.
    // "2026" is a word of "2026-0001" and "2026-0002".
    QTest::newRow("a whole number finds number words in every status, other filters ignored")
        << QVariantMap{{"filterString", "2026"},
                       {"statusFilter", QVariantList{"open"}},
                       {"businessGuids", QVariantList{"B2"}}}
        << 0 << QStringList{"I1", "I2"};
    // Without the number the missing status filter would answer 3. The spaces around it do not
    // stop it from being taken as a number.
    QTest::newRow("a number needs no status filter")
        << QVariantMap{{"filterString", " 2025 "}} << 0 << QStringList{"I3"};
    // "R-0042" holds the word "0042", which "42" does not equal.
    QTest::newRow("a number is a whole word, not a part of one") << QVariantMap{{"filterString", "42"}} << 0
                                                                 << QStringList();
    // A text, unlike a number, may be just the beginning of a word and in another case: "gam"
    // finds "Gamma".
    QTest::newRow("a text matches name words") << with({{"filterString", "gam"}}) << 0 << QStringList{"I3"};
    QTest::newRow("a text matches number words")
        << with({{"filterString", "r"}, {"businessGuids", QVariantList{"B1"}}}) << 0 << QStringList{"I6"};

    // Position 2 skips I1 and I2, and a count of 0 sets no limit.
    QTest::newRow("a count of 0 lists everything from the position")
        << with({{"offsetPosition", 2}, {"offsetCount", 0}}) << 0 << QStringList{"I3", "I4", "I6"};
    QTest::newRow("a count of 0 from the start") << with({{"offsetPosition", 0}, {"offsetCount", 0}}) << 0
                                                 << QStringList{"I1", "I2", "I3", "I4", "I6"};
    QTest::newRow("a page") << with({{"offsetPosition", 1}, {"offsetCount", 2}}) << 0 << QStringList{"I2", "I3"};
    // Sorting comes before paging: I3, I6, I4, I2, I1 cut at position 1 for two gives I6, I4.
    // Cutting first would have left I2 and I3.
    QTest::newRow("a sorted page")
        << with({{"sortRole", "status"}, {"sortAsc", false}, {"offsetPosition", 1}, {"offsetCount", 2}}) << 0
        << QStringList{"I6", "I4"};

    // Offers have status names of their own: "rejected" is needed here to reach O2 and is missing
    // from the invoice list above.
    const QVariantList offerStatuses{"open", "pending", "review", "deprecated", "rejected", "commissioned"};
    QTest::newRow("offers apart from invoices")
        << QVariantMap{{"type", "offer"}, {"statusFilter", offerStatuses}} << 0 << QStringList{"O1", "O2"};
    QTest::newRow("the offers of a business")
        << QVariantMap{{"type", "offer"}, {"statusFilter", offerStatuses}, {"businessGuids", QVariantList{"B1"}}}
        << 0 << QStringList{"O1"};
    // O1 is open and in B1 too, so only the type keeps it out.
    QTest::newRow("the invoices of a business, not its offers")
        << with({{"type", "invoice"}, {"businessGuids", QVariantList{"B1"}}}) << 0 << QStringList{"I1", "I6"};

    // Builds 1001 distinct guids that belong to no entity; the index is padded to 12 digits, so 7
    // becomes 000000000007.
    QVariantList many;
    for (int i = 0; i < 1001; ++i)
        many << QStringLiteral("{00000000-0000-4000-8000-%1}").arg(i, 12, 10, QLatin1Char('0'));
    // 500 businesses and 501 customers: neither list passes 1000 alone, so the limit counts both
    // together.
    QTest::newRow("more than 1000 businesses and customers")
        << with({{"businessGuids", many.mid(0, 500)}, {"customerGuids", many.mid(500)}}) << 3 << QStringList();
    // 501 businesses including B2 and 499 customers make exactly 1000, which is still accepted.
    // Only B2 exists, hence I2.
    QTest::newRow("1000 businesses and customers")
        << with({{"businessGuids", many.mid(0, 500) + QVariantList{"B2"}}, {"customerGuids", many.mid(501, 499)}})
        << 0 << QStringList{"I2"};
}

// The code is compared first, so a refused request shows up as a wrong code and not just as a
// missing list.
void TestInvoiceList::listing()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QStringList, expected);

    const RawAnswer answer = m_fixture.ask("clerk", "InvoiceList", params);
    QCOMPARE(answer.code, code);
    QCOMPARE(labelsOf(answer), expected);
}

void TestInvoiceList::objectsCarryTheRequestedProperties()
{
    const RawAnswer answer = m_fixture.ask(
        "clerk", "InvoiceList",
        {{"statusFilter", QVariantList{"pending"}}, {"properties", QVariantList{"name", "status", "invoiceNumber"}}});
    QCOMPARE(answer.code, 0);
    const QVariantList objects = answer.data.value("objects").toList();
    // Checked before constFirst(), which must not be called on an empty list. I2 is the only
    // pending invoice.
    QCOMPARE(objects.size(), 1);
    const QVariantMap object = objects.constFirst().toMap();
    // The guid comes along although "properties" does not name it; labelsOf() relies on that too.
    QCOMPARE(object.value("guid").toString(), m_fixture.guid("I2"));
    QCOMPARE(object.value("name").toString(), QStringLiteral("Beta"));
    QCOMPARE(object.value("status").toString(), QStringLiteral("pending"));
    QCOMPARE(object.value("invoiceNumber").toString(), QStringLiteral("2026-0002"));
}

void TestInvoiceList::refusedWithoutWriteInvoice()
{
    // The clerk gets I1 for the same filter, so the empty list below comes from the refusal and
    // not from a lack of matches.
    const RawAnswer answer =
        m_fixture.ask("none", "InvoiceList", {{"statusFilter", QVariantList{"open"}}, {"properties", QVariantList{"name"}}});
    QCOMPARE(answer.code, 6);
    QVERIFY(answer.data.value("objects").toList().isEmpty());
}

QTEST_MAIN(TestInvoiceList)
#include "tst_invoicelist.moc"
