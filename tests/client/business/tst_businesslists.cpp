// The business and customer lists and their rows against a real server on 127.0.0.1: the
// administrator's session lists, a second session (Gina Rauch's, or a second one of the
// administrator's) creates. Customers are written as rows before the server starts.

#include "business/businesslistbackend.h"
#include "business/customerclient.h"
#include "business/customerlistbackend.h"
#include "business/businessclient.h"
#include "support/cachesessions.h"
#include "support/invoiceaccount.h"
#include "support/privateuserfolders.h"

#include <QLocale>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;

namespace {

// Two full pages and part of a third, so paging ends on a short page.
constexpr int CustomerCount = 250;

// Pads the number to three digits, so that sorting by name equals sorting by number: 7 gives
// "Kunde 007", while unpadded "Kunde 10" would sort before "Kunde 7".
QString customerLabel(int n)
{
    return QStringLiteral("Kunde %1").arg(n, 3, 10, QLatin1Char('0'));
}

} // namespace

// All tests share one server and two sessions, and what one test creates stays there for the next.
// Tests therefore compare with a count taken beforehand or look rows up by guid, except the paging
// test, which runs first and relies on the exact number of customers.
class tst_BusinessLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void customerPagesShowEachCustomerOnce();
    void businessListLoadsRecordsAndFollowsCreation();
    void rateReadsAndWritesGerman_data();
    void rateReadsAndWritesGerman();
    void billingIntervalInMinutes_data();
    void billingIntervalInMinutes();
    void rowIndex();
    void sharedRowsShareOneRecord();

private:
    // Creates a business or a customer through the given session and returns its guid, or an empty
    // string if no creation signal delivered one.
    QString create(Desktop& by, const QString& name, bool business);

    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<Desktop> m_other;
};

void tst_BusinessLists::initTestCase()
{
    QVERIFY(m_folders.isValid());
    // Done before the server starts and anyone logs in, so that nothing of this run uses the real
    // user's folders.
    usePrivateUserFolders(m_folders.path());
    // Fixes the default locale of the process, so the run does not depend on the machine's
    // setting.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        for (int n = 1; n <= CustomerCount; ++n) {
            if (!InvoiceAccount::addEntity(db, account, customerLabel(n), InvoiceAccount::CustomerType,
                                           customerLabel(n)))
                return false;
        }
        return true;
    }));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    // The same user logs in a second time. A change made here reaches the first session through
    // the server, not through shared objects.
    m_other = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin && m_other);
}

void tst_BusinessLists::cleanupTestCase()
{
    // The sessions go while their server still runs; stopping it comes last.
    m_other.reset();
    m_admin.reset();
    m_fixture.stop();
}

QString tst_BusinessLists::create(Desktop& by, const QString& name, bool business)
{
    QString guid;
    // Receiver context of the connections below. Declared after guid, it is destroyed before it,
    // which cuts the connections, so a late signal cannot write into a variable that is gone.
    QObject context;
    const QList<AppServer::EventData> values{AppServer::EventData(QStringLiteral("name"), name)};
    if (business) {
        by.request<AppServer::BusinessClient>(
            [&](AppServer::BusinessClient* module) {
                // Connected before the request goes out, so the answer cannot be missed.
                connect(module, &AppServer::BusinessClient::sigBusinessCreated, &context,
                        [&guid](const QString& made) { guid = made; });
                module->createBusiness(values);
            },
            [&guid] { return !guid.isEmpty(); });
    } else {
        by.request<AppServer::CustomerClient>(
            [&](AppServer::CustomerClient* module) {
                connect(module, &AppServer::CustomerClient::sigCustomerCreated, &context,
                        [&guid](const QString& made) { guid = made; });
                module->createCustomer(values);
            },
            [&guid] { return !guid.isEmpty(); });
    }
    return guid;
}

// A customer created while the list shows two pages shifts the server's pages by one; the next
// pages repeat a listed customer, which shows once, and every customer shows in the end.
void tst_BusinessLists::customerPagesShowEachCustomerOnce()
{
    CustomerListBackend list;
    list.setSession(&m_admin->session);
    QSignalSpy loaded(&list, &CustomerListBackend::loaded);
    // Without an argument load() starts over with the first page; load(false) appends the next
    // one.
    list.load();
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(list.items()->rowCount(), CustomerListBackend::PageSize);
    QCOMPARE(list.items()->item(0)->name(), customerLabel(1));
    list.load(false);
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(list.items()->rowCount(), 2 * CustomerListBackend::PageSize);

    // "Aaron" sorts first: the push appends the page from row 200, which now begins with
    // customer 200, listed already.
    const QString aaron = create(*m_other, QStringLiteral("Aaron"), false);
    QVERIFY(!aaron.isEmpty());
    // No load() was called here: the creation in the other session sets this one off. Of 251
    // customers, the rows from 200 on are the customers 200 to 250; the first is listed already,
    // so 50 are added to the 200.
    QVERIFY(loaded.wait(Wait));
    // Asks once more when nothing new is left. The signal still has to come, and no row may be
    // added.
    list.load(false);
    QVERIFY(loaded.wait(Wait));

    QSet<QString> guids;
    for (const CustomerListItem* item : list.items()->items()) {
        QVERIFY2(!guids.contains(item->guid()), qPrintable(item->name()));
        guids.insert(item->guid());
    }
    // 250 and not 251: Aaron belongs before the pages already fetched, so he appears only after
    // starting over.
    QCOMPARE(guids.size(), CustomerCount);
    QCOMPARE(list.items()->rowCount(), CustomerCount);
    QCOMPARE(list.items()->items().last()->name(), customerLabel(CustomerCount));

    // Starting over shows the new customer in its place.
    list.load();
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(list.items()->rowCount(), CustomerListBackend::PageSize);
    QCOMPARE(list.items()->item(0)->guid(), aaron);
    QCOMPARE(list.items()->item(1)->name(), customerLabel(1));

    // A clean load starts over with the first page; the filter empties quietly on clear().
    list.setFilter(QStringLiteral("Kunde 12"));
    list.load();
    QVERIFY(loaded.wait(Wait));
    // "Kunde 120" to "Kunde 129".
    QCOMPARE(list.items()->rowCount(), 10);
    // Created after setFilter(), so it counts only what clear() announces.
    QSignalSpy filterChanged(&list, &CustomerListBackend::filterChanged);
    list.clear();
    QCOMPARE(list.items()->rowCount(), 0);
    QCOMPARE(list.filter(), QString());
    QCOMPARE(filterChanged.count(), 0);
}

// Rows come with their records' values loaded; a business created elsewhere reloads the list,
// and the rows kept are the same objects.
void tst_BusinessLists::businessListLoadsRecordsAndFollowsCreation()
{
    const QString first = create(*m_other, QStringLiteral("Erste GmbH"), true);
    QVERIFY(!first.isEmpty());
    BusinessListBackend list;
    list.setSession(&m_admin->session);
    QSignalSpy loaded(&list, &BusinessListBackend::loaded);
    list.load();
    QVERIFY(loaded.wait(Wait));
    const int row = list.businessIndex(first);
    // businessIndex() gives -1 for a guid that is not listed, which must not reach item().
    QVERIFY(row >= 0);
    // Kept as a pointer to compare identity later: views and editors may hold on to a row across a
    // reload.
    BusinessListItem* kept = list.items()->item(row);
    QCOMPARE(kept->name(), QStringLiteral("Erste GmbH"));

    // Counted and not assumed, since other tests may have left businesses on the server.
    const int before = list.items()->rowCount();
    const QString second = create(*m_other, QStringLiteral("Zweite AG"), true);
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(list.items()->rowCount(), before + 1);
    // The new business may move the other rows, so both are found again by guid.
    QCOMPARE(list.items()->item(list.businessIndex(second))->name(), QStringLiteral("Zweite AG"));
    QCOMPARE(list.items()->item(list.businessIndex(first)), kept);
}

void tst_BusinessLists::rateReadsAndWritesGerman_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("changes");
    QTest::newRow("decimal comma") << "85,5" << 85.5 << "85,50" << 1;
    // The dot groups thousands and the comma starts the decimals, so this is 1200.25.
    QTest::newRow("thousands") << "1.200,25" << 1200.25 << "1.200,25" << 1;
    // The rate stays 0 but one change is announced, so that a field showing the typed text returns
    // to "0,00".
    QTest::newRow("not a number") << "85.5x" << 0.0 << "0,00" << 1;
    QTest::newRow("same rate") << "0" << 0.0 << "0,00" << 0;
}

// Typed rates are read in German; a text that is no number keeps the rate and re-announces it.
void tst_BusinessLists::rateReadsAndWritesGerman()
{
    QFETCH(QString, typed);
    QFETCH(double, rate);
    QFETCH(QString, shown);
    QFETCH(int, changes);
    // A new row starts at rate 0, which is why typing "0" is no change.
    CustomerListItem item(nullptr, false);
    item.setSession(&m_admin->session);
    QSignalSpy changed(&item, &CustomerListItem::changed);
    item.setRateText(typed);
    QCOMPARE(item.rate(), rate);
    QCOMPARE(item.rateText(), shown);
    QCOMPARE(changed.count(), changes);
}

void tst_BusinessLists::billingIntervalInMinutes_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<double>("seconds");
    QTest::newRow("quarter hour") << 15 << 900.0;
    // 20000 minutes are 1200000 seconds; the interval is cut to a week, 7 * 24 * 3600 = 604800.
    QTest::newRow("beyond a week") << 20000 << 604800.0;
    // Below zero the interval becomes 0 and not a negative time.
    QTest::newRow("negative") << -5 << 0.0;
}

void tst_BusinessLists::billingIntervalInMinutes()
{
    QFETCH(int, minutes);
    QFETCH(double, seconds);
    CustomerListItem item(nullptr, false);
    item.setSession(&m_admin->session);
    item.setBillingIntervalMinutes(minutes);
    QCOMPARE(item.billingInterval(), seconds);
    item.setBillingInterval(90);
    // Whole minutes, rounded down: 90 seconds give 1, and 59 seconds below give 0.
    QCOMPARE(item.billingIntervalMinutes(), 1);
    item.setBillingInterval(59);
    QCOMPARE(item.billingIntervalMinutes(), 0);
}

void tst_BusinessLists::rowIndex()
{
    BusinessListBackend list;
    list.setSession(&m_admin->session);
    // Rows are added by hand, without load(), so the guids need not exist on the server. "{a}" is
    // there twice to show that the first row wins.
    list.items()->append(list.makeBusinessListItem(QStringLiteral("{a}")));
    list.items()->append(list.makeBusinessListItem(QStringLiteral("{b}")));
    list.items()->append(list.makeBusinessListItem(QStringLiteral("{a}")));
    QCOMPARE(list.businessIndex(QStringLiteral("{a}")), 0);
    QCOMPARE(list.businessIndex(QStringLiteral("{b}")), 1);
    QCOMPARE(list.businessIndex(QStringLiteral("{c}")), -1);
    // An empty guid finds no row.
    QCOMPARE(list.businessIndex(QString()), -1);
}

// Shared rows of one guid show one record; a private row keeps its own whatever guid it shows.
void tst_BusinessLists::sharedRowsShareOneRecord()
{
    const QString guid = create(*m_other, QStringLiteral("Geteilt GmbH"), true);
    BusinessListItem first;
    BusinessListItem second;
    first.setSession(&m_admin->session);
    second.setSession(&m_admin->session);
    first.setGuid(guid);
    QSignalSpy guidChanged(&second, &BusinessListItem::guidChanged);
    second.setGuid(guid);
    // Setting the same guid again is silent, so the count below stays at one.
    second.setGuid(guid);
    QCOMPARE(guidChanged.count(), 1);
    QCOMPARE(first.record(), second.record());
    // The name arrives from the server later; the macro keeps the event loop running until it does
    // or the time is up.
    QTRY_COMPARE_WITH_TIMEOUT(second.name(), QStringLiteral("Geteilt GmbH"), Wait);
    QSignalSpy firstChanged(&first, &BusinessListItem::changed);
    QSignalSpy secondChanged(&second, &BusinessListItem::changed);
    // Set through one row, the colour shows in the other, and each row announces it once. The text
    // comes back without the "#" but with all eight digits.
    second.setColorFromString(QStringLiteral("#80112233"));
    QCOMPARE(first.colorAsString(), QStringLiteral("80112233"));
    QCOMPARE(firstChanged.count(), 1);
    QCOMPARE(secondChanged.count(), 1);

    // The second argument false makes this a private row, as an editor needs for a draft that no
    // list shows.
    BusinessListItem editor(nullptr, false);
    editor.setSession(&m_admin->session);
    // Holds the record, so the comparison below cannot be fooled by a new record at the address of
    // a deleted one.
    const QSharedPointer<SharedBusinessData> own = editor.record();
    editor.setName(QStringLiteral("Entwurf"));
    // On a private row the guid alone neither swaps the record nor fetches values, so the draft
    // name survives.
    editor.setGuid(guid);
    QCOMPARE(editor.record(), own);
    QCOMPARE(editor.name(), QStringLiteral("Entwurf"));
    QSignalSpy loaded(&editor, &BusinessListItem::changed);
    // Only this explicit load replaces the draft with the server's values.
    editor.load();
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(editor.name(), QStringLiteral("Geteilt GmbH"));
    QCOMPARE(first.name(), QStringLiteral("Geteilt GmbH"));
}

QTEST_MAIN(tst_BusinessLists)
#include "tst_businesslists.moc"
