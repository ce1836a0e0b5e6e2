// The invoice vocabulary: each status name of invoices and offers to its flag, exactly, and what
// the views show of a status (text, icon, colour, rank), over the application's status registry.

#include "framework/invoicesemantics.h"
#include "support/orvoaccount.h"

#include <QColor>
#include <QTest>

// Drives the invoice status vocabulary through tables: a slot ending in _data fills rows, and Qt
// Test then runs the slot of the same base name once per row. Flags travel as int and are cast to
// InvoiceSemantics::Status at the call, so combinations and bits without a name can be tried too.
// The slots share the InvoiceSemantics singleton and the process-wide status registry, which
// initTestCase fills before the first row. One slot swaps the registry's content, so it has to put
// the application's registrations back before it ends.
class tst_InvoiceSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void status_data();
    void status();
    void valueOfStatus_data();
    void valueOfStatus();
    void presentation_data();
    void presentation();
    void weight_data();
    void weight();
    void namesAndWeightsAreAskedOfTheRegistry();
    void constantIcons();
};

// The table of names is taken once and then kept, so the registry has to be filled before the
// first lookup; a later call does not refresh that table.
void tst_InvoiceSemantics::initTestCase()
{
    // As start-up does before anything reaches the vocabulary.
    OrvoAccount::installApplication();
}

void tst_InvoiceSemantics::status_data()
{
    // Column names and types must match the QFETCH calls in status(); a mismatch stops the run
    // with an assertion.
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    QTest::newRow("open") << "open" << 1;
    QTest::newRow("pending") << "pending" << 2;
    QTest::newRow("review") << "review" << 4;
    QTest::newRow("deprecated") << "deprecated" << 8;
    QTest::newRow("overdue") << "overdue" << 16;
    QTest::newRow("uncollectable") << "uncollectable" << 32;
    QTest::newRow("paid") << "paid" << 64;
    QTest::newRow("rejected") << "rejected" << 128;
    QTest::newRow("commissioned") << "commissioned" << 256;
    // Matching is exact: a capital letter, an unknown word, a name from another vocabulary, a
    // leading blank and an empty text all give 0, which is None.
    QTest::newRow("Paid") << "Paid" << 0;
    QTest::newRow("closed") << "closed" << 0;
    QTest::newRow("a registered status of tasks") << "active" << 0;
    QTest::newRow("padded") << " paid" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_InvoiceSemantics::status()
{
    QFETCH(QString, value);
    QFETCH(int, status);
    QCOMPARE(int(InvoiceSemantics::instance()->statusFromValue(value)), status);
}

// Every named status goes to its name and back; None and combinations have no name.
void tst_InvoiceSemantics::valueOfStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("value");
    // The position in this list is the bit number, so the order matters: "paid" stands at index 6
    // and is expected for 1 << 6 = 64.
    const QStringList names{"open", "pending", "review", "deprecated", "overdue", "uncollectable", "paid",
                            "rejected", "commissioned"};
    for (int bit = 0; bit < names.size(); ++bit)
        QTest::newRow(qPrintable(names.at(bit))) << (1 << bit) << names.at(bit);
    // QString compares a null and an empty text as equal, so these rows accept either for "no
    // name".
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("open and pending") << 3 << QString();
    // 512 is 1 << 9, one bit above the last named flag, 256.
    QTest::newRow("beyond the table") << 512 << QString();
}

void tst_InvoiceSemantics::valueOfStatus()
{
    QFETCH(int, status);
    QFETCH(QString, value);
    const QString made = InvoiceSemantics::valueFromStatus(InvoiceSemantics::Status(status));
    QCOMPARE(made, value);
    // Without a name there is no way back: an empty text reads as 0, which would not equal 3 or
    // 512.
    if (!value.isEmpty())
        QCOMPARE(int(InvoiceSemantics::instance()->statusFromValue(made)), status);
}

// Colours as the Material values they stand for, so that a wrong base colour or shade shows.
void tst_InvoiceSemantics::presentation_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("color");
    QTest::newRow("none") << 0 << "Status unbekannt" << "community/close-outline" << "#80deea";
    // The row tags follow the flags' meaning in the views, not the wire names: "unsent", "sent"
    // and "in revision" are the flags that status_data calls "open", "pending" and "review".
    QTest::newRow("unsent") << 1 << "Entwurf" << "community/chevron-right-circle-outline" << "#00bcd4";
    QTest::newRow("sent") << 2 << "Gelegt" << "community/email-check-outline" << "#2196f3";
    QTest::newRow("in revision") << 4 << "In Revision" << "community/eye-outline" << "#ff9800";
    QTest::newRow("deprecated") << 8 << "Archiviert" << "community/archive" << "#eceff1";
    QTest::newRow("overdue") << 16 << "In Mahnung" << "community/progress-clock" << "#f44336";
    QTest::newRow("uncollectable") << 32 << "Uneinbringlich" << "community/diameter-variant" << "#b0bec5";
    QTest::newRow("paid") << 64 << "Bezahlt" << "community/check-all" << "#4caf50";
    QTest::newRow("rejected") << 128 << "Abgelehnt" << "community/close-circle-outline" << "#b71c1c";
    QTest::newRow("commissioned") << 256 << "Beauftragt" << "community/graph" << "#4caf50";
    // A combination has neither text nor icon, but still gets the colour of None, so the colour
    // alone does not tell the two apart.
    QTest::newRow("open and pending") << 3 << "" << "" << "#80deea";
    QTest::newRow("beyond the table") << 512 << "" << "" << "#80deea";
}

void tst_InvoiceSemantics::presentation()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(QString, color);
    const InvoiceSemantics* semantics = InvoiceSemantics::instance();
    const auto value = InvoiceSemantics::Status(status);
    QCOMPARE(semantics->statusText(value), text);
    QCOMPARE(semantics->iconSourceFromStatus(value), icon);
    // name() gives lower-case #rrggbb without alpha, so the opacity is not compared.
    QCOMPARE(semantics->colorFromStatus(value).name(), color);
}

void tst_InvoiceSemantics::weight_data()
{
    QTest::addColumn<int>("status");
    // A weight of 0 means no rank for that kind of document: 16 ranks fourth among invoices and
    // has no rank among offers. Ranks do not follow the bits, as 16 comes before 8 for invoices.
    QTest::addColumn<int>("invoice");
    QTest::addColumn<int>("offer");
    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("unsent") << 1 << 1 << 1;
    QTest::newRow("sent") << 2 << 2 << 2;
    QTest::newRow("in revision") << 4 << 3 << 3;
    QTest::newRow("deprecated") << 8 << 5 << 4;
    QTest::newRow("overdue") << 16 << 4 << 0;
    QTest::newRow("uncollectable") << 32 << 6 << 0;
    QTest::newRow("paid") << 64 << 7 << 0;
    QTest::newRow("rejected") << 128 << 0 << 5;
    QTest::newRow("commissioned") << 256 << 0 << 6;
    QTest::newRow("open and pending") << 3 << 0 << 0;
}

void tst_InvoiceSemantics::weight()
{
    QFETCH(int, status);
    QFETCH(int, invoice);
    QFETCH(int, offer);
    const InvoiceSemantics* semantics = InvoiceSemantics::instance();
    // The first argument picks the ranking: false for invoices, true for offers.
    QCOMPARE(semantics->weightFromStatus(false, InvoiceSemantics::Status(status)), invoice);
    QCOMPARE(semantics->weightFromStatus(true, InvoiceSemantics::Status(status)), offer);
}

// Names and weights follow the registry at each call; the table of names was taken once.
void tst_InvoiceSemantics::namesAndWeightsAreAskedOfTheRegistry()
{
    InvoiceSemantics* semantics = InvoiceSemantics::instance();
    // This lookup makes sure the table of names is taken from the application's registry, even
    // when this slot is run alone.
    QCOMPARE(semantics->statusFromValue(QStringLiteral("paid")), InvoiceSemantics::Paid);
    // The new list has a single entry, which Paid resolves to, so the other flags lose their
    // registry entry.
    AppServer::StatusDb::instance()->setStatusTypes(
        {new AppServer::StatusType(13, QStringLiteral("settled"), {{14, 9}})});
    QCOMPARE(InvoiceSemantics::valueFromStatus(InvoiceSemantics::Paid), QStringLiteral("settled"));
    QCOMPARE(semantics->weightFromStatus(false, InvoiceSemantics::Paid), 9);
    // A flag without an entry gives an empty name and weight 0, not the values it had before.
    QCOMPARE(InvoiceSemantics::valueFromStatus(InvoiceSemantics::Unsent), QString());
    QCOMPARE(semantics->weightFromStatus(false, InvoiceSemantics::Unsent), 0);
    // Reading a name still uses the old table, so for now "settled" is what Paid is called but not
    // what it is recognised by.
    QCOMPARE(semantics->statusFromValue(QStringLiteral("paid")), InvoiceSemantics::Paid);
    QCOMPARE(semantics->statusFromValue(QStringLiteral("settled")), InvoiceSemantics::None);
    OrvoAccount::installApplication();
}

void tst_InvoiceSemantics::constantIcons()
{
    // Read through the property system, as QML does, so the property names are checked as well. A
    // property that does not exist yields an empty text and fails the comparison.
    const QObject* semantics = InvoiceSemantics::instance();
    const QList<QPair<const char*, QString>> icons{{"invoiceIcon", "community/currency-eur"},
                                                   {"createInvoiceIcon", "community/plus"},
                                                   {"attachInvoiceIcon", "community/attachment"},
                                                   {"offerIcon", "community/handshake"},
                                                   {"createOfferIcon", "community/plus"},
                                                   {"attachOfferIcon", "community/attachment"},
                                                   {"taxIcon", "community/sack-percent"}};
    for (const auto& icon : icons)
        QCOMPARE(semantics->property(icon.first).toString(), icon.second);
}

QTEST_MAIN(tst_InvoiceSemantics)
#include "tst_invoicesemantics.moc"
