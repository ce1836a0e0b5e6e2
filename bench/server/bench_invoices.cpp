// Invoices as lists and statistics read them and as their status changes.
//
// The account: a business with one invoice of 200 line items, each with a rate, a quantity and
// two taxes ("VAT" 19 % and "Eco" 2.5 %), a discount of 3 % and five stored fields (name,
// annotation, discount, paymentTerms, invoiceReference); and 2 x 1,000 open invoices of a
// second business, numbered by "[[ YYYY ]]-[[ ID.5 ]]" when they become "pending".
//
// Measured:
// - SumTotalIncl, TaxSummary: the computed properties of the 200-line invoice, read through
//   PropertyAccess in-process (each call in one read transaction, as "InvoiceGetProperties"
//   runs it), beside
// - StoredFields: the five stored fields of the same invoice read the same way.
// - ToPending: 1,000 status changes to "pending" (each numbers its invoice) by four clients at
//   once over loopback TLS, one "InvoiceSetProperties" request per invoice, beside
// - ToReview: 1,000 changes from "open" to "review" of the other 1,000 the same way.
//   Between iterations (untimed) the invoices go back to "open" and lose their numbers.
// Before the timings the figures are checked: two tax groups, a positive total, five stored
// values; after each timed status run every invoice has its status, and after "pending" 1,000
// distinct number ids.
//
// The summary prints reads per second and status changes per second side by side with the
// ratios. Wall-clock time throughout. Own main; needs openssl for the test certificate.

#include "benchservermain.h"

#include "db/database.h"
#include "db/readonlysqltransaction.h"
#include "db/sqltransaction.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"

#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

using namespace AppServer;

namespace {

constexpr qint32 InvoiceType = 14;
constexpr qint32 BusinessType = 18;
constexpr qint32 InvoiceBundle = 11;
constexpr int LineCount = 200;
constexpr int StatusInvoices = 1000;
constexpr int StatusClients = 4;
const QStringList StoredFields{"name", "annotation", "discount", "paymentTerms", "invoiceReference"};

TestServer* g_server = nullptr;
QString g_invoice;
qint32 g_invoiceId = 0;
QStringList g_toPending;
QStringList g_toReview;

std::unique_ptr<Database> g_db;
std::unique_ptr<Session> g_session;
std::vector<std::unique_ptr<ServerPeer>> g_peers;

// ---- The account --------------------------------------------------------------------------

QVariantList lineItems()
{
    QVariantList lines;
    for (int i = 0; i < LineCount; ++i) {
        lines << QVariantMap{{"name", QStringLiteral("Work package %1").arg(i)},
                             {"rate", 80.0 + (i % 13) * 7.35},
                             {"quantity", 0.25 * (1 + i % 17)},
                             {"taxes", QVariantList{QVariantMap{{"name", "VAT"}, {"percent", 19}},
                                                    QVariantMap{{"name", "Eco"}, {"percent", 2.5}}}}};
    }
    return lines;
}

QStringList openInvoices(Utility::SqlUtil& util, PropertyAccess& access, const QString& business)
{
    QStringList invoices;
    for (int i = 0; i < StatusInvoices; ++i) {
        const QString invoice = util.createEntity(nullptr, InvoiceType, nullptr, nullptr, TestServer::adminGuid());
        if (!access.setEntityFromGuid(invoice) || !access.writeValue(QStringLiteral("status"), QStringLiteral("open"))
            || !access.writeValue(QStringLiteral("businessGuid"), business)
            || !access.writeValue(QStringLiteral("invoiceNumberTemplate"), QStringLiteral("[[ YYYY ]]-[[ ID.5 ]]")))
            return {};
        invoices << invoice;
    }
    return invoices;
}

bool prepareAccount(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    SqlTransaction transaction(&db);
    Utility::SqlUtil util(&db);
    const QString business = util.createEntity(nullptr, BusinessType, nullptr, nullptr, TestServer::adminGuid());
    const QString numbering = util.createEntity(nullptr, BusinessType, nullptr, nullptr, TestServer::adminGuid());
    g_invoice = util.createEntity(nullptr, InvoiceType, nullptr, nullptr, TestServer::adminGuid());
    PropertyAccess access(&db, InvoiceBundle);
    if (!transaction.isActive() || !access.setEntityFromGuid(g_invoice)
        || !access.writeValue(QStringLiteral("businessGuid"), business)
        || !access.writeValue(QStringLiteral("lineItems"), lineItems())
        || !access.writeValue(QStringLiteral("discount"), 3)
        || !access.writeValue(QStringLiteral("name"), QStringLiteral("Consulting, second quarter"))
        || !access.writeValue(QStringLiteral("annotation"), QStringLiteral("Thank you for your order."))
        || !access.writeValue(QStringLiteral("paymentTerms"), QStringLiteral("30 days net"))
        || !access.writeValue(QStringLiteral("invoiceReference"), QStringLiteral("PO-2026-0417")))
        return false;
    g_toPending = openInvoices(util, access, numbering);
    g_toReview = openInvoices(util, access, numbering);
    if (g_toPending.size() != StatusInvoices || g_toReview.size() != StatusInvoices || !transaction.commit())
        return false;
    g_invoiceId = DbEntityCache::instance()->entityIdFromGuid(g_invoice, &db);
    return g_invoiceId > 0;
}

Session* benchSession()
{
    if (!g_session) {
        g_db = std::make_unique<Database>();
        g_db->init(g_server->server()->config()->m_dbLocation);
        g_session = std::make_unique<Session>(g_db.get(), nullptr);
    }
    return g_session.get();
}

// ---- The reads ----------------------------------------------------------------------------

QVariant readComputed(const char* property)
{
    Session* session = benchSession();
    ReadonlySqlTransaction transaction(session->database());
    PropertyAccess access(session, InvoiceBundle, PropertyAccess::Remote);
    return transaction.isActive() && access.setEntityId(g_invoiceId) ? access.readValue(QString::fromLatin1(property))
                                                                     : QVariant();
}

QJsonObject readStored()
{
    Session* session = benchSession();
    ReadonlySqlTransaction transaction(session->database());
    PropertyAccess access(session, InvoiceBundle, PropertyAccess::Remote);
    if (!transaction.isActive() || !access.setEntityId(g_invoiceId) || !access.setProperties(StoredFields))
        return {};
    return access.readObject();
}

const char* checkReads()
{
    static const char* failure = []() -> const char* {
        if (readComputed("taxSummary").toJsonArray().size() != 2)
            return "the tax summary does not hold two groups";
        if (readComputed("invoiceSumTotalIncl").toDouble() <= readComputed("invoiceSumTotalExcl").toDouble() * 0.97)
            return "the total with taxes is too small";
        if (readStored().size() != StoredFields.size())
            return "not every stored field was read";
        return nullptr;
    }();
    return failure;
}

void runSumTotalIncl(benchmark::State& state)
{
    if (const char* failure = checkReads())
        return state.SkipWithError(failure);
    for (auto _ : state)
        benchmark::DoNotOptimize(readComputed("invoiceSumTotalIncl"));
    state.SetItemsProcessed(state.iterations());
    state.counters["lines"] = LineCount;
}

void runTaxSummary(benchmark::State& state)
{
    if (const char* failure = checkReads())
        return state.SkipWithError(failure);
    for (auto _ : state)
        benchmark::DoNotOptimize(readComputed("taxSummary"));
    state.SetItemsProcessed(state.iterations());
    state.counters["lines"] = LineCount;
}

void runStoredFields(benchmark::State& state)
{
    if (const char* failure = checkReads())
        return state.SkipWithError(failure);
    for (auto _ : state)
        benchmark::DoNotOptimize(readStored());
    state.SetItemsProcessed(state.iterations());
}

// ---- The status changes -------------------------------------------------------------------

bool connectPeers()
{
    while (g_peers.size() < size_t(StatusClients)) {
        g_peers.push_back(ServerPeer::forUser(*g_server, TestServer::adminName(), TestServer::adminPassword()));
        if (!QTest::qWaitFor([] { return g_peers.back()->connected(); }, ServerPeer::Wait))
            return false;
    }
    return true;
}

// One request per invoice, spread over the clients and all sent before the first answer; true
// when every answer came with code 0.
bool setStatusAtOnce(const QStringList& invoices, const QString& status)
{
    std::mutex mutex;
    int answered = 0;
    int failed = 0;
    std::vector<RawRequestClient*> clients;
    for (int i = 0; i < invoices.size(); ++i) {
        auto* client = g_peers.at(size_t(i % StatusClients))->session.createClient<RawRequestClient>(OrvoSession::Main);
        if (!client)
            return false;
        clients.push_back(client);
        const QVariantMap object{{"guid", invoices.at(i)}, {"status", status}};
        client->request(QStringLiteral("InvoiceServer"), QStringLiteral("InvoiceSetProperties"),
                        {{"type", "invoice"}, {"objects", QVariantList{object}}},
                        [&mutex, &answered, &failed](const RawAnswer& answer) {
                            std::lock_guard<std::mutex> locker(mutex);
                            ++answered;
                            failed += answer.code == 0 ? 0 : 1;
                        });
    }
    const bool all = QTest::qWaitFor(
        [&] {
            std::lock_guard<std::mutex> locker(mutex);
            return answered == invoices.size();
        },
        600000);
    for (RawRequestClient* client : clients)
        client->setDone();
    std::lock_guard<std::mutex> locker(mutex);
    return all && failed == 0;
}

QString entityIdList(const QStringList& invoices)
{
    QStringList ids;
    for (const QString& invoice : invoices)
        ids << QString::number(DbEntityCache::instance()->entityIdFromGuid(invoice, benchSession()->database()));
    return ids.join(QLatin1Char(','));
}

// Counts over the invoices' own rows: how many have the status, and how many distinct number ids.
bool statusHolds(const QStringList& invoices, const QString& status, int numberIds)
{
    const QString ids = entityIdList(invoices);
    const QStringList counts = SqlRows::shell(
        benchSession()->database()->path(),
        QStringLiteral("SELECT (SELECT COUNT(*) FROM field_status_data s JOIN field_status_options o ON o.id = s.field_value_id"
                       " WHERE o.field_value = '%1' AND s.entity_id IN (%2)),"
                       " (SELECT COUNT(DISTINCT field_value) FROM field_invoice_id_data WHERE entity_id IN (%2))")
            .arg(status, ids));
    return counts == QStringList{QStringLiteral("%1|%2").arg(invoices.size()).arg(numberIds)};
}

// Back to "open" without numbers, the counter included.
bool reopen(const QStringList& invoices)
{
    Database* db = benchSession()->database();
    SqlTransaction transaction(db);
    PropertyAccess access(benchSession(), InvoiceBundle, PropertyAccess::Local);
    for (const QString& invoice : invoices) {
        if (!access.setEntityFromGuid(invoice) || !access.writeValue(QStringLiteral("status"), QStringLiteral("open")))
            return false;
    }
    const QString ids = entityIdList(invoices);
    return SqlRows::run(db, QStringLiteral("DELETE FROM field_invoice_number_data WHERE entity_id IN (%1)").arg(ids))
           && SqlRows::run(db, QStringLiteral("DELETE FROM field_invoice_id_data WHERE entity_id IN (%1)"
                                              " OR entity_id IN (SELECT r.field_value_id FROM field_relative_data r"
                                              " WHERE r.entity_id IN (%1))")
                                   .arg(ids))
           && transaction.commit();
}

void runStatusChanges(benchmark::State& state, const QStringList& invoices, const QString& status, int numberIds)
{
    if (!connectPeers())
        return state.SkipWithError("the clients did not connect");
    for (auto _ : state) {
        if (!setStatusAtOnce(invoices, status))
            return state.SkipWithError("a status change failed");
        state.PauseTiming();
        const bool held = statusHolds(invoices, status, numberIds);
        const bool reopened = reopen(invoices);
        state.ResumeTiming();
        if (!held)
            return state.SkipWithError("the invoices do not hold the status and number ids expected");
        if (!reopened)
            return state.SkipWithError("the invoices could not be reopened");
    }
    state.SetItemsProcessed(state.iterations() * invoices.size());
    state.counters["clients"] = StatusClients;
}

void runToPending(benchmark::State& state)
{
    runStatusChanges(state, g_toPending, QStringLiteral("pending"), StatusInvoices);
}

void runToReview(benchmark::State& state)
{
    runStatusChanges(state, g_toReview, QStringLiteral("review"), 0);
}

// ---- Registration and summary -------------------------------------------------------------

std::string runName(const char* what)
{
    return std::string("BM_Invoices_") + what;
}

[[maybe_unused]] const bool g_registered = [] {
    const auto read = [](const char* what, void (*run)(benchmark::State&)) {
        benchmark::RegisterBenchmark(runName(what).c_str(), run)->UseRealTime()->MinTime(2.0)->Unit(
            benchmark::kMicrosecond);
    };
    read("SumTotalIncl", runSumTotalIncl);
    read("TaxSummary", runTaxSummary);
    read("StoredFields", runStoredFields);
    const auto change = [](const char* what, void (*run)(benchmark::State&)) {
        benchmark::RegisterBenchmark(runName(what).c_str(), run)->UseRealTime()->Iterations(3)->Unit(
            benchmark::kMillisecond);
    };
    change("ToPending", runToPending);
    change("ToReview", runToReview);
    return true;
}();

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nAn invoice of %d line items with two taxes each, reads per second:\n", LineCount);
    summary.printPair("invoiceSumTotalIncl beside five stored fields", {"total", runName("SumTotalIncl")},
                      {"stored", runName("StoredFields")}, Measure::PerSecond);
    summary.printPair("taxSummary beside five stored fields", {"summary", runName("TaxSummary")},
                      {"stored", runName("StoredFields")}, Measure::PerSecond);
    std::printf("\n%d status changes by %d clients at once, changes per second:\n", StatusInvoices, StatusClients);
    summary.printPair("to \"pending\" (numbered) beside \"open\" to \"review\"", {"pending", runName("ToPending")},
                      {"review", runName("ToReview")}, Measure::PerSecond);
}

} // namespace

VELTRANE_SERVER_BENCHMARK_MAIN(g_server, prepareAccount, printSummary, [] {
    g_peers.clear();
    g_session.reset();
    g_db.reset();
})
