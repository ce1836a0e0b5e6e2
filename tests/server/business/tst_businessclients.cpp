// BusinessClient, CustomerClient and InvoiceClient against a real server whose sessions meet a
// stand-in for the client's module ("BusinessServer", "CustomerServer" or "InvoiceServer"; it
// records what arrives and answers as scripted): the parameters each request sends, the one signal each
// answer becomes, refusals reaching the base's error signal alone, and the signals the created
// and modified pushes become. The local zone is pinned far east of UTC (Pacific/Auckland), so a
// range bound sent in local time would show as the wrong day and hour.

#include "business/businessclient.h"
#include "business/customerclient.h"
#include "business/invoiceclient.h"

#include "protocol/dispatchresult.h"
#include "support/parameternames.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"
#include "support/toeventdata.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <ctime>
#include <memory>

using namespace AppServer;

// Runs each client method through a real session and compares the ordered log of emitted signals,
// and the request that the server side recorded, with the expected values of a data row. A test
// asks client() for a client, which makes standIn() start or reuse the server of that kind. It
// then attaches a log with recordSignals(), triggers the request or raises a push, and reads the
// log before ending the client with setDone(). The kind and function numbers index the name
// tables, so one test body serves the three clients. Answers must be scripted after standIn() has
// settled which server runs and before the request goes out.
Q_DECLARE_METATYPE(QList<AppServer::EventData>)

namespace {

// The three clients, in the order of the stand-ins.
enum Kind { Business = 0, Customer = 1, Invoice = 2 };
// Indexed by Kind, so both orders must change together. The subject is also the stem of the
// module, function, event and signal names built in the tests: Customer gives "CustomerServer",
// "CustomerCreate", "CustomerCreated" and "sigCustomerCreated".
const QStringList Subjects{"Business", "Customer", "Invoice"};
// In the order of the Function enumerations, which the three clients share.
const QStringList FunctionSuffixes{"List", "GetProperties", "SetProperties", "Create"};

QString moduleOf(int kind)
{
    return Subjects.at(kind) + QStringLiteral("Server");
}

QString functionOf(int kind, int function)
{
    // For example, kind 2 and function 1 give "Invoice" and "GetProperties", so
    // "InvoiceGetProperties". Both numbers must lie within their tables, as at() does not accept
    // an index outside the list.
    return Subjects.at(kind) + FunctionSuffixes.at(function);
}

QStringList functionsOf(int kind)
{
    QStringList functions;
    for (int function = 0; function < FunctionSuffixes.size(); ++function)
        functions << functionOf(kind, function);
    return functions;
}

InvoiceClient::Type typeArg(const QVariant& value)
{
    return value.value<InvoiceClient::Type>();
}

// Calls the request method of function with args in the order of its parameters; the invoice
// methods take the document kind first (the list takes it inside its options).
void request(ClientModule* module, int kind, int function, const QVariantList& args)
{
    // value(i) gives an invalid variant for an index past the end, which converts to an empty
    // list. A row with too few arguments therefore sends empty values and does not crash; the
    // comparison of the received parameters shows the slip.
    const auto list = [&args](int i) { return args.value(i).toStringList(); };
    const auto values = [&args](int i) { return toEventData(args.value(i).toMap()); };
    if (kind == Business) {
        // The cast is unchecked: kind has to be the one the module was created with through
        // client(), here and in the two branches below.
        auto* client = static_cast<BusinessClient*>(module);
        switch (function) {
        case BusinessClient::List:
            return client->listBusinesses(list(0));
        case BusinessClient::GetProperties:
            return client->getBusinessProperties(list(0), list(1));
        case BusinessClient::SetProperties:
            return client->setBusinessProperties(args.value(0).toString(), values(1));
        case BusinessClient::Create:
            return client->createBusiness(values(0));
        }
    } else if (kind == Customer) {
        auto* client = static_cast<CustomerClient*>(module);
        switch (function) {
        case CustomerClient::List:
            return client->listCustomers(list(0), args.value(1).value<CustomerClient::FilterOptions>());
        case CustomerClient::GetProperties:
            return client->getCustomerProperties(list(0), list(1));
        case CustomerClient::SetProperties:
            return client->setCustomerProperties(args.value(0).toString(), values(1));
        case CustomerClient::Create:
            return client->createCustomer(values(0));
        }
    } else {
        auto* client = static_cast<InvoiceClient*>(module);
        switch (function) {
        case InvoiceClient::List:
            return client->listInvoices(list(0), args.value(1).value<InvoiceClient::FilterOptions>());
        case InvoiceClient::GetProperties:
            return client->getInvoiceProperties(typeArg(args.value(0)), list(1), list(2));
        case InvoiceClient::SetProperties:
            return client->setInvoiceProperties(typeArg(args.value(0)), args.value(1).toString(), values(2));
        case InvoiceClient::Create:
            return client->createInvoice(typeArg(args.value(0)), values(1));
        }
    }
    // QFAIL records the failure and leaves only this helper. The calling test goes on and then
    // finds no answer in its log.
    QFAIL("no such function");
}

// Some arguments each request accepts, for answers whose request does not matter.
QVariantList someArgs(int kind, int function)
{
    QVariantList args;
    // Matches the argument order that request() unpacks: for the invoice client the document kind
    // sits at index 0 and moves the guids or values one place on. The list is exempt because its
    // kind travels in the options.
    if (kind == Invoice && function != InvoiceClient::List)
        args << QVariant::fromValue(InvoiceClient::Offer);
    // The enumerators of BusinessClient stand for those of all three clients here, which works
    // only while the Function enumerations keep the same values.
    switch (function) {
    case BusinessClient::List:
        args << QStringList{"name"};
        if (kind == Customer)
            args << QVariant::fromValue(CustomerClient::FilterOptions{QString(), 0, 10});
        if (kind == Invoice) {
            // Only the status filter is set; the remaining fields keep their defaults, so no range
            // is sent.
            InvoiceClient::FilterOptions options;
            options.statusFilter = QJsonArray{"open"};
            args << QVariant::fromValue(options);
        }
        return args;
    case BusinessClient::GetProperties:
        return args << QStringList{"{g}"} << QStringList{"name"};
    case BusinessClient::SetProperties:
        return args << "{g}" << QVariantMap{{"name", "x"}};
    default:
        return args << QVariantMap{{"name", "x"}};
    }
}

// Every signal of the kind's client in order, as its name followed by its arguments, ending each
// answered request with sigQueueEmpty.
std::unique_ptr<SignalLog> recordSignals(ClientModule* module, int kind)
{
    // The log has to be attached before the request or push is triggered, or an early signal would
    // be missed. All signals of the client go into one log, so a wrong signal turns up as an
    // unexpected entry and is not silently ignored.
    auto log = std::make_unique<SignalLog>();
    if (kind == Business) {
        auto* client = static_cast<BusinessClient*>(module);
        log->record(client, &BusinessClient::sigBusinessList);
        log->record(client, &BusinessClient::sigGetBusinessProperties);
        log->record(client, &BusinessClient::sigBusinessSetProperties);
        log->record(client, &BusinessClient::sigBusinessCreated);
        log->record(client, &BusinessClient::sigPushBusinessCreated);
        log->record(client, &BusinessClient::sigPushBusinessModified);
    } else if (kind == Customer) {
        auto* client = static_cast<CustomerClient*>(module);
        log->record(client, &CustomerClient::sigCustomerList);
        log->record(client, &CustomerClient::sigGetCustomerProperties);
        log->record(client, &CustomerClient::sigCustomerSetProperties);
        log->record(client, &CustomerClient::sigCustomerCreated);
        log->record(client, &CustomerClient::sigPushCustomerCreated);
        log->record(client, &CustomerClient::sigPushCustomerModified);
    } else {
        auto* client = static_cast<InvoiceClient*>(module);
        log->record(client, &InvoiceClient::sigInvoiceList);
        log->record(client, &InvoiceClient::sigGetInvoiceProperties);
        log->record(client, &InvoiceClient::sigInvoiceSetProperties);
        log->record(client, &InvoiceClient::sigInvoiceCreated);
        log->record(client, &InvoiceClient::sigPushInvoiceCreated);
        log->record(client, &InvoiceClient::sigPushInvoiceModified);
    }
    // Recorded from the base class, so it is the same for the three kinds. Tests use it as the
    // closing entry of a request: a request with one answer gives exactly two entries, the answer
    // signal and then this one.
    log->record(module, &ClientModule::sigQueueEmpty);
    log->record(module, &ClientModule::sigNotConnected);
    // The "sigError" entry that the refusal test expects comes from this call, as no other line
    // here records that signal.
    log->recordFailures(module);
    return log;
}

InvoiceClient::FilterOptions invoiceOptions(const QString& rangeProperty, const QDateTime& begin, const QDateTime& end)
{
    // Fields not set here keep their defaults, so rows built with this differ from a default list
    // only in the range. An empty property or an invalid date-time is passed on as it is, since
    // leaving those out is the client's task under test.
    InvoiceClient::FilterOptions options;
    options.rangeProperty = rangeProperty;
    options.rangeBegin = begin;
    options.rangeEnd = end;
    return options;
}

// 2027-01-01 00:30 in Auckland (UTC+13) is 11:30 UTC the day before. Made once the zone is
// pinned: a local date-time keeps the offset of the zone it was made in.
QDateTime aucklandNewYear()
{
    return QDateTime(QDate(2027, 1, 1), QTime(0, 30), Qt::LocalTime);
}
// Can be a constant although it is built before initTestCase() pins the zone: a date-time in UTC
// does not depend on the local zone. It also serves as the bound that must be sent unchanged.
const QDateTime UtcMidYear(QDate(2027, 7, 1), QTime(0, 0), Qt::UTC);

} // namespace

class TestBusinessClients : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    void typeNamesComeFromTheRegistry();
    void listParametersInOrder_data();
    void listParametersInOrder();
    void requestsSendTheirParameters_data();
    void requestsSendTheirParameters();
    void answersBecomeOneSignalEach_data();
    void answersBecomeOneSignalEach();
    void refusalsReachTheErrorSignalOnly_data();
    void refusalsReachTheErrorSignalOnly();
    void pushesBecomeSignals_data();
    void pushesBecomeSignals();

private:
    // The running stand-in of the kind's module. The servers of one process share the trusted
    // TLS material, so one runs at a time: asking for another kind stops the running one.
    // Null when the new one did not start.
    StandInServer* standIn(int kind);
    // A listening client of the kind, of a new session that meets the kind's stand-in.
    ClientModule* client(int kind, const QStringList& extraIds = {});

    std::unique_ptr<StandInServer> m_standIn;
    std::unique_ptr<TaskAccount> m_account;
    // The kind that standIn() last tried to start, even if that failed. It means something only
    // together with a non-null m_standIn; -1 matches no kind.
    int m_kind = -1;
};

void TestBusinessClients::initTestCase()
{
    // Has to come before any local date-time is made, including those in the data functions, which
    // run after this one. tzset() makes the C library read the changed variable.
    qputenv("TZ", "Pacific/Auckland");
    tzset();
    // A skip in initTestCase() skips the test functions as well, so a machine without the needed
    // tools reports a skip and not a row of failures.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    // Starts the first server up front. A failure here keeps the test functions from running, so a
    // broken setup is reported once and not by each row.
    QVERIFY(standIn(Business));
}

void TestBusinessClients::init()
{
    // Rows of the same kind share a running server, so an answer scripted for one row could
    // otherwise still be given to the next. The pointer is null after a failed start.
    if (m_standIn)
        m_standIn->script->clear();
}

void TestBusinessClients::cleanupTestCase()
{
    // standIn() leaves a null pointer when a start failed, so there may be nothing to stop.
    if (m_standIn)
        m_standIn->stop();
    m_standIn.reset();
}

StandInServer* TestBusinessClients::standIn(int kind)
{
    // Both conditions are needed: after a failed start m_kind already names the requested kind,
    // but the pointer is null, so the next call tries again.
    if (m_standIn && m_kind == kind)
        return m_standIn.get();
    // The explicit stop cannot be left to the destructor. The assignment below constructs the new
    // server first and destroys the old one only afterwards, so for a moment both objects exist.
    if (m_standIn)
        m_standIn->stop();
    m_kind = kind;
    // Each start gets a fresh account, so nothing from the account of the previous kind carries
    // over.
    m_account = std::make_unique<TaskAccount>();
    m_standIn = std::make_unique<StandInServer>(moduleOf(kind), functionsOf(kind));
    if (!m_standIn->start(*m_account))
        m_standIn.reset();
    return m_standIn.get();
}

ClientModule* TestBusinessClients::client(int kind, const QStringList& extraIds)
{
    // Asking for a client may replace the server. Clients of another kind obtained earlier then
    // belong to a stopped server, so a test has to finish one kind before it asks for the next,
    // and has to read m_standIn only after this call.
    StandInServer* server = standIn(kind);
    if (!server)
        return nullptr;
    const QString user = QStringLiteral("gina");
    if (kind == Business)
        return server->client<BusinessClient>(user, TaskAccount::password(), true, extraIds);
    if (kind == Customer)
        return server->client<CustomerClient>(user, TaskAccount::password(), true, extraIds);
    return server->client<InvoiceClient>(user, TaskAccount::password(), true, extraIds);
}

void TestBusinessClients::pushIdsAndMappings()
{
    // Each id joins module, function and event with semicolons. The order counts: the position in
    // this list is the number that resolvePushMapping() is expected to return below, 0 for created
    // and 1 for modified.
    QCOMPARE(BusinessClient::pushIds(), QStringList({"BusinessServer;BusinessCreate;BusinessCreated",
                                                     "BusinessServer;BusinessSetProperties;BusinessModified"}));
    QCOMPARE(CustomerClient::pushIds(), QStringList({"CustomerServer;CustomerCreate;CustomerCreated",
                                                     "CustomerServer;CustomerSetProperties;CustomerModified"}));
    // Offers announce themselves under the same ids.
    QCOMPARE(InvoiceClient::pushIds(), QStringList({"InvoiceServer;InvoiceCreate;InvoiceCreated",
                                                    "InvoiceServer;InvoiceSetProperties;InvoiceModified"}));
    for (int kind : {Business, Customer, Invoice}) {
        ClientModule* module = client(kind);
        QVERIFY(module);
        const QString subject = Subjects.at(kind);
        QCOMPARE(module->resolvePushMapping(subject + "Create", subject + "Created"), 0);
        QCOMPARE(module->resolvePushMapping(subject + "SetProperties", subject + "Modified"), 1);
        // Each half of the pair is known to the client, but the combination is not, so the mapping
        // must compare function and event together. A match on the event alone would give 1 here.
        QCOMPARE(module->resolvePushMapping(subject + "Create", subject + "Modified"), -1);
        QCOMPARE(module->resolvePushMapping(subject + "SetProperties", subject + "Created"), -1);
        QCOMPARE(module->resolvePushMapping(subject + "List", subject + "Created"), -1);
        // Ends the client before the next round of the loop stops its server.
        module->setDone();
    }
    // One module's pair is no other's.
    ClientModule* invoices = client(Invoice);
    QVERIFY(invoices);
    QCOMPARE(invoices->resolvePushMapping("BusinessCreate", "BusinessCreated"), -1);
    invoices->setDone();
}

void TestBusinessClients::typeNamesComeFromTheRegistry()
{
    // These are the same texts that the rows below expect in the "type" parameter of a request.
    QCOMPARE(InvoiceClient::typeName(InvoiceClient::Invoice), QStringLiteral("invoice"));
    QCOMPARE(InvoiceClient::typeName(InvoiceClient::Offer), QStringLiteral("offer"));
}

void TestBusinessClients::listParametersInOrder_data()
{
    // A column type has to be known to the meta-type system, which is why the list of EventData is
    // declared as a meta-type at the top.
    QTest::addColumn<QList<EventData>>("params");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantList>("values");

    // The ten parameters that a list request carries in any case. The range parameters are
    // optional and come after them, which lets a row give only the extra names.
    const QStringList invoiceNames{"properties",    "filterString",  "offsetPosition", "offsetCount",
                                   "sortRole",      "businessGuids", "customerGuids",  "sortAsc",
                                   "statusFilter",  "type"};
    // Builds the parameters straight from the static method, so these rows need no server. The
    // fixed ten names and the given range names together form the full expected order.
    const auto invoiceRow = [&](const char* tag, const InvoiceClient::FilterOptions& options,
                                const QStringList& rangeNames, const QVariantList& rangeValues) {
        QTest::newRow(tag) << InvoiceClient::listInvoicesParams({"name"}, options) << invoiceNames + rangeNames
                           << rangeValues;
    };

    QTest::newRow("customers, every option")
        << CustomerClient::listCustomersParams({"name", "firm"}, {QStringLiteral("m\u00fcller gmb*"), 40, 20})
        << QStringList{"properties", "filterString", "offsetPosition", "offsetCount"}
        << QVariantList{QStringList{"name", "firm"}, QStringLiteral("m\u00fcller gmb*"), 40, 20};
    QTest::newRow("customers, default options")
        << CustomerClient::listCustomersParams({}, {}) << QStringList{"properties", "filterString", "offsetPosition", "offsetCount"}
        << QVariantList{QStringList(), QString(), 0, 0};

    // The values of the range parameters only; the others are covered over the wire.
    invoiceRow("no range property: no bounds, valid as they are",
               invoiceOptions(QString(), aucklandNewYear(), UtcMidYear), {}, {});
    // One row shows both treatments: the local bound moves back 13 hours, from 00:30 on 1 January
    // to 11:30 on 31 December, while the bound already in UTC keeps its digits.
    invoiceRow("range with both bounds, the local one as UTC",
               invoiceOptions("payDate", aucklandNewYear(), UtcMidYear), {"rangeProperty", "rangeBegin", "rangeEnd"},
               {"payDate", "2026-12-31 11:30:00", "2027-07-01 00:00:00"});
    // An invalid bound must leave out its parameter altogether; an empty text in its place would
    // add a name and fail the comparison of the names.
    invoiceRow("range with an invalid end: the begin alone",
               invoiceOptions("issueDate", UtcMidYear, QDateTime()), {"rangeProperty", "rangeBegin"},
               {"issueDate", "2027-07-01 00:00:00"});
    invoiceRow("range with an invalid begin: the end alone",
               invoiceOptions("finishDate", QDateTime(), UtcMidYear), {"rangeProperty", "rangeEnd"},
               {"finishDate", "2027-07-01 00:00:00"});
    invoiceRow("range without bounds: the property alone", invoiceOptions("payDate", QDateTime(), QDateTime()),
               {"rangeProperty"}, {"payDate"});
}

void TestBusinessClients::listParametersInOrder()
{
    QFETCH(QList<EventData>, params);
    QFETCH(QStringList, names);
    QFETCH(QVariantList, values);

    // Also guards the loop below: QCOMPARE leaves the function when the names differ, so the loop
    // runs only with the expected number of parameters.
    QCOMPARE(parameterNames(params), names);
    // The checked values are the last ones.
    QVariantList last;
    // Counts from the end, as a row may give fewer values than names. With 13 parameters and 3
    // values it starts at index 10, the range property; with no values it starts at the size and
    // the loop does nothing.
    for (int i = params.size() - values.size(); i < params.size(); ++i)
        last << params.at(i).value;
    QCOMPARE(last, values);
}

void TestBusinessClients::requestsSendTheirParameters_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QVariantMap>("values");

    // An empty list is expected to arrive as an empty list under its name; a parameter left out
    // would make the compared maps differ.
    const QStringList none;
    const QVariant invoice = QVariant::fromValue(InvoiceClient::Invoice);
    const QVariant offer = QVariant::fromValue(InvoiceClient::Offer);
    // Chosen to expose losses on the way: a letter outside ASCII, quotes and a semicolon inside a
    // text, a list of maps nested in the values, and a zipcode whose leading zero would vanish if
    // it were turned into a number.
    const QVariantMap address{{"name", QStringLiteral("B\u00e4ckerei \"Korn\"; GmbH")},
                              {"taxes", QVariantList{QVariantMap{{"name", "MwSt"}, {"percent", 19.0}}}},
                              {"zipcode", "01067"}};
    const auto row = [](const char* tag, int kind, int function, const QVariantList& args, const QVariantMap& values) {
        QTest::newRow(tag) << kind << function << args << values;
    };

    row("businesses, guids only", Business, BusinessClient::List, {none}, {{"properties", none}});
    row("businesses with properties", Business, BusinessClient::List, {QStringList{"name", "invoiceId"}},
        {{"properties", QStringList{"name", "invoiceId"}}});
    row("business properties", Business, BusinessClient::GetProperties,
        {QStringList{"{b1}", "{b2}"}, QStringList{"name", "taxes"}},
        {{"guids", QStringList{"{b1}", "{b2}"}}, {"properties", QStringList{"name", "taxes"}}});
    // The setter takes guid and values apart, but sends them merged: the guid becomes one more key
    // beside "name", "taxes" and "zipcode", and the object is the single element of the "objects"
    // list.
    QVariantMap businessObject = address;
    businessObject.insert("guid", "{b}");
    row("set a business: one object with guid and values", Business, BusinessClient::SetProperties,
        {"{b}", address}, {{"objects", QVariantList{businessObject}}});
    row("create a business", Business, BusinessClient::Create, {address}, {{"properties", address}});
    // An empty set of values must still send the "properties" parameter, holding an empty map.
    row("create an empty business", Business, BusinessClient::Create, {QVariantMap()},
        {{"properties", QVariantMap()}});

    row("customers, a page of a search", Customer, CustomerClient::List,
        {QStringList{"name"}, QVariant::fromValue(CustomerClient::FilterOptions{"korn b\u00e4ck*", 100, 50})},
        {{"properties", QStringList{"name"}}, {"filterString", QStringLiteral("korn b\u00e4ck*")},
         {"offsetPosition", 100}, {"offsetCount", 50}});
    row("customers, default options", Customer, CustomerClient::List,
        {none, QVariant::fromValue(CustomerClient::FilterOptions())},
        {{"properties", none}, {"filterString", ""}, {"offsetPosition", 0}, {"offsetCount", 0}});
    row("customer properties", Customer, CustomerClient::GetProperties, {QStringList{"{c}"}, QStringList{"rate"}},
        {{"guids", QStringList{"{c}"}}, {"properties", QStringList{"rate"}}});
    QVariantMap customerObject = address;
    customerObject.insert("guid", "{c}");
    row("set a customer", Customer, CustomerClient::SetProperties, {"{c}", address},
        {{"objects", QVariantList{customerObject}}});
    row("create a customer", Customer, CustomerClient::Create, {QVariantMap{{"name", "Korn"}}},
        {{"properties", QVariantMap{{"name", "Korn"}}}});

    // The complete expected map, not a selection: the test compares whole maps, so a range
    // parameter sent by default would fail the row. It is also the base from which the rows with a
    // partial range are derived.
    const QVariantMap listDefaults{{"properties", none},       {"filterString", ""},  {"offsetPosition", 0},
                                   {"offsetCount", 0},        {"sortRole", ""},      {"businessGuids", none},
                                   {"customerGuids", none},   {"sortAsc", false},    {"statusFilter", QVariantList()},
                                   {"type", "invoice"}};
    row("invoices, default options", Invoice, InvoiceClient::List,
        {none, QVariant::fromValue(InvoiceClient::FilterOptions())}, listDefaults);
    // Sets each option to something other than its default, so a field that is dropped or swapped
    // with another shows up in the comparison.
    InvoiceClient::FilterOptions full;
    full.filterString = QStringLiteral("2027");
    full.offsetPosition = 10;
    full.offsetCount = 25;
    full.sortRole = QStringLiteral("status");
    full.businessGuids = QStringList{"{b1}", "{b2}"};
    full.customerGuids = QStringList{"{c}"};
    full.statusFilter = QJsonArray{"open", "pending"};
    full.rangeProperty = QStringLiteral("payDate");
    full.rangeBegin = aucklandNewYear();
    full.rangeEnd = UtcMidYear;
    full.sortAsc = true;
    full.type = InvoiceClient::Offer;
    row("offers, every option, the local bound as UTC", Invoice, InvoiceClient::List,
        {QStringList{"name", "status"}, QVariant::fromValue(full)},
        {{"properties", QStringList{"name", "status"}},
         {"filterString", "2027"},
         {"offsetPosition", 10},
         {"offsetCount", 25},
         {"sortRole", "status"},
         {"businessGuids", QStringList{"{b1}", "{b2}"}},
         {"customerGuids", QStringList{"{c}"}},
         {"sortAsc", true},
         {"statusFilter", QVariantList{"open", "pending"}},
         {"type", "offer"},
         {"rangeProperty", "payDate"},
         {"rangeBegin", "2026-12-31 11:30:00"},
         {"rangeEnd", "2027-07-01 00:00:00"}});
    // The defaults and two more entries. There is deliberately no "rangeEnd" key, so a client
    // sending one for the invalid date-time would fail.
    QVariantMap beginOnly = listDefaults;
    beginOnly.insert("rangeProperty", "payDate");
    beginOnly.insert("rangeBegin", "2027-07-01 00:00:00");
    row("invoices, range with an invalid end: the begin alone", Invoice, InvoiceClient::List,
        {none, QVariant::fromValue(invoiceOptions("payDate", UtcMidYear, QDateTime()))}, beginOnly);
    // Both bounds are valid, yet the expected map is the plain default one: without a property to
    // apply them to, they must not be sent.
    row("invoices, bounds without range property: neither", Invoice, InvoiceClient::List,
        {none, QVariant::fromValue(invoiceOptions(QString(), aucklandNewYear(), UtcMidYear))}, listDefaults);
    row("invoice properties", Invoice, InvoiceClient::GetProperties,
        {invoice, QStringList{"{i}"}, QStringList{"lineItems", "taxSummary"}},
        {{"guids", QStringList{"{i}"}}, {"properties", QStringList{"lineItems", "taxSummary"}}, {"type", "invoice"}});
    row("offer properties", Invoice, InvoiceClient::GetProperties, {offer, QStringList{"{o}"}, QStringList{"preamble"}},
        {{"guids", QStringList{"{o}"}}, {"properties", QStringList{"preamble"}}, {"type", "offer"}});
    // The document kind is a parameter of its own beside "objects" and does not become a key of
    // the object.
    row("set an offer", Invoice, InvoiceClient::SetProperties, {offer, "{o}", QVariantMap{{"status", "commissioned"}}},
        {{"objects", QVariantList{QVariantMap{{"guid", "{o}"}, {"status", "commissioned"}}}}, {"type", "offer"}});
    row("set an invoice", Invoice, InvoiceClient::SetProperties, {invoice, "{i}", QVariantMap{{"status", "pending"}}},
        {{"objects", QVariantList{QVariantMap{{"guid", "{i}"}, {"status", "pending"}}}}, {"type", "invoice"}});
    row("create an invoice", Invoice, InvoiceClient::Create, {invoice, QVariantMap{{"name", "R1"}}},
        {{"properties", QVariantMap{{"name", "R1"}}}, {"type", "invoice"}});
    row("create an offer", Invoice, InvoiceClient::Create, {offer, QVariantMap{{"name", "A1"}}},
        {{"properties", QVariantMap{{"name", "A1"}}}, {"type", "offer"}});
}

void TestBusinessClients::requestsSendTheirParameters()
{
    QFETCH(int, kind);
    QFETCH(int, function);
    QFETCH(QVariantList, args);
    QFETCH(QVariantMap, values);

    ClientModule* module = client(kind);
    QVERIFY(module);
    const std::unique_ptr<SignalLog> seen = recordSignals(module, kind);
    request(module, kind, function, args);
    const QList<QVariantList> answered = seen->take(2);
    QCOMPARE(answered.size(), 2);
    QCOMPARE(answered.last(), QVariantList{"sigQueueEmpty"});
    module->setDone();
    const StandInScript::Request received = m_standIn->takeOneReceived();
    QCOMPARE(received.function, functionOf(kind, function));
    // Compares the maps as a whole, so missing, additional and changed parameters fail alike. The
    // order of the parameters is not visible here; listParametersInOrder() covers it for lists.
    QCOMPARE(received.values, values);
}

void TestBusinessClients::answersBecomeOneSignalEach_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QVariantList>("signal");

    const QVariantMap object{{"guid", "{g}"}, {"name", "Korn"}, {"taxes", QVariantList{QVariantMap{{"percent", 7}}}}};
    const QVariantMap other{{"guid", "{h}"}};
    const QJsonArray both{QJsonObject::fromVariantMap(object), QJsonObject::fromVariantMap(other)};
    for (int kind : {Business, Customer, Invoice}) {
        const QString subject = Subjects.at(kind);
        const auto row = [&](const QString& what, int function, const QVariantMap& answer, const QVariantList& signal) {
            // The subject in the tag keeps the row names distinct across the kinds. addRow()
            // formats the text at once, so the temporary strings behind qPrintable() live long
            // enough.
            QTest::addRow("%s %s", qPrintable(subject), qPrintable(what)) << kind << function << answer << signal;
        };
        const QString listSignal = QStringLiteral("sig%1List").arg(subject);
        const QString getSignal = QStringLiteral("sigGet%1Properties").arg(subject);
        const QString setSignal = QStringLiteral("sig%1SetProperties").arg(subject);
        const QString createdSignal = QStringLiteral("sig%1Created").arg(subject);
        row("list", BusinessClient::List, {{"objects", QVariantList{object, other}}}, {listSignal, both});
        // An answer without "objects" must still give the list signal, with an empty array; a
        // caller waiting for the list would otherwise hear nothing but sigQueueEmpty.
        row("list, no objects", BusinessClient::List, {}, {listSignal, QJsonArray()});
        row("get", BusinessClient::GetProperties, {{"objects", QVariantList{object, other}}}, {getSignal, both});
        row("get, empty objects", BusinessClient::GetProperties, {{"objects", QVariantList()}},
            {getSignal, QJsonArray()});
        // The request named "{g}": the answer, which has no data, gives the text.
        row("set: an empty text, not the guid", BusinessClient::SetProperties, {}, {setSignal, ""});
        row("create", BusinessClient::Create, {{"guid", "{new}"}}, {createdSignal, "{new}"});
        // A missing guid becomes an empty text, and the created signal is still emitted.
        row("create without a guid", BusinessClient::Create, {}, {createdSignal, ""});
    }
}

void TestBusinessClients::answersBecomeOneSignalEach()
{
    QFETCH(int, kind);
    QFETCH(int, function);
    QFETCH(QVariantMap, answer);
    QFETCH(QVariantList, signal);

    // Settles which server runs before the answer is scripted. client() below then finds the same
    // kind running and keeps it, so the scripted answer is in place when the request comes.
    QVERIFY(standIn(kind));
    m_standIn->script->answer(functionOf(kind, function), answer);
    ClientModule* module = client(kind);
    QVERIFY(module);
    const std::unique_ptr<SignalLog> seen = recordSignals(module, kind);
    request(module, kind, function, someArgs(kind, function));
    // Compares names, arguments and order at once: the answer signal has to come before
    // sigQueueEmpty.
    QCOMPARE(seen->take(2), QList<QVariantList>({signal, {"sigQueueEmpty"}}));
    // The two entries above would also match if further signals followed, so a short wait has to
    // pass without another entry.
    QVERIFY(!seen->wait(1, 200));
    module->setDone();
    QCOMPARE(m_standIn->takeOneReceived().function, functionOf(kind, function));
}

void TestBusinessClients::refusalsReachTheErrorSignalOnly_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("code");

    // The columns are declared as int, and Qt Test asserts that the streamed type is the column's
    // type. Hence the int copies of the codes and the int() casts of the enumerators below.
    const int parameter = DispatchResult::ParameterError;
    const int exec = DispatchResult::ExecError;
    const int denied = DispatchResult::AccessDenied;
    QTest::newRow("business list failed") << int(Business) << int(BusinessClient::List) << exec;
    QTest::newRow("business get without guids") << int(Business) << int(BusinessClient::GetProperties) << parameter;
    QTest::newRow("business set denied") << int(Business) << int(BusinessClient::SetProperties) << denied;
    QTest::newRow("business create denied") << int(Business) << int(BusinessClient::Create) << denied;
    QTest::newRow("customer list failed") << int(Customer) << int(CustomerClient::List) << exec;
    QTest::newRow("customer set without write_user") << int(Customer) << int(CustomerClient::SetProperties) << denied;
    QTest::newRow("customer create, a read-only key") << int(Customer) << int(CustomerClient::Create) << parameter;
    QTest::newRow("invoice list, no known status") << int(Invoice) << int(InvoiceClient::List) << parameter;
    QTest::newRow("invoice get denied") << int(Invoice) << int(InvoiceClient::GetProperties) << denied;
    QTest::newRow("invoice set, a foreign line") << int(Invoice) << int(InvoiceClient::SetProperties) << parameter;
    QTest::newRow("invoice create failed") << int(Invoice) << int(InvoiceClient::Create) << exec;
}

void TestBusinessClients::refusalsReachTheErrorSignalOnly()
{
    QFETCH(int, kind);
    QFETCH(int, function);
    QFETCH(int, code);

    // The refusal carries data: none of it may reach an answer signal.
    const QString name = functionOf(kind, function);
    QVERIFY(standIn(kind));
    // The data holds both shapes that a successful answer can have, "objects" for list and get and
    // "guid" for create, so whichever one a client reads, it would find something to emit by
    // mistake.
    m_standIn->script->answer(name, {{"objects", QVariantList{QVariantMap{{"guid", "{g}"}}}}, {"guid", "{g}"}}, code);
    ClientModule* module = client(kind);
    QVERIFY(module);
    const std::unique_ptr<SignalLog> seen = recordSignals(module, kind);
    request(module, kind, function, someArgs(kind, function));
    // The error takes the place of the answer signal, and the queue still has to report itself
    // empty: a refused request must not stay pending.
    QCOMPARE(seen->take(2), QList<QVariantList>({{"sigError"}, {"sigQueueEmpty"}}));
    QVERIFY(!seen->wait(1, 200));
    module->setDone();
    QCOMPARE(m_standIn->takeOneReceived().function, name);
}

void TestBusinessClients::pushesBecomeSignals_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QVariantList>("signal");

    // Carries both values for each kind, so a created signal with one argument shows that the
    // client left the requester out, not that it was never sent.
    const QVariantMap pushed{{"guid", "{g}"}, {"requestUserGuid", "{u}"}};
    for (int kind : {Business, Customer, Invoice}) {
        const QString subject = Subjects.at(kind);
        const auto row = [&](const QString& what, const QString& function, const QString& event,
                             const QVariantMap& data, const QVariantList& signal) {
            QTest::addRow("%s %s", qPrintable(subject), qPrintable(what))
                << kind << subject + function << subject + event << data << signal;
        };
        const QString created = QStringLiteral("sigPush%1Created").arg(subject);
        const QString modified = QStringLiteral("sigPush%1Modified").arg(subject);
        // Only the invoice module's created signal hands on the requester.
        row("created", "Create", "Created", pushed,
            kind == Invoice ? QVariantList{created, "{g}", "{u}"} : QVariantList{created, "{g}"});
        // Missing values must arrive as empty texts, with the number of arguments unchanged.
        row("created, values missing", "Create", "Created", {},
            kind == Invoice ? QVariantList{created, "", ""} : QVariantList{created, ""});
        row("modified", "SetProperties", "Modified", pushed, {modified, "{g}", "{u}"});
        row("modified, values missing", "SetProperties", "Modified", {}, {modified, "", ""});
        // Listened to, but not a pair of the mapping.
        row("the created event under set properties", "SetProperties", "Created", pushed, {});
        // Here each name is valid in itself and only the pairing is wrong. The empty expected
        // signal tells the test that nothing may be emitted.
        row("the modified event under create", "Create", "Modified", pushed, {});
        row("a function without pushes", "List", "Created", pushed, {});
    }
}

void TestBusinessClients::pushesBecomeSignals()
{
    QFETCH(int, kind);
    QFETCH(QString, function);
    QFETCH(QString, event);
    QFETCH(QVariantMap, data);
    QFETCH(QVariantList, signal);

    // Listens to exactly the pair of the row. For the rows outside the mapping this is what makes
    // the push reach the client at all; without it they would pass merely because nothing was
    // delivered.
    ClientModule* module = client(kind, {QStringLiteral("%1;%2;%3").arg(moduleOf(kind), function, event)});
    QVERIFY(module);
    // Taken after client(), which may have replaced the server. The name hides the method of the
    // same name for the rest of this function.
    StandInServer& standIn = *m_standIn;
    const std::unique_ptr<SignalLog> seen = recordSignals(module, kind);
    QCOMPARE(standIn.raise(function, event, data), 0);
    if (signal.isEmpty()) {
        // Pushes arrive in order: a mapped one after it shows that the first came and went.
        const QString subject = Subjects.at(kind);
        // Proves silence without relying on time alone. For "BusinessList" with "BusinessCreated",
        // the first entry must be sigPushBusinessModified with "{after}"; a signal wrongly made
        // from the first push would stand in its place.
        QCOMPARE(standIn.raise(subject + "SetProperties", subject + "Modified", {{"guid", "{after}"}}), 0);
        // The follow-up push names no requester, so the last argument is expected to be empty.
        signal = QVariantList{QStringLiteral("sigPush%1Modified").arg(subject), "{after}", ""};
    }
    QCOMPARE(seen->take(1), QList<QVariantList>{signal});
    QVERIFY(!seen->wait(1, 200));
    module->setDone();
}

// Runs the tests with a QCoreApplication, which gives the event loop needed for the network
// traffic without requiring a display.
QTEST_GUILESS_MAIN(TestBusinessClients)
#include "tst_businessclients.moc"
