// The invoice vocabulary: each status name of invoices and offers to its flag, exactly.

#include "invoicing/invoicesemantics.h"

#include <QTest>

// Checks the mapping between status names and flag values in both directions, driven by data
// tables. Each _data slot fills rows that Qt Test feeds, one at a time, to the slot of the same
// name without the suffix. The two directions meet in the reverse test, which sends the name it
// got back through the forward lookup.
class tst_InvoiceSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void status_data();
    void status();
    void valueOfStatus_data();
    void valueOfStatus();
};

void tst_InvoiceSemantics::status_data()
{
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
    // The remaining rows expect 0: matching is case-sensitive, ignores no leading space, and gives
    // an unknown name no flag.
    QTest::newRow("Paid") << "Paid" << 0;
    QTest::newRow("closed") << "closed" << 0;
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
    const QStringList names{"open", "pending", "review", "deprecated", "overdue", "uncollectable", "paid",
                            "rejected", "commissioned"};
    // A name's position in the list is its bit, so the order matters: "paid" at index 6 gives 1 <<
    // 6 = 64.
    for (int bit = 0; bit < names.size(); ++bit)
        QTest::newRow(qPrintable(names.at(bit))) << (1 << bit) << names.at(bit);
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("open and pending") << 3 << QString();
    // 512 is 1 << 9, the first bit after the nine names.
    QTest::newRow("beyond the table") << 512 << QString();
}

void tst_InvoiceSemantics::valueOfStatus()
{
    QFETCH(int, status);
    QFETCH(QString, value);
    const QString made = InvoiceSemantics::valueFromStatus(InvoiceSemantics::Status(status));
    QCOMPARE(made, value);
    // Nameless values such as 3 can't make the round trip, since the empty name maps to 0.
    if (!value.isEmpty())
        QCOMPARE(int(InvoiceSemantics::instance()->statusFromValue(made)), status);
}

QTEST_MAIN(tst_InvoiceSemantics)
#include "tst_invoicesemantics.moc"
