// The statistics of one business against a real server on 127.0.0.1: documents that a second
// session of the administrator creates, the figures that the first session's backend sums, and
// their update when the second session adds an invoice.

#include "business/businessclient.h"
#include "business/businessstatsbackend.h"
#include "business/businesslistitem.h"
#include "business/invoiceclient.h"
#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;
using AppServer::InvoiceClient;

// Checks how a statistics backend gathers and refreshes the figures of a business. Both sessions
// belong to the same account: m_other writes the documents, while the backend whose figures are
// compared is bound to m_admin, so a change reaches it through the server and not through a local
// call. Figures come in two sets, the key data loaded once a business is set and the period
// statistics that are requested and then committed. The slots share the server and the sessions
// opened by initTestCase but build their own backends, so no figures carry over between them.
class tst_BusinessStatsBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void figuresFollowTheDocuments();
    void unknownModeChangesNothing();
    void loadsWithoutBusinessFail();

private:
    // Writes through m_other, so the session the backend listens on has not made the change
    // itself. An empty guid means failure, which the callers check.
    QString createBusiness(const QString& name) { return BusinessDocuments::createBusiness(*m_other, name); }
    // A document of the business in that status with one line of rate and tax (percent 0: none).
    QString createDocument(InvoiceClient::Type type, const QString& business, const QString& status, double rate,
                           const QString& taxName, double percent, double discount = 0)
    {
        return BusinessDocuments::createDocument(*m_other, type, business, status, rate, taxName, percent, discount);
    }
    // One request for two tests: it succeeds in figuresFollowTheDocuments, so its failure in
    // loadsWithoutBusinessFail comes from the missing business and not from the period.
    static QJsonObject thisYear() { return {{"statMode", "finished"}, {"scale", "year"}, {"year", "0"}}; }

    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<Desktop> m_other;
};

void tst_BusinessStatsBackend::initTestCase()
{
    QVERIFY(m_folders.isValid());
    // Comes before the server start and the logins, so that what they put in the user folders
    // lands in the temporary directory.
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.login(QStringLiteral("admin"));
    m_other = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin && m_other);
}

void tst_BusinessStatsBackend::cleanupTestCase()
{
    // Sessions end before the server they talk to. Qt Test runs this slot even when initTestCase
    // has failed, and resetting a null pointer does nothing then.
    m_other.reset();
    m_admin.reset();
    m_fixture.stop();
}

// Key figures by status and kind, period sums with discounts and taxes by name, and both
// renewed when the other session adds an invoice of the business.
void tst_BusinessStatsBackend::figuresFollowTheDocuments()
{
    const QString business = createBusiness(QStringLiteral("Zahlen GmbH"));
    const QString elsewhere = createBusiness(QStringLiteral("Andere GmbH"));
    QVERIFY(!business.isEmpty() && !elsewhere.isEmpty());
    const QString vat = QStringLiteral("MwSt");
    const QString reduced = QStringLiteral("ermäßigt");
    QVERIFY(!createDocument(InvoiceClient::Invoice, business, "paid", 100, vat, 19).isEmpty());
    QVERIFY(!createDocument(InvoiceClient::Invoice, business, "paid", 200, vat, 19).isEmpty());
    QVERIFY(!createDocument(InvoiceClient::Invoice, business, "overdue", 100, reduced, 7).isEmpty());
    QVERIFY(!createDocument(InvoiceClient::Invoice, business, "uncollectable", 200, QString(), 0, 10).isEmpty());
    QVERIFY(!createDocument(InvoiceClient::Invoice, business, "open", 50, QString(), 0).isEmpty());
    QVERIFY(!createDocument(InvoiceClient::Offer, business, "open", 30, QString(), 0).isEmpty());
    // The 999 belongs to the second business and must show up in none of the sums below.
    QVERIFY(!createDocument(InvoiceClient::Invoice, elsewhere, "paid", 999, vat, 19).isEmpty());

    BusinessStatsBackend stats;
    QSignalSpy keyDataChanged(&stats, &BusinessStatsBackend::keyDataChanged);
    QSignalSpy statisticsChanged(&stats, &BusinessStatsBackend::statisticsChanged);
    stats.setSession(&m_admin->session);
    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    stats.business()->setGuid(business);
    // QSignalSpy::wait counts an emission after its own call, so the guid is set directly before
    // it.
    QVERIFY(keyDataChanged.wait(Wait));
    const QJsonObject invoices = stats.keyData().value("invoices").toObject();
    // The invoice created as "open" counts as a draft; it has no tax, so gross equals net.
    QCOMPARE(invoices.value("draft").toObject(), (QJsonObject{{"gross", 50.0}, {"net", 50.0}}));
    // 100 net plus 7 percent is 107 gross.
    QCOMPARE(invoices.value("overdue").toObject(), (QJsonObject{{"gross", 107.0}, {"net", 100.0}}));
    // A group without documents is still present with zeros; a missing key would give an empty
    // object and fail the comparison.
    QCOMPARE(invoices.value("billed").toObject(), (QJsonObject{{"gross", 0.0}, {"net", 0.0}}));
    const QJsonObject offers = stats.keyData().value("offers").toObject();
    QCOMPARE(offers.value("draft").toObject(), (QJsonObject{{"gross", 30.0}, {"net", 30.0}}));
    QCOMPARE(offers.value("pending").toObject(), (QJsonObject{{"gross", 0.0}, {"net", 0.0}}));

    stats.commitAsyncStatistics(stats.loadStatistics(thisYear()));
    QVERIFY(statisticsChanged.wait(Wait));
    QJsonObject figures = stats.statistics();
    // Paid 100 and 200, overdue 100 and uncollectable 200 count as finished: 4 guids and a sum of
    // 600, from which the discount is not taken off. The open invoice of 50 and the offer stay
    // out.
    QCOMPARE(figures.value("invoiceGuids").toArray().size(), 4);
    QCOMPARE(figures.value("sumExcl").toDouble(), 600.0);
    // 10 % off 200.
    QCOMPARE(figures.value("sumDiscount").toDouble(), 20.0);
    const QJsonArray taxes = figures.value("taxes").toArray();
    QCOMPARE(taxes.size(), 2);
    // Ordered by name: "MwSt (19 %)" before "ermäßigt (7 %)".
    QVERIFY(taxes.at(0).toObject().value("name").toString().startsWith(vat));
    // Both paid invoices share one entry: 19 percent of 100 + 200 is 57. Lines without tax add no
    // entry.
    QCOMPARE(taxes.at(0).toObject().value("value").toDouble(), 57.0);
    QVERIFY(taxes.at(1).toObject().value("name").toString().startsWith(reduced));
    QCOMPARE(taxes.at(1).toObject().value("value").toDouble(), 7.0);

    // The other session's new invoice reloads both, with the page's last period.
    statisticsChanged.clear();
    QVERIFY(!createDocument(InvoiceClient::Invoice, business, "paid", 1000, vat, 19).isEmpty());
    QVERIFY(statisticsChanged.wait(Wait));
    figures = stats.statistics();
    // 600 + 1000. The base of the 19 percent grows from 300 to 1300, which gives 247, and the
    // guids go from 4 to 5.
    QCOMPARE(figures.value("sumExcl").toDouble(), 1600.0);
    QCOMPARE(figures.value("taxes").toArray().at(0).toObject().value("value").toDouble(), 247.0);
    QCOMPARE(figures.value("invoiceGuids").toArray().size(), 5);
}

void tst_BusinessStatsBackend::unknownModeChangesNothing()
{
    BusinessStatsBackend stats;
    stats.setSession(&m_admin->session);
    stats.business()->setGuid(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    QSignalSpy statisticsChanged(&stats, &BusinessStatsBackend::statisticsChanged);
    AsyncResult* result = stats.loadStatistics({{"statMode", "someday"}});
    // Connected after the call, so the failure has to arrive later through the event loop; a
    // result already finished here would let the wait time out.
    QSignalSpy finished(result, &AsyncResult::finished);
    QVERIFY(finished.wait(Wait));
    QVERIFY(!result->isSuccess());
    QCOMPARE(statisticsChanged.count(), 0);
}

void tst_BusinessStatsBackend::loadsWithoutBusinessFail()
{
    BusinessStatsBackend withoutSession;
    AsyncResult* result = withoutSession.loadKeyData();
    // Read without running the event loop: the error is set when the call returns. This backend
    // lacks a business too, so the missing session is reported first.
    QCOMPARE(result->error().toInt(), int(BusinessStatsBackend::NoSession));
    BusinessStatsBackend stats;
    stats.setSession(&m_admin->session);
    result = stats.loadStatistics(thisYear());
    QVERIFY(result->isFinished());
    QCOMPARE(result->error().toInt(), int(BusinessStatsBackend::NoBusiness));
}

QTEST_MAIN(tst_BusinessStatsBackend)
#include "tst_businessstatsbackend.moc"
