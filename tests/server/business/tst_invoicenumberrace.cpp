// Invoice numbers handed out while many clients write at once, over the wire: eight clients set
// 25 invoices each of one business to "pending" through "InvoiceSetProperties" at the same
// time, then the same while a ninth client raises the business's counter (half of the writes
// sent before the raise, half after it); and status writes that are refused, which must use up
// no number. Stored rows are read with the sqlite3 shell.

#include "db/database.h"
#include "db/sqltransaction.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <mutex>
#include <vector>

using namespace AppServer;

namespace {

constexpr qint32 InvoiceType = 14;
constexpr qint32 BusinessType = 18;
constexpr qint32 InvoiceBundle = 11;
constexpr int Clients = 8;
constexpr int InvoicesPerClient = 25;
constexpr int Invoices = Clients * InvoicesPerClient;
constexpr int RaisedCounter = 500;
constexpr int RunWait = 120000;

const QString InvoiceModule = QStringLiteral("InvoiceServer");
const QString SetProperties = QStringLiteral("InvoiceSetProperties");

QVariantMap pendingRequest(const QVariantList& objects)
{
    return {{QStringLiteral("type"), QStringLiteral("invoice")}, {QStringLiteral("objects"), objects}};
}

QVariantMap pending(const QString& guid)
{
    return {{QStringLiteral("guid"), guid}, {QStringLiteral("status"), QStringLiteral("pending")}};
}

// Requests sent without waiting, each on a client module of its own; their answers' codes.
class RequestBurst
{
public:
    void send(ServerPeer& peer, const QString& module, const QString& function, const QVariantMap& params)
    {
        auto* client = peer.session.createClient<RawRequestClient>(OrvoSession::Main);
        const int index = int(m_codes.size());
        m_codes.push_back(-1);
        m_clients.push_back(client);
        if (!client)
            return;
        client->request(module, function, params, [this, index](const RawAnswer& answer) {
            std::lock_guard<std::mutex> locker(m_mutex);
            m_codes[size_t(index)] = answer.code;
            ++m_answered;
        });
    }

    int answered()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_answered;
    }

    bool waitForAll(int timeoutMs)
    {
        const bool all = QTest::qWaitFor([this] { return answered() == int(m_codes.size()); }, timeoutMs);
        for (RawRequestClient* client : m_clients) {
            if (client)
                client->setDone();
        }
        m_clients.clear();
        return all;
    }

    std::vector<int> codes()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_codes;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_codes;
    std::vector<RawRequestClient*> m_clients;
    int m_answered = 0;
};

// The number ids ("id") of the invoices related to the business with their entity ids
// ("entity"); entity ids are the test's own numbers, never request text.
QString businessIdsSql(qint32 businessId)
{
    return QStringLiteral("SELECT d.entity_id AS entity, d.field_value AS id FROM field_invoice_id_data d"
                          " JOIN field_relative_data r ON r.entity_id = d.entity_id AND r.field_value_id = %1"
                          " AND r.field_context_id = 0"
                          " AND r.field_option_id = (SELECT id FROM field_relative_options WHERE field_value = 'related')")
        .arg(businessId);
}

} // namespace

class TestInvoiceNumberRace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void concurrentNumberingHandsOutEachIdOnce();
    void raisedCounterMeanwhile();
    void refusedStatusWriteAssignsNothing();

private:
    // A business with count open invoices numbered by "[[ID]]"; their guids.
    QStringList business(const QString& label, int count);
    qint32 idOf(const QString& guid);
    QStringList rows(const QString& sql);
    // The number ids of the business's invoices that appear more than once.
    QStringList repeatedIds(const QString& business);
    // Count, distinct count, smallest and largest number id of the business's invoices.
    QString idSpread(const QString& business, const QString& condition = QStringLiteral("1"));
    void numberAllAtOnce(const QStringList& invoices, RequestBurst& burst);

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Database> m_db;
    std::vector<std::unique_ptr<ServerPeer>> m_peers;
    QHash<QString, QString> m_businesses;
};

void TestInvoiceNumberRace::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 shell is needed to check stored rows");
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->start());
    m_db = std::make_unique<Database>();
    m_db->init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db->isOpen());
    for (int i = 0; i <= Clients; ++i) {
        m_peers.push_back(ServerPeer::forUser(*m_server, TestServer::adminName(), TestServer::adminPassword()));
        QVERIFY(QTest::qWaitFor([&] { return m_peers.back()->connected(); }, ServerPeer::Wait));
        // A session logs in with its first request: a read now keeps that out of the races.
        QVERIFY(m_peers.back()->ask(InvoiceModule, QStringLiteral("InvoiceGetProperties"), {}).code >= 0);
    }
}

void TestInvoiceNumberRace::cleanupTestCase()
{
    m_peers.clear();
    m_db.reset();
    m_server.reset();
}

QStringList TestInvoiceNumberRace::business(const QString& label, int count)
{
    QStringList invoices;
    SqlTransaction transaction(m_db.get());
    Utility::SqlUtil util(m_db.get());
    const QString business = util.createEntity(nullptr, BusinessType, nullptr, nullptr, TestServer::adminGuid());
    if (business.isEmpty())
        return {};
    m_businesses.insert(label, business);
    PropertyAccess access(m_db.get(), InvoiceBundle);
    for (int i = 0; i < count; ++i) {
        const QString invoice = util.createEntity(nullptr, InvoiceType, nullptr, nullptr, TestServer::adminGuid());
        if (!access.setEntityFromGuid(invoice)
            || !access.writeValue(QStringLiteral("status"), QStringLiteral("open"))
            || !access.writeValue(QStringLiteral("businessGuid"), business)
            || !access.writeValue(QStringLiteral("invoiceNumberTemplate"), QStringLiteral("[[ID]]")))
            return {};
        invoices << invoice;
    }
    return transaction.commit() ? invoices : QStringList();
}

qint32 TestInvoiceNumberRace::idOf(const QString& guid)
{
    return DbEntityCache::instance()->entityIdFromGuid(guid, m_db.get());
}

QStringList TestInvoiceNumberRace::rows(const QString& sql)
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_db->path(), sql, &ok);
    return ok ? lines : QStringList{"<sqlite3 failed>"};
}

QStringList TestInvoiceNumberRace::repeatedIds(const QString& business)
{
    return rows(QStringLiteral("SELECT id FROM (%1) GROUP BY id HAVING COUNT(*) > 1").arg(businessIdsSql(idOf(business))));
}

QString TestInvoiceNumberRace::idSpread(const QString& business, const QString& condition)
{
    const QStringList spread = rows(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT id), MIN(id), MAX(id) FROM (%1) WHERE %2")
                                        .arg(businessIdsSql(idOf(business)), condition));
    return spread.value(0);
}

void TestInvoiceNumberRace::numberAllAtOnce(const QStringList& invoices, RequestBurst& burst)
{
    // Client c writes invoices c, c + 8, c + 16, ..., one request each, all sent before any answer.
    for (int i = 0; i < invoices.size(); ++i)
        burst.send(*m_peers.at(size_t(i % Clients)), InvoiceModule, SetProperties,
                   pendingRequest({pending(invoices.at(i))}));
}

void TestInvoiceNumberRace::concurrentNumberingHandsOutEachIdOnce()
{
    const QStringList invoices = business(QStringLiteral("first"), Invoices);
    QCOMPARE(invoices.size(), Invoices);
    RequestBurst burst;
    numberAllAtOnce(invoices, burst);
    QVERIFY(burst.waitForAll(RunWait));
    QCOMPARE(burst.codes(), std::vector<int>(size_t(Invoices), 0));

    const QString business = m_businesses.value(QStringLiteral("first"));
    QCOMPARE(repeatedIds(business), QStringList());
    QCOMPARE(idSpread(business), QStringLiteral("%1|%1|1|%1").arg(Invoices));
    QCOMPARE(rows(QStringLiteral("SELECT field_value FROM field_invoice_id_data WHERE entity_id = %1").arg(idOf(business))),
             QStringList{QString::number(Invoices)});
    // Every number is its own id.
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM field_invoice_number_data n JOIN (%1) d"
                                 " ON d.entity = n.entity_id WHERE n.field_value = CAST(d.id AS TEXT)")
                      .arg(businessIdsSql(idOf(business)))),
             QStringList{QString::number(Invoices)});
}

void TestInvoiceNumberRace::raisedCounterMeanwhile()
{
    const QStringList invoices = business(QStringLiteral("raised"), Invoices);
    QCOMPARE(invoices.size(), Invoices);
    const QString business = m_businesses.value(QStringLiteral("raised"));
    RequestBurst burst;
    // Half the writes go out at once and the raise once a few of them are numbered, while the
    // others may still wait; the other half goes out once the raise is answered, so that some
    // numbers are handed out after it however fast the first half was.
    const int half = Invoices / 2;
    numberAllAtOnce(invoices.mid(0, half), burst);
    const int before = 20;
    QVERIFY(QTest::qWaitFor([&] { return burst.answered() >= before; }, RunWait));
    const RawAnswer raised = m_peers.back()->ask(
        QStringLiteral("BusinessServer"), QStringLiteral("BusinessSetProperties"),
        {{QStringLiteral("objects"),
          QVariantList{QVariantMap{{QStringLiteral("guid"), business}, {QStringLiteral("invoiceId"), RaisedCounter}}}}});
    QCOMPARE(raised.code, 0);
    numberAllAtOnce(invoices.mid(half), burst);
    QVERIFY(burst.waitForAll(RunWait));
    QCOMPARE(burst.codes(), std::vector<int>(size_t(Invoices), 0));

    QCOMPARE(repeatedIds(business), QStringList());
    // The ids before the raise run from 1 without a gap, every later one lies above the raised
    // counter, again without a gap, and the counter holds the last of them.
    const QString low = idSpread(business, QStringLiteral("id <= %1").arg(RaisedCounter));
    const int lowCount = low.section(QLatin1Char('|'), 0, 0).toInt();
    QVERIFY2(lowCount >= before && lowCount < Invoices, qPrintable(low));
    QCOMPARE(low, QStringLiteral("%1|%1|1|%1").arg(lowCount));
    const int highCount = Invoices - lowCount;
    QCOMPARE(idSpread(business, QStringLiteral("id > %1").arg(RaisedCounter)),
             QStringLiteral("%1|%1|%2|%3").arg(highCount).arg(RaisedCounter + 1).arg(RaisedCounter + highCount));
    QCOMPARE(rows(QStringLiteral("SELECT field_value FROM field_invoice_id_data WHERE entity_id = %1").arg(idOf(business))),
             QStringList{QString::number(RaisedCounter + highCount)});
}

void TestInvoiceNumberRace::refusedStatusWriteAssignsNothing()
{
    const QStringList invoices = business(QStringLiteral("refused"), 2);
    QCOMPARE(invoices.size(), 2);
    const QString business = m_businesses.value(QStringLiteral("refused"));
    QVariantMap refused = pending(invoices.at(1));
    refused.insert(QStringLiteral("discount"), QStringLiteral("ten"));
    // The first object would be numbered, but the second one's value is refused: nothing stays.
    const RawAnswer answer =
        m_peers.front()->ask(InvoiceModule, SetProperties, pendingRequest({pending(invoices.at(0)), refused}));
    QCOMPARE(answer.code, int(DispatchResult::ParameterError));
    QCOMPARE(idSpread(business), QStringLiteral("0|0||"));
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM field_invoice_id_data WHERE entity_id = %1").arg(idOf(business))),
             QStringList{"0"});
    QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM field_invoice_number_data WHERE entity_id IN (%1, %2)")
                      .arg(idOf(invoices.at(0)))
                      .arg(idOf(invoices.at(1)))),
             QStringList{"0"});

    // Written alone, the first one takes the first number id.
    QCOMPARE(m_peers.front()->ask(InvoiceModule, SetProperties, pendingRequest({pending(invoices.at(0))})).code, 0);
    QCOMPARE(idSpread(business), QStringLiteral("1|1|1|1"));
}

QTEST_GUILESS_MAIN(TestInvoiceNumberRace)
#include "tst_invoicenumberrace.moc"
