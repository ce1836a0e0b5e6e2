// The invoice and offer record without a server: its defaults, what an answer object turns
// into whatever the style, the UTC rule of the date setters, the fuzzy setters against the exact
// comparison, and the two request lists.

#include "session/sharedinvoicedata.h"
#include "support/orvoaccount.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

// Each test builds its own records, so the tests share nothing but the application set up in
// initTestCase().
class tst_SharedInvoiceData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void defaults();
    void fromJsonReadsEveryKey();
    void statusOfAnswer_data();
    void statusOfAnswer();
    void datesAreStoredInUtc();
    void numbersCompareFuzzyInSettersOnly_data();
    void numbersCompareFuzzyInSettersOnly();
    void styleIsNotCompared();
    void requestLists();
};

void tst_SharedInvoiceData::initTestCase()
{
    // Status names are the registry's, which start-up fills before any record exists.
    OrvoAccount::installApplication();
}

void tst_SharedInvoiceData::defaults()
{
    // The two clock readings bracket the construction, so the start date can be checked without
    // knowing the exact time.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    SharedInvoiceData record(false);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QCOMPARE(record.status(), InvoiceSemantics::Unsent);
    QVERIFY(record.startDate() >= before && record.startDate() <= after);
    QCOMPARE(record.startDate().timeSpec(), Qt::UTC);
    // Exact equality expects the three dates to hold one common value. Separate clock readings
    // could differ by a millisecond and make this fail now and then.
    QCOMPARE(record.finishDate(), record.startDate());
    QCOMPARE(record.issueDate(), record.startDate());
    QCOMPARE(record.dueDate(), record.startDate().addDays(14));
    QVERIFY(!record.payDate().isValid());
    QVERIFY(!record.lastModifiedTime().isValid());
    QCOMPARE(record.discount(), 0.0);
    QVERIFY(!record.invoiceOfferStyle());
    QVERIFY(SharedInvoiceData(true).invoiceOfferStyle());
}

void tst_SharedInvoiceData::fromJsonReadsEveryKey()
{
    // The keys an offer list asks for: the four invoice dates are missing.
    const QJsonObject offer{{"name", "Angebot"},         {"annotation", "Text"},
                            {"invoiceReference", "R1"},  {"paymentTerms", "30 Tage"},
                            {"invoiceNumber", "A-7"},    {"invoiceNumberTemplate", "A-%1"},
                            {"businessGuid", "{b}"},     {"customerGuid", "{c}"},
                            {"offerValidity", "4 Wochen"}, {"offerConfirmation", "ja"},
                            {"preamble", "Hallo"},       {"discount", 2.5},
                            {"invoiceSumTotalExcl", 100.0}, {"invoiceSumTotalIncl", 119.0},
                            {"issueDate", "2026-03-01 23:30:00"}, {"lastModifiedTime", "2026-03-02 08:00:00"},
                            {"status", "commissioned"}};
    SharedInvoiceData record(false);
    QSignalSpy changed(&record, &SharedInvoiceData::changed);
    record.fromJson(offer);
    // The whole object is announced once, not once per key.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.name(), QStringLiteral("Angebot"));
    // Several keys differ from the names of their getters: annotation is read as the description,
    // and invoiceReference as the reference.
    QCOMPARE(record.description(), QStringLiteral("Text"));
    QCOMPARE(record.reference(), QStringLiteral("R1"));
    QCOMPARE(record.paymentTerms(), QStringLiteral("30 Tage"));
    QCOMPARE(record.number(), QStringLiteral("A-7"));
    QCOMPARE(record.numberTemplate(), QStringLiteral("A-%1"));
    QCOMPARE(record.businessGuid(), QStringLiteral("{b}"));
    QCOMPARE(record.customerGuid(), QStringLiteral("{c}"));
    QCOMPARE(record.offerValidity(), QStringLiteral("4 Wochen"));
    QCOMPARE(record.offerConfirmation(), QStringLiteral("ja"));
    QCOMPARE(record.preamble(), QStringLiteral("Hallo"));
    QCOMPARE(record.discount(), 2.5);
    QCOMPARE(record.sumTotalExcl(), 100.0);
    QCOMPARE(record.sumTotalIncl(), 119.0);
    // Digits taken as UTC, whatever the local zone (the tests run in Europe/Berlin).
    QCOMPARE(record.issueDate(), QDateTime(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC));
    QCOMPARE(record.lastModifiedTime(), QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC));
    QCOMPARE(record.status(), InvoiceSemantics::Commissioned);
    // Missing dates replace the construction-time defaults with invalid ones.
    for (const QDateTime& date : {record.startDate(), record.finishDate(), record.dueDate(), record.payDate()})
        QVERIFY(!date.isValid());

    // An invoice answer leaves the offer texts empty.
    record.fromJson(QJsonObject{{"name", "Rechnung"}, {"payDate", "2026-04-01 00:00:00"}});
    // The same record held "4 Wochen" and "Hallo" from the offer above, so a key missing from a
    // later answer clears the old value instead of keeping it.
    QCOMPARE(record.offerValidity(), QString());
    QCOMPARE(record.preamble(), QString());
    QCOMPARE(record.payDate(), QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC));
}

// An answer with a missing or unknown status gives None, not the Unsent that a newly constructed
// record starts with.
void tst_SharedInvoiceData::statusOfAnswer_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<int>("status");
    QTest::newRow("paid") << QJsonObject{{"status", "paid"}} << int(InvoiceSemantics::Paid);
    QTest::newRow("missing") << QJsonObject() << int(InvoiceSemantics::None);
    QTest::newRow("unknown") << QJsonObject{{"status", "closed"}} << int(InvoiceSemantics::None);
}

void tst_SharedInvoiceData::statusOfAnswer()
{
    QFETCH(QJsonObject, object);
    QFETCH(int, status);
    SharedInvoiceData record(false);
    record.fromJson(object);
    QCOMPARE(int(record.status()), status);
}

void tst_SharedInvoiceData::datesAreStoredInUtc()
{
    SharedInvoiceData record(false);
    QSignalSpy changed(&record, &SharedInvoiceData::changed);
    // Qt::LocalTime takes the zone of the test run. The 10:00 expected below holds only where
    // summer time is two hours ahead of UTC, as in Europe/Berlin.
    const QDateTime local(QDate(2026, 7, 1), QTime(12, 0), Qt::LocalTime); // 10:00 UTC in summer
    record.setDueDate(local);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.dueDate().timeSpec(), Qt::UTC);
    QCOMPARE(record.dueDate().time(), QTime(10, 0));
    // The same instant in other forms changes nothing.
    record.setDueDate(QDateTime(QDate(2026, 7, 1), QTime(10, 0), Qt::UTC));
    // 06:00 at four hours behind UTC is 10:00 UTC, the instant already held, so the setter stays
    // silent.
    record.setDueDate(QDateTime(QDate(2026, 7, 1), QTime(6, 0), QTimeZone(-4 * 3600)));
    QCOMPARE(changed.count(), 1);

    // The last change is stored as passed.
    record.setLastModifiedTime(local);
    // Unlike the due date, this value keeps its local time spec, so a caller cannot count on UTC
    // from this getter after using the setter.
    QCOMPARE(record.lastModifiedTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(changed.count(), 2);
    // The pay date is invalid from construction, so setting another invalid date is no change and
    // the count stays at 2.
    record.setPayDate(QDateTime());
    QCOMPARE(changed.count(), 2);
}

// The tolerance is relative to the values: at 100 a factor of 1e-12 allows a difference of about
// 1e-10, so 1e-11 passes as equal and 1e-9 does not. Next to 0 the allowance shrinks to nothing,
// so even 1e-300 counts as a change.
void tst_SharedInvoiceData::numbersCompareFuzzyInSettersOnly_data()
{
    QTest::addColumn<double>("held");
    QTest::addColumn<double>("set");
    QTest::addColumn<bool>("announces");
    QTest::newRow("0 to 0") << 0.0 << 0.0 << false;
    QTest::newRow("0 to 0.5") << 0.0 << 0.5 << true;
    QTest::newRow("0 to tiny") << 0.0 << 1e-300 << true;
    QTest::newRow("within 1e-12") << 100.0 << 100.0 + 1e-11 << false;
    QTest::newRow("beyond 1e-12") << 100.0 << 100.0 + 1e-9 << true;
}

void tst_SharedInvoiceData::numbersCompareFuzzyInSettersOnly()
{
    QFETCH(double, held);
    QFETCH(double, set);
    QFETCH(bool, announces);
    SharedInvoiceData record(false);
    // The held values go in through fromJson(), so both records start out with the same three
    // numbers before the setters run on one of them.
    record.fromJson(QJsonObject{{"discount", held}, {"invoiceSumTotalExcl", held}, {"invoiceSumTotalIncl", held}});
    SharedInvoiceData other(false);
    other.fromJson(QJsonObject{{"discount", held}, {"invoiceSumTotalExcl", held}, {"invoiceSumTotalIncl", held}});
    QSignalSpy changed(&record, &SharedInvoiceData::changed);
    record.setDiscount(set);
    record.setSumTotalExcl(set);
    record.setSumTotalIncl(set);
    // Each of the three setters announces for itself, so a row gives either three signals or none.
    QCOMPARE(changed.count(), announces ? 3 : 0);
    // Assigned past the setter, a fuzzy-equal value still differs for ==.
    other.fromJson(QJsonObject{{"discount", set}, {"invoiceSumTotalExcl", held}, {"invoiceSumTotalIncl", held}});
    // Only the row "0 to 0" expects equality. Within the tolerance the setters left record at
    // 100.0 while other now holds 100.0 + 1e-11 as its discount. In the announcing rows the
    // discounts match, but record's two sums moved to the new value and other's stayed at the held
    // one.
    QCOMPARE(other == record, !announces && held == set);
}

void tst_SharedInvoiceData::styleIsNotCompared()
{
    SharedInvoiceData invoice(false);
    SharedInvoiceData offer(true);
    const QJsonObject same{{"name", "X"}, {"issueDate", "2026-01-01 00:00:00"}};
    // Loading the same object into both also replaces the dates set at construction, which come
    // from the clock and could differ between the two records.
    invoice.fromJson(same);
    offer.fromJson(same);
    QVERIFY(invoice == offer);
    // Shows that the equality above is not trivially true: one differing name is enough to end it.
    offer.setName(QStringLiteral("Y"));
    QVERIFY(invoice != offer);
}

// The flag picks the list, true for an offer. The order is fixed as well as the content, since the
// checks go by position: the first six invoice keys, the last invoice key, and the offer's last
// three from index 14 of 17.
void tst_SharedInvoiceData::requestLists()
{
    const QStringList invoice = SharedInvoiceData::properties(false);
    const QStringList offer = SharedInvoiceData::properties(true);
    QCOMPARE(invoice.size(), 18);
    QCOMPARE(offer.size(), 17);
    QCOMPARE(invoice.mid(0, 6), (QStringList{"name", "annotation", "startDate", "finishDate", "dueDate", "issueDate"}));
    QCOMPARE(invoice.last(), QStringLiteral("payDate"));
    QCOMPARE(offer.mid(14), (QStringList{"offerValidity", "offerConfirmation", "preamble"}));
    // An offer answer therefore carries no due date, and fromJson() then leaves that date invalid,
    // as fromJsonReadsEveryKey() checks.
    QVERIFY(!offer.contains(QStringLiteral("dueDate")));
}

QTEST_MAIN(tst_SharedInvoiceData)
#include "tst_sharedinvoicedata.moc"
