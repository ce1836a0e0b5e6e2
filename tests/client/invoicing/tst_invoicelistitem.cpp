// The view of one invoice or offer without a server: the overdue age at a fixed moment, the
// German number texts, and which record an item holds: shared items of one guid share the
// session's record, a private item keeps its own whatever guid it shows.

#include "session/invoicecache.h"
#include "invoicing/invoicelistitem.h"
#include "session/orvosession.h"

#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

class tst_InvoiceListItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void overdueText_data();
    void overdueText();
    void overdueTextFollowsTheRecord();
    void numberTexts_data();
    void numberTexts();
    void discountTextIsRead_data();
    void discountTextIsRead();
    void sharedItemsShareOneRecord();
    void privateItemKeepsItsRecord();
    void withoutSessionNothingIsHeld();
};

void tst_InvoiceListItem::initTestCase()
{
    // As start-up sets it, before the first number text fixes the invoice locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_InvoiceListItem::overdueText_data()
{
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QString>("text");
    const QDateTime utc(QDate(2026, 3, 10), QTime(0, 0), Qt::UTC);
    QTest::newRow("due yesterday") << utc.addSecs(-6 * 3600) << "Heute";
    QTest::newRow("due two days ago") << utc.addDays(-2) << "Gestern";
    QTest::newRow("due five days ago") << utc.addDays(-5).addSecs(23 * 3600) << "4 Tagen";
    QTest::newRow("due earlier today") << utc.addSecs(3600) << "Heute";
    QTest::newRow("due now") << utc.addSecs(10 * 3600) << "";
    QTest::newRow("due later") << utc.addDays(3) << "";
    QTest::newRow("no due date") << QDateTime() << "";
    // 00:30 on the 9th in Berlin is still the 8th in UTC: the days are counted in UTC dates.
    QTest::newRow("local time counted in UTC")
        << QDateTime(QDate(2026, 3, 9), QTime(0, 30), QTimeZone("Europe/Berlin")) << "Gestern";
}

// At 10:00 UTC on 10 March 2026.
void tst_InvoiceListItem::overdueText()
{
    QFETCH(QDateTime, due);
    QFETCH(QString, text);
    const QDateTime now(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC);
    QCOMPARE(InvoiceListItem::overdueTextAt(due, now), text);
}

void tst_InvoiceListItem::overdueTextFollowsTheRecord()
{
    OrvoSession session;
    InvoiceListItem item(nullptr, false);
    item.setSession(&session);
    // A new record is due in 14 days.
    QCOMPARE(item.overdueText(), QString());
    item.setDueDate(QDateTime::currentDateTimeUtc().addDays(-1));
    QCOMPARE(item.overdueText(), QStringLiteral("Heute"));
    item.setDueDate(QDateTime());
    QCOMPARE(item.overdueText(), QString());
}

void tst_InvoiceListItem::numberTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << 7.5 << "7,50";
    QTest::newRow("zero") << 0.0 << "0,00";
    QTest::newRow("grouped") << 1234.5 << "1.234,50";
    QTest::newRow("rounded") << 19.999 << "20,00";
    QTest::newRow("negative") << -2.25 << "-2,25";
}

// Discount and both sums alike, whatever the system locale: two decimals, German separators.
void tst_InvoiceListItem::numberTexts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    OrvoSession session;
    InvoiceListItem item(nullptr, false);
    item.setSession(&session);
    item.fromJson({{"discount", value}, {"invoiceSumTotalExcl", value}, {"invoiceSumTotalIncl", value}});
    QCOMPARE(item.discountText(), text);
    QCOMPARE(item.sumTotalExclText(), text);
    QCOMPARE(item.sumTotalInclText(), text);
}

void tst_InvoiceListItem::discountTextIsRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("discount");
    QTest::newRow("german decimal") << "7,5" << 7.5;
    QTest::newRow("blanks around") << " 12 " << 12.0;
    QTest::newRow("grouped") << "1.000,25" << 1000.25;
    // Unreadable text keeps the discount of 3 set before.
    QTest::newRow("words") << "sieben" << 3.0;
    QTest::newRow("empty") << "" << 3.0;
    QTest::newRow("percent sign") << "7,5 %" << 3.0;
}

// Each typed text emits changed() once, read or not, so a bound field shows the stored value.
void tst_InvoiceListItem::discountTextIsRead()
{
    QFETCH(QString, text);
    QFETCH(double, discount);
    OrvoSession session;
    InvoiceListItem item(nullptr, false);
    item.setSession(&session);
    item.setDiscount(3);
    QSignalSpy changed(&item, &InvoiceListItem::changed);
    item.setDiscountText(text);
    QCOMPARE(item.discount(), discount);
    QCOMPARE(changed.count(), 1);
}

void tst_InvoiceListItem::sharedItemsShareOneRecord()
{
    OrvoSession session;
    const QString guid = QStringLiteral("{00000000-0000-0000-0000-00000000a001}");
    InvoiceListItem first;
    InvoiceListItem second;
    first.setSession(&session);
    second.setSession(&session);
    QSignalSpy guidChanged(&first, &InvoiceListItem::guidChanged);
    first.setGuid(guid);
    first.setGuid(guid);
    QCOMPARE(guidChanged.count(), 1);
    second.setGuid(guid);
    QVERIFY(first.record());
    QCOMPARE(first.record(), second.record());
    QCOMPARE(first.record(), session.invoiceCache()->aquire(guid, false, false));

    QSignalSpy firstChanged(&first, &InvoiceListItem::changed);
    QSignalSpy secondChanged(&second, &InvoiceListItem::changed);
    second.setName(QStringLiteral("Wartung März"));
    QCOMPARE(first.name(), QStringLiteral("Wartung März"));
    QCOMPARE(firstChanged.count(), 1);
    QCOMPARE(secondChanged.count(), 1);
    second.setName(QStringLiteral("Wartung März"));
    QCOMPARE(firstChanged.count(), 1);

    // The style counts at the next acquire only, and a held record keeps its own.
    const QSharedPointer<SharedInvoiceData> held = first.record();
    first.setInvoiceOfferStyle(true);
    QCOMPARE(first.record(), held);
    QVERIFY(!held->invoiceOfferStyle());

    // Another guid is another record; the old one stays with the other item.
    first.setGuid(QStringLiteral("{00000000-0000-0000-0000-00000000a002}"));
    QVERIFY(first.record() != held);
    QVERIFY(first.record()->invoiceOfferStyle());
    QCOMPARE(second.record(), held);
    second.setName(QStringLiteral("Wartung April"));
    QCOMPARE(firstChanged.count(), 2); // the switch of records, not the rename
    QCOMPARE(first.name(), QString());
}

void tst_InvoiceListItem::privateItemKeepsItsRecord()
{
    OrvoSession session;
    const QString guid = QStringLiteral("{00000000-0000-0000-0000-00000000b001}");
    InvoiceListItem shared;
    shared.setSession(&session);
    shared.setGuid(guid);
    InvoiceListItem editor(nullptr, false);
    editor.setSession(&session);
    const QSharedPointer<SharedInvoiceData> own = editor.record();
    QVERIFY(own);

    editor.setGuid(guid);
    QCOMPARE(editor.record(), own);
    QVERIFY(own != shared.record());
    QSignalSpy sharedChanged(&shared, &InvoiceListItem::changed);
    editor.setName(QStringLiteral("Entwurf"));
    QCOMPARE(shared.name(), QString());
    QCOMPARE(sharedChanged.count(), 0);

    editor.setGuid(QStringLiteral("{00000000-0000-0000-0000-00000000b002}"));
    editor.setSession(nullptr);
    OrvoSession other;
    editor.setSession(&other);
    QCOMPARE(editor.record(), own);
    QCOMPARE(editor.name(), QStringLiteral("Entwurf"));
}

void tst_InvoiceListItem::withoutSessionNothingIsHeld()
{
    InvoiceListItem item;
    item.setGuid(QStringLiteral("{00000000-0000-0000-0000-00000000c001}"));
    item.setName(QStringLiteral("Nirgends"));
    item.setDiscount(5);
    QVERIFY(!item.record());
    QCOMPARE(item.name(), QString());
    QCOMPARE(item.discountText(), QStringLiteral("0,00"));
    QCOMPARE(item.status(), InvoiceSemantics::None);
    QVERIFY(!item.dueDate().isValid());
    QCOMPARE(item.overdueText(), QString());
}

QTEST_MAIN(tst_InvoiceListItem)
#include "tst_invoicelistitem.moc"
