// The invoice and offer finder's lists: how a list answer replaces or extends the rows, applied
// without a server, then against a real server on 127.0.0.1: pages of 100 in the
// server's order, a created document's push that appends a page without listing a row twice,
// the Sent invoices in payment arrears, a reload that keeps the row objects and follows the
// answer's order, the finder settings of invoices and offers kept apart on the server, and the
// lists emptied by a login and kept by a reconnect.
//
// The administrator's session shows the lists; a second session of the administrator makes the
// documents whose pushes reach them. Rows are counted within one business; the overdue list
// spans all businesses and so holds only this file's Sent invoices.

#include "business/invoiceclient.h"
#include "foundation/busyobject.h"
#include "foundation/datetimeutils.h"
#include "invoicing/invoicefinderconfig.h"
#include "invoicing/invoicelistbackend.h"
#include "protocol/eventdata.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/invoiceaccount.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace CacheSessions;
using AppServer::EventData;
using AppServer::InvoiceClient;

namespace {

// Invoices of the business "Seiten", all open: a page and a half.
constexpr int PagedInvoices = 150;

QString pagedLabel(int i)
{
    return QStringLiteral("Seite %1").arg(i, 3, 10, QLatin1Char('0'));
}

// A list of a session, its models under the model tester, as a view declares it: the settings
// document's name before the session.
struct TestedList
{
    TestedList(OrvoSession& session, const QString& filename, bool offers = false)
    {
        backend.setInvoiceOfferStyle(offers);
        backend.config()->setFilename(filename);
        backend.setSession(&session);
    }

    // The settings are loaded and nothing else is pending.
    bool ready()
    {
        return QTest::qWaitFor([this] { return settingsLoaded.count() > 0 && !backend.busyObject()->isBusy(); },
                               Wait);
    }

    // Runs load(clean); false when loaded() did not follow.
    bool load(bool clean = true)
    {
        const int before = loads.count();
        backend.load(clean);
        return QTest::qWaitFor([&] { return loads.count() > before; }, Wait);
    }

    QStringList guids(GenericModel<InvoiceListItem>* model) const
    {
        QStringList guids;
        for (const InvoiceListItem* item : model->items())
            guids << item->guid();
        return guids;
    }
    QStringList rows() const { return guids(backend.invoices()); }
    QStringList overdueRows() const { return guids(backend.overdueInvoices()); }

    InvoiceListBackend backend;
    QSignalSpy settingsLoaded{backend.config(), &InvoiceFinderConfig::loaded};
    QSignalSpy loads{&backend, &InvoiceListBackend::loaded};
    QAbstractItemModelTester modelTester{backend.model()};
    QAbstractItemModelTester overdueTester{backend.overdueModel()};
};

} // namespace

class tst_InvoiceListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void answersUpdateTheRows_data();
    void answersUpdateTheRows();
    void filtersAnnounceChangesOnly();
    void pagesListEachRowOnce();
    void overdueListHoldsSentInvoicesDueBeforeToday();
    void reloadKeepsRowsAndFollowsTheAnswer();
    void settingsOfInvoicesAndOffersSurviveANewSession();
    void loginEmptiesBothLists();
    void reconnectKeepsTheLists();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    QStringList labels(const QStringList& guids) const { return m_fixture.account.labels(guids); }
    // A document made by the second session; its guid, empty when the server made none.
    QString create(InvoiceClient::Type type, const QList<EventData>& values);
    // A Sent invoice due at noon UTC of the local date days from today.
    QString createSent(int days);
    // The documents of business as rows on the fixture's connection: no push announces them.
    bool addDocuments(const QString& business, const QStringList& labels, const QStringList& statuses,
                      qint32 type = InvoiceAccount::InvoiceType);

    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<Desktop> m_other;
};

void tst_InvoiceListBackend::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        using namespace InvoiceAccount;
        if (!addClerk(db, account) || !addEntity(db, account, "Seiten", BusinessType, "Seiten GmbH"))
            return false;
        for (int i = 0; i < PagedInvoices; ++i) {
            if (!addDocument(db, account, pagedLabel(i), InvoiceType, "open")
                || !relate(db, account, pagedLabel(i), "Seiten"))
                return false;
        }
        return true;
    }));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    m_other = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin && m_other);
}

void tst_InvoiceListBackend::cleanupTestCase()
{
    m_other.reset();
    m_admin.reset();
    m_fixture.stop();
}

QString tst_InvoiceListBackend::create(InvoiceClient::Type type, const QList<EventData>& values)
{
    QString made;
    QObject context;
    m_other->request<InvoiceClient>(
        [&](InvoiceClient* module) {
            QObject::connect(module, &InvoiceClient::sigInvoiceCreated, &context,
                             [&made](const QString& guid) { made = guid; });
            module->createInvoice(type, values);
        },
        [&made] { return !made.isEmpty(); });
    return made;
}

QString tst_InvoiceListBackend::createSent(int days)
{
    const QDateTime due(QDate::currentDate().addDays(days), QTime(12, 0), Qt::UTC);
    return create(InvoiceClient::Invoice, {EventData(QStringLiteral("status"), QStringLiteral("pending")),
                                           EventData(QStringLiteral("dueDate"), utcDateTimeToString(due))});
}

bool tst_InvoiceListBackend::addDocuments(const QString& business, const QStringList& labels,
                                          const QStringList& statuses, qint32 type)
{
    AppServer::Database* db = m_fixture.database();
    for (int i = 0; i < labels.size(); ++i) {
        if (!InvoiceAccount::addDocument(db, m_fixture.account, labels.at(i), type, statuses.at(i))
            || !InvoiceAccount::relate(db, m_fixture.account, labels.at(i), business))
            return false;
    }
    return true;
}

void tst_InvoiceListBackend::answersUpdateTheRows_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QJsonArray>("answer");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("insertions");
    const QJsonObject a{{"guid", "{a}"}}, b{{"guid", "{b}"}}, c{{"guid", "{c}"}}, x{{"guid", "{x}"}};
    const QJsonObject noGuid{{"name", "ohne"}}, emptyGuid{{"guid", ""}};
    QTest::newRow("replace in answer order") << QStringList{"{a}", "{b}", "{c}"} << QJsonArray{c, x, a} << -1
                                             << QStringList{"{c}", "{x}", "{a}"} << 1;
    QTest::newRow("replace by nothing") << QStringList{"{a}", "{b}"} << QJsonArray{} << -1 << QStringList{} << 0;
    QTest::newRow("replace skips rows without guid") << QStringList{"{a}"} << QJsonArray{noGuid, b, emptyGuid} << -1
                                                     << QStringList{"{b}"} << 1;
    QTest::newRow("append one") << QStringList{"{a}"} << QJsonArray{b} << 1 << QStringList{"{a}", "{b}"} << 1;
    QTest::newRow("append a page at once") << QStringList{"{a}"} << QJsonArray{b, c, x} << 1
                                           << QStringList{"{a}", "{b}", "{c}", "{x}"} << 1;
    QTest::newRow("append nothing") << QStringList{"{a}"} << QJsonArray{} << 1 << QStringList{"{a}"} << 0;
    QTest::newRow("append skips listed rows and rows without guid")
        << QStringList{"{a}", "{b}"} << QJsonArray{b, noGuid, c, emptyGuid, a} << 2
        << QStringList{"{a}", "{b}", "{c}"} << 1;
    QTest::newRow("append a repeated row once") << QStringList{} << QJsonArray{x, x} << 0 << QStringList{"{x}"} << 1;
}

// Answers as the list request brings them, applied without a server.
void tst_InvoiceListBackend::answersUpdateTheRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QJsonArray, answer);
    QFETCH(int, position);
    QFETCH(QStringList, expected);
    QFETCH(int, insertions);
    OrvoSession offline;
    InvoiceListBackend backend;
    backend.setSession(&offline);
    QAbstractItemModelTester tester(backend.model());
    QJsonArray shown;
    for (const QString& guid : rows)
        shown.append(QJsonObject{{"guid", guid}});
    QVERIFY(QMetaObject::invokeMethod(&backend, "onInvoiceList", Q_ARG(QJsonArray, shown), Q_ARG(int, -1)));
    QSignalSpy inserted(backend.model(), &QAbstractItemModel::rowsInserted);
    QVERIFY(QMetaObject::invokeMethod(&backend, "onInvoiceList", Q_ARG(QJsonArray, answer), Q_ARG(int, position)));
    QStringList guids;
    for (const InvoiceListItem* item : backend.invoices()->items())
        guids << item->guid();
    QCOMPARE(guids, expected);
    QCOMPARE(inserted.count(), insertions);
}

void tst_InvoiceListBackend::filtersAnnounceChangesOnly()
{
    InvoiceListBackend backend;
    QSignalSpy filterChanged(&backend, &InvoiceListBackend::filterChanged);
    backend.setFilterCustomerGuids({"{k1}", "{k2}"});
    backend.setFilterCustomerGuids({"{k1}", "{k2}"});
    QCOMPARE(filterChanged.count(), 1);
    backend.setFilterCustomerGuids({"{k2}", "{k1}"});
    QCOMPARE(filterChanged.count(), 2);
    backend.setFilter(QStringLiteral("Wartung"));
    backend.setFilter(QStringLiteral("Wartung"));
    QCOMPARE(filterChanged.count(), 3);
    backend.clear();
    QCOMPARE(backend.filter(), QString());
    QCOMPARE(filterChanged.count(), 3);
    QCOMPARE(backend.filterCustomerGuids(), (QStringList{"{k2}", "{k1}"}));
}

// By the default settings (status, descending) the open invoices come in creation order. A
// review invoice made meanwhile sorts first, so the page its push appends repeats the last row.
void tst_InvoiceListBackend::pagesListEachRowOnce()
{
    TestedList list(m_admin->session, QStringLiteral("InvoiceFinderConfig"));
    QVERIFY(list.ready());
    list.backend.config()->setBusinessGuid(guid("Seiten"));
    QStringList expected;
    for (int i = 0; i < PagedInvoices; ++i)
        expected << pagedLabel(i);

    QVERIFY(list.load());
    QCOMPARE(labels(list.rows()), expected.mid(0, InvoiceListBackend::PageSize));
    QVERIFY(list.load(false));
    QCOMPARE(labels(list.rows()), expected);
    InvoiceListItem* first = list.backend.invoices()->item(0);
    QVERIFY(!first->name().isEmpty());
    QCOMPARE(first->name(), pagedLabel(0));

    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    const int loads = list.loads.count();
    const QString review = BusinessDocuments::createDocument(*m_other, InvoiceClient::Invoice, guid("Seiten"),
                                                             QStringLiteral("review"), 10, QString(), 0);
    QVERIFY(!review.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(list.loads.count() > loads, Wait);
    QCOMPARE(labels(list.rows()), expected);
    QCOMPARE(list.backend.invoices()->item(0), first);

    // A new first page replaces the rows.
    QVERIFY(list.load());
    QCOMPARE(list.rows().size(), InvoiceListBackend::PageSize);
    QCOMPARE(list.rows().constFirst(), review);
    QCOMPARE(labels(list.rows().mid(1)), expected.mid(0, InvoiceListBackend::PageSize - 1));
    QCOMPARE(list.backend.invoiceIndex(guid(pagedLabel(0))), 1);
    QCOMPARE(list.backend.invoiceIndex(guid(pagedLabel(150 - 1))), -1);
}

// Overdue from the day after the due date; the list renews on every change of an invoice.
void tst_InvoiceListBackend::overdueListHoldsSentInvoicesDueBeforeToday()
{
    const QString yesterday = createSent(-1);
    const QString today = createSent(0);
    const QString lastWeek = createSent(-7);
    const QString open = create(InvoiceClient::Invoice,
                                {EventData(QStringLiteral("status"), QStringLiteral("open")),
                                 EventData(QStringLiteral("dueDate"),
                                           utcDateTimeToString(QDateTime::currentDateTimeUtc().addDays(-3)))});
    QVERIFY(!yesterday.isEmpty() && !today.isEmpty() && !lastWeek.isEmpty() && !open.isEmpty());

    TestedList list(m_admin->session, QStringLiteral("InvoiceFinderConfig"));
    QVERIFY(list.ready());
    // The overdue list ignores the business of the main list, and is not searched for a row.
    list.backend.config()->setBusinessGuid(guid("Seiten"));
    QVERIFY(list.load());
    QCOMPARE(list.overdueRows(), (QStringList{lastWeek, yesterday}));
    QCOMPARE(list.backend.invoiceIndex(lastWeek), -1);
    // Six days, or five while the local date is ahead of the UTC date.
    QVERIFY(list.backend.overdueInvoices()->item(0)->overdueText().endsWith(QStringLiteral(" Tagen")));

    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    bool paid = false;
    QObject context;
    QVERIFY(m_other->request<InvoiceClient>(
        [&](InvoiceClient* module) {
            QObject::connect(module, &InvoiceClient::sigInvoiceSetProperties, &context, [&paid] { paid = true; });
            module->setInvoiceProperties(InvoiceClient::Invoice, lastWeek,
                                         {EventData(QStringLiteral("status"), QStringLiteral("paid"))});
        },
        [&paid] { return paid; }));
    QTRY_COMPARE_WITH_TIMEOUT(list.overdueRows(), QStringList{yesterday}, Wait);

    // Offers have no arrears: the list asks for none and keeps what it holds.
    list.backend.setInvoiceOfferStyle(true);
    QVERIFY(list.load());
    QCOMPARE(list.overdueRows(), QStringList{yesterday});
}

// Rows that stay keep their objects; a row that left the answer goes, a new one is made, and
// the rows take the answer's order, here turned by the sort direction.
void tst_InvoiceListBackend::reloadKeepsRowsAndFollowsTheAnswer()
{
    QVERIFY(InvoiceAccount::addEntity(m_fixture.database(), m_fixture.account, "Ablage", InvoiceAccount::BusinessType,
                                      "Ablage GmbH"));
    QVERIFY(addDocuments("Ablage", {"A", "B", "C", "D"}, {"open", "review", "overdue", "open"}));
    QVERIFY(addDocuments("Ablage", {"Angebot"}, {"open"}, InvoiceAccount::OfferType));
    TestedList list(m_admin->session, QStringLiteral("InvoiceFinderConfig"));
    QVERIFY(list.ready());
    list.backend.config()->setBusinessGuid(guid("Ablage"));
    QVERIFY(list.load());
    QCOMPARE(labels(list.rows()), (QStringList{"C", "B", "A", "D"}));
    const QVector<InvoiceListItem*> before = list.backend.invoices()->items();

    QVERIFY(m_fixture.account.setStatus(m_fixture.database(), "D", "paid"));
    QVERIFY(addDocuments("Ablage", {"E"}, {"review"}));
    list.backend.config()->setSortAscending(true);
    QSignalSpy beforeSync(list.backend.model(), &GenericModelBase::beforeSync);
    QSignalSpy afterSync(list.backend.model(), &GenericModelBase::afterSync);
    QSignalSpy removed(list.backend.model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(list.backend.model(), &QAbstractItemModel::rowsInserted);
    QVERIFY(list.load());
    // Equal statuses keep creation order in either direction.
    QCOMPARE(labels(list.rows()), (QStringList{"A", "B", "E", "C"}));
    GenericModel<InvoiceListItem>* rows = list.backend.invoices();
    QCOMPARE(rows->item(0), before.at(2));
    QCOMPARE(rows->item(1), before.at(1));
    QCOMPARE(rows->item(3), before.at(0));
    QVERIFY(!before.contains(rows->item(2)));
    QCOMPARE(rows->item(2)->name(), QStringLiteral("E"));
    QCOMPARE(beforeSync.count(), 1);
    QCOMPARE(afterSync.count(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(inserted.count(), 1);

    // Without a business, the customers chosen in the finder restrict the list.
    QVERIFY(InvoiceAccount::addEntity(m_fixture.database(), m_fixture.account, "Kunde", InvoiceAccount::CustomerType,
                                      "Kunde KG"));
    QVERIFY(InvoiceAccount::relate(m_fixture.database(), m_fixture.account, "B", "Kunde"));
    list.backend.config()->setBusinessGuid(QString());
    list.backend.setFilterCustomerGuids({guid("Kunde")});
    QVERIFY(list.load());
    QCOMPARE(labels(list.rows()), QStringList{"B"});
    list.backend.setFilterCustomerGuids({});
    list.backend.config()->setBusinessGuid(guid("Ablage"));

    // The same list in offer style lists the business's offers, as offers.
    list.backend.setInvoiceOfferStyle(true);
    QVERIFY(list.load());
    QCOMPARE(labels(list.rows()), QStringList{"Angebot"});
    QVERIFY(rows->item(0)->invoiceOfferStyle());
    QVERIFY(rows->item(0)->record()->invoiceOfferStyle());
}

// The clerk's settings, so that the administrator's lists keep the defaults.
void tst_InvoiceListBackend::settingsOfInvoicesAndOffersSurviveANewSession()
{
    const QJsonArray offerStatuses{"open", "rejected"};
    {
        std::unique_ptr<Desktop> clerk = m_fixture.login(QStringLiteral("clerk"));
        QVERIFY(clerk);
        TestedList invoices(clerk->session, QStringLiteral("InvoiceFinderConfig"));
        TestedList offers(clerk->session, QStringLiteral("OfferFinderConfig"), true);
        QVERIFY(invoices.ready() && offers.ready());
        QSignalSpy invoicesSaved(invoices.backend.config(), &InvoiceFinderConfig::saved);
        QSignalSpy offersSaved(offers.backend.config(), &InvoiceFinderConfig::saved);
        invoices.backend.config()->setSortRole(QStringLiteral("lastModifiedTime"));
        invoices.backend.config()->save();
        offers.backend.config()->setSortAscending(true);
        offers.backend.config()->setStatusFilter(offerStatuses);
        offers.backend.config()->save();
        QTRY_COMPARE_WITH_TIMEOUT(invoicesSaved.count(), 1, Wait);
        QTRY_COMPARE_WITH_TIMEOUT(offersSaved.count(), 1, Wait);
    }

    std::unique_ptr<Desktop> clerk = m_fixture.login(QStringLiteral("clerk"));
    QVERIFY(clerk);
    TestedList invoices(clerk->session, QStringLiteral("InvoiceFinderConfig"));
    TestedList offers(clerk->session, QStringLiteral("OfferFinderConfig"), true);
    QVERIFY(invoices.ready() && offers.ready());
    const InvoiceFinderConfig* invoiceConfig = invoices.backend.config();
    QCOMPARE(invoiceConfig->sortRole(), QStringLiteral("lastModifiedTime"));
    QCOMPARE(invoiceConfig->sortAscending(), false);
    QCOMPARE(invoiceConfig->statusFilter(), (QJsonArray{"open", "pending", "review", "overdue"}));
    const InvoiceFinderConfig* offerConfig = offers.backend.config();
    QCOMPARE(offerConfig->sortRole(), QStringLiteral("status"));
    QCOMPARE(offerConfig->sortAscending(), true);
    QCOMPARE(offerConfig->statusFilter(), offerStatuses);
}

// A login of the same session empties both lists; the new push module appends the next page
// (here the first one, to an empty list) when a document is made.
void tst_InvoiceListBackend::loginEmptiesBothLists()
{
    QVERIFY(!createSent(-2).isEmpty());
    std::unique_ptr<Desktop> admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(admin);
    TestedList list(admin->session, QStringLiteral("InvoiceFinderConfig"));
    QVERIFY(list.ready());
    QVERIFY(list.load());
    QVERIFY(list.backend.model()->rowCount() > 0);
    QVERIFY(list.backend.overdueModel()->rowCount() > 0);
    list.backend.setFilter(QStringLiteral("Seite"));

    QSignalSpy filterChanged(&list.backend, &InvoiceListBackend::filterChanged);
    QVERIFY(admin->logout());
    QVERIFY(admin->login());
    QCOMPARE(list.backend.model()->rowCount(), 0);
    QCOMPARE(list.backend.overdueModel()->rowCount(), 0);
    QCOMPARE(list.backend.filter(), QString());
    QCOMPARE(filterChanged.count(), 0);

    QVERIFY(list.ready());
    QVERIFY(serverCaughtUp(admin->session, Wait));
    const int loads = list.loads.count();
    QVERIFY(!BusinessDocuments::createDocument(*m_other, InvoiceClient::Invoice, guid("Seiten"),
                                               QStringLiteral("open"), 10, QString(), 0)
                 .isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(list.loads.count() > loads, Wait);
    QVERIFY(list.backend.model()->rowCount() > 0);
}

// After the server came back the rows stay the same objects and reload once; pushes still
// arrive. Last: the server restarts.
void tst_InvoiceListBackend::reconnectKeepsTheLists()
{
    TestedList list(m_admin->session, QStringLiteral("InvoiceFinderConfig"));
    QVERIFY(list.ready());
    list.backend.config()->setBusinessGuid(guid("Seiten"));
    QVERIFY(list.load());
    const QVector<InvoiceListItem*> before = list.backend.invoices()->items();
    QCOMPARE(before.size(), InvoiceListBackend::PageSize);

    QSignalSpy adminBack(&m_admin->session, &OrvoSession::sigReconnected);
    QSignalSpy otherBack(&m_other->session, &OrvoSession::sigReconnected);
    const int loads = list.loads.count();
    QVERIFY(m_fixture.restart());
    QTRY_VERIFY_WITH_TIMEOUT(adminBack.count() == 1 && otherBack.count() == 1, 2 * Wait);
    QTRY_VERIFY_WITH_TIMEOUT(list.loads.count() > loads && !list.backend.busyObject()->isBusy(), Wait);
    QCOMPARE(list.backend.invoices()->items(), before);

    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    const int pushed = list.loads.count();
    const QString made = BusinessDocuments::createDocument(*m_other, InvoiceClient::Invoice, guid("Seiten"),
                                                           QStringLiteral("open"), 10, QString(), 0);
    QVERIFY(!made.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(list.loads.count() > pushed, Wait);
    // The newest open invoice ends the business's list.
    QCOMPARE(list.backend.invoiceIndex(made), list.backend.model()->rowCount() - 1);
    QCOMPARE(list.backend.invoices()->items().mid(0, InvoiceListBackend::PageSize), before);
}

QTEST_MAIN(tst_InvoiceListBackend)
#include "tst_invoicelistbackend.moc"
