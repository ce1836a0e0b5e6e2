// BusinessClient, CustomerClient and InvoiceClient against the real modules "BusinessServer",
// "CustomerServer" and "InvoiceServer": a server on 127.0.0.1 with the task account, and in each
// session one client of each module, listening to its pushes. The users: Nils Ohne (none, login
// only), Carla Kasse (clerk, write_invoice alone), Kurt Kartei (keeper, write_invoice with
// write_user) and the administrator; Olga Eigen (owner) owns the private task "TX", which no
// one else may read. Requests go through the clients' methods and their signals are taken
// queued into the test thread; rows are read with the sqlite3 shell, apart from the server.
// Every refusal leaves the database file as it was and pushes nothing.

#include "business/businessclient.h"
#include "business/customerclient.h"
#include "business/invoiceclient.h"
#include "protocol/dispatchresult.h"
#include "support/sessionsignallog.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "support/toeventdata.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>
#include <map>

using namespace AppServer;

namespace {

// Handed to the fixture as the marker's entity type. The marker is changed through
// BusinessSetProperties, so this must be the server's number for a business.
constexpr qint32 BusinessType = 18;
const QString BusinessModified = QStringLiteral("BusinessServer;BusinessSetProperties;BusinessModified");
// Each name serves three purposes: as key of m_clients, as first half of the log key from keyOf(),
// and as account label for guid(). A new session therefore needs an account under the same name.
const QStringList Sessions{"admin", "none", "clerk", "keeper"};

// The document kinds and records a request is about; offers go through the invoice client.
enum Kind { Business = 0, Customer = 1, Invoice = 2, Offer = 3 };
// Indexed by Kind, so the order must follow the enum. An offer shares the name "Invoice": kind 3
// gives "sigInvoiceCreated" and the log key "clerk/Invoice", the same as kind 2.
const QStringList Subjects{"Business", "Customer", "Invoice", "Invoice"};

// Every status name of invoices and offers.
const QJsonArray AllStatuses{"open",          "pending", "review",   "overdue",     "deprecated",
                             "uncollectable", "paid",    "rejected", "commissioned"};

// Meaningful for Invoice and Offer only. Any other kind falls through to Invoice, so callers sort
// out businesses and customers first.
InvoiceClient::Type typeOf(int kind)
{
    return kind == Offer ? InvoiceClient::Offer : InvoiceClient::Invoice;
}

// The object of guid in objects, empty when it is not there.
QJsonObject objectOf(const QJsonArray& objects, const QString& guid)
{
    // The first match wins. A missing record comes back as an object without "guid", so the
    // comparisons in the tests fail on it with a readable difference.
    for (const QJsonValue& value : objects) {
        if (value.toObject().value("guid").toString() == guid)
            return value.toObject();
    }
    return QJsonObject();
}

// A line of an invoice standing for the task guid.
QVariantMap lineFor(const QString& task)
{
    // The task stays a label such as "TP" here. It becomes a guid only when create() resolves the
    // values, two maps and a list deep inside the line.
    return {{"name", "Arbeit"},
            {"rate", 80.0},
            {"quantity", 2.0},
            {"taxes", QVariantList{QVariantMap{{"name", "MwSt"}, {"percent", 19.0}}}},
            {"lineItemReferences", QVariantMap{{"tasks", QStringList{task}}, {"projects", QStringList()}}}};
}

} // namespace

// All requests run through request(), which sends through one session's client and turns the
// logged signals into a code. A test notes the log's size, sends, calls settle() so that the
// pushes are in, and then asks receivers() who heard of it. The records "B0", "C0", "I0" and "O0"
// from initTestCase() are shared by the later tests, which change their annotations but not their
// names.
class TestBusinessEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before all test functions. A skip or failure here keeps them from running at
    // all.
    void initTestCase();
    void cleanupTestCase();

    // QTest finds the rows of a test by the suffix _data and runs the test once for each row.
    void createListGetSetWithPushes_data();
    void createListGetSetWithPushes();
    void refusalsAnswerTheirCodeAndKeepNothing_data();
    void refusalsAnswerTheirCodeAndKeepNothing();
    void rights_data();
    void rights();

private:
    // Takes a label or a guid. createListGetSetWithPushes() passes freshly made guids as targets
    // of get() and set(), so a guid must come back unchanged.
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // The log's name of the signals of one client: "session/Subject".
    static QString keyOf(const QString& session, int kind) { return session + QLatin1Char('/') + Subjects.at(kind); }
    ClientModule* module(const QString& session, int kind) const;

    // Sends through the session's client of kind and waits for the answer: the code of its
    // sigError, 0 for none, -1 when no answer came. On 0, *answer holds the arguments of the
    // answer signal named.
    int request(const QString& session, int kind, const QString& signal, QVariantList* answer,
                const std::function<void(ClientModule*)>& send);
    // The four requests; labels inside the values become guids.
    int create(const QString& session, int kind, const QVariantMap& values, QString* made = nullptr);
    // The statuses count for invoices and offers only. They default to all names because the
    // server answers a list without any status with ParameterError, not with every record.
    int list(const QString& session, int kind, const QStringList& properties, QJsonArray* objects = nullptr,
             const QJsonArray& statuses = AllStatuses);
    int get(const QString& session, int kind, const QString& target, const QStringList& properties,
            QJsonArray* objects = nullptr);
    // Unlike the other three, this one hands out the raw arguments of the answer signal, since a
    // test checks that they are a single empty text.
    int set(const QString& session, int kind, const QString& target, const QVariantMap& values,
            QVariantList* answer = nullptr);

    // Once the marker's change has reached every client, every push before it has too; the
    // index of the signals from then on, -1 when the marker did not arrive.
    int settle();
    // The sessions whose client of kind turned a push into signal from index from on with
    // exactly the arguments args.
    QStringList receivers(int from, int kind, const QString& signal, const QVariantList& args) const;
    // Live entities of the type named, counted with the shell.
    int count(const QString& typeName) const;

    TaskServerFixture m_fixture;
    // The log is read by position: size() before a request is the mark, and since() looks only at
    // what came after it. Marks taken too late miss the answer or the push.
    SessionSignalLog m_signals;
    // Bare pointers from m_fixture.client(), which this class does not delete. The inner key is a
    // Kind, without an entry for Offer.
    std::map<QString, std::map<int, ClientModule*>> m_clients;
    // Counted up for each row of rights(), so that every row writes a text not used before, and
    // setting an annotation really changes it.
    int m_serial = 0;
};

void TestBusinessEndToEnd::initTestCase()
{
    // Without the tools the server and the shell need, the whole class is skipped instead of
    // failing.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The marker is a business, which the administrator may write.
    m_fixture.setup.module = QStringLiteral("BusinessServer");
    m_fixture.setup.markerType = BusinessType;
    m_fixture.setup.markerChange = QStringLiteral("BusinessSetProperties");
    m_fixture.setup.markerPush = BusinessModified;
    // The ids of all three modules together, because each session runs one client of each and the
    // tests expect pushes from all of them.
    m_fixture.setup.pushIds = BusinessClient::pushIds() + CustomerClient::pushIds() + InvoiceClient::pushIds();
    m_fixture.setup.sessions = Sessions;
    QVERIFY(m_fixture.start(
        [](Database* db, TaskAccount& account) {
            // The two differ in write_user alone. That difference is what refuses the clerk and
            // admits the keeper in the row "set a customer". The second user is added only when
            // the first succeeded.
            return account.addUser(db, "clerk", {"Carla", "Kasse"}, {"login", "write_invoice"})
                   && account.addUser(db, "keeper", {"Kurt", "Kartei"}, {"login", "write_invoice", "write_user"});
        },
        {"clerk", "keeper"}));
    // Makes "admin" a label like the users' names, so that guid() can answer for every session.
    m_fixture.account.insert("admin", TestServer::adminGuid());
    for (const QString& session : Sessions) {
        auto* businesses = m_fixture.client<BusinessClient>(session);
        auto* customers = m_fixture.client<CustomerClient>(session);
        auto* invoices = m_fixture.client<InvoiceClient>(session);
        // Checked before the pointers are stored and connected. The session's name is the message,
        // as the failing line is the same for all four.
        QVERIFY2(businesses && customers && invoices, qPrintable(session));
        m_clients[session] = {{Business, businesses}, {Customer, customers}, {Invoice, invoices}};

        // The answers, pushes, queue ends and failures of one client all go under one key, because
        // answerCode() and since() search by that key. A signal left out here looks to request()
        // like an answer that never came, which gives -1.
        const QString b = keyOf(session, Business);
        m_signals.record(b, businesses, &BusinessClient::sigBusinessList);
        m_signals.record(b, businesses, &BusinessClient::sigGetBusinessProperties);
        m_signals.record(b, businesses, &BusinessClient::sigBusinessSetProperties);
        m_signals.record(b, businesses, &BusinessClient::sigBusinessCreated);
        m_signals.record(b, businesses, &BusinessClient::sigPushBusinessCreated);
        m_signals.record(b, businesses, &BusinessClient::sigPushBusinessModified);
        const QString c = keyOf(session, Customer);
        m_signals.record(c, customers, &CustomerClient::sigCustomerList);
        m_signals.record(c, customers, &CustomerClient::sigGetCustomerProperties);
        m_signals.record(c, customers, &CustomerClient::sigCustomerSetProperties);
        m_signals.record(c, customers, &CustomerClient::sigCustomerCreated);
        m_signals.record(c, customers, &CustomerClient::sigPushCustomerCreated);
        m_signals.record(c, customers, &CustomerClient::sigPushCustomerModified);
        const QString i = keyOf(session, Invoice);
        m_signals.record(i, invoices, &InvoiceClient::sigInvoiceList);
        m_signals.record(i, invoices, &InvoiceClient::sigGetInvoiceProperties);
        m_signals.record(i, invoices, &InvoiceClient::sigInvoiceSetProperties);
        m_signals.record(i, invoices, &InvoiceClient::sigInvoiceCreated);
        m_signals.record(i, invoices, &InvoiceClient::sigPushInvoiceCreated);
        m_signals.record(i, invoices, &InvoiceClient::sigPushInvoiceModified);
        for (int kind : {Business, Customer, Invoice}) {
            // Recorded for each client under the key of its answers, so that answerCode() can find
            // the end of the queue and the failures there.
            m_signals.record(keyOf(session, kind), module(session, kind), &ClientModule::sigQueueEmpty);
            m_signals.recordFailures(keyOf(session, kind), module(session, kind));
        }
    }
    // Proves that pushes reach every session before any test draws a conclusion from them.
    QVERIFY(settle() >= 0);

    // The records the rights table works on, made by the administrator.
    QString made;
    // The order matters: the invoice names "B0" and "C0" in its values, and create() can resolve
    // these only once their guids have been inserted into the account.
    QCOMPARE(create("admin", Business, {{"name", "Eigenfirma"}}, &made), 0);
    m_fixture.account.insert("B0", made);
    QCOMPARE(create("admin", Customer, {{"name", "Stammkunde"}}, &made), 0);
    m_fixture.account.insert("C0", made);
    QCOMPARE(create("admin", Invoice, {{"name", "Rechnung 0"}, {"businessGuid", "B0"}, {"customerGuid", "C0"}}, &made),
             0);
    m_fixture.account.insert("I0", made);
    QCOMPARE(create("admin", Offer, {{"name", "Angebot 0"}}, &made), 0);
    m_fixture.account.insert("O0", made);
    // A label without a guid shows up here by name. Later it would look like a refusal by the
    // server, for instance as an unknown business.
    for (const char* label : {"B0", "C0", "I0", "O0", "TX", "TP", "clerk", "keeper", "none"})
        QVERIFY2(guid(label).startsWith(QLatin1Char('{')), label);
}

void TestBusinessEndToEnd::cleanupTestCase()
{
    // QTest calls this even when initTestCase() was skipped or failed. m_clients may then be empty
    // or hold only the first sessions, which the loops allow for.
    for (const auto& session : m_clients) {
        for (const auto& client : session.second)
            client.second->setDone();
    }
    // The pointers are dropped before the fixture that handed them out is stopped, so none is left
    // to be used afterwards.
    m_clients.clear();
    m_fixture.stop();
}

ClientModule* TestBusinessEndToEnd::module(const QString& session, int kind) const
{
    // Offers have no client of their own, so kind 3 is looked up as 2. An unknown session or kind
    // makes at() throw std::out_of_range instead of adding an empty entry.
    return m_clients.at(session).at(kind == Offer ? Invoice : kind);
}

int TestBusinessEndToEnd::request(const QString& session, int kind, const QString& signal, QVariantList* answer,
                                  const std::function<void(ClientModule*)>& send)
{
    const QString key = keyOf(session, kind);
    // The mark must be taken before sending, or the answer could lie in front of it and be missed.
    const int from = m_signals.size();
    send(module(session, kind));
    const int code = m_signals.answerCode(from, key);
    // On an error *answer stays as the caller had it. create(), list() and get() pass a fresh
    // list, so they see an empty one.
    if (code != 0)
        return code;
    // Exactly one answer signal is accepted. A second one, or an end without the signal named,
    // counts as no valid answer. Since invoices and offers share a key, this works only while
    // requests go one after the other.
    const QList<QVariantList> answers = m_signals.since(from, key, signal);
    if (answers.size() != 1)
        return -1;
    if (answer)
        *answer = answers.first();
    return 0;
}

int TestBusinessEndToEnd::create(const QString& session, int kind, const QVariantMap& values, QString* made)
{
    // The lambda below captures this by reference. That holds because request() calls it before
    // returning and does not keep it.
    const QList<EventData> data = toEventData(m_fixture.account.resolved(values));
    QVariantList answer;
    // The signal's name is built from the subject, "sigCustomerCreated" for a customer. The casts
    // in the lambda rest on the same kind, for which initTestCase() stored a client of exactly
    // that class.
    const int code = request(session, kind, QStringLiteral("sig%1Created").arg(Subjects.at(kind)), &answer,
                             [&](ClientModule* client) {
                                 if (kind == Business)
                                     static_cast<BusinessClient*>(client)->createBusiness(data);
                                 else if (kind == Customer)
                                     static_cast<CustomerClient*>(client)->createCustomer(data);
                                 else
                                     static_cast<InvoiceClient*>(client)->createInvoice(typeOf(kind), data);
                             });
    // After a refusal answer is empty and value(0) yields an invalid variant, so *made becomes an
    // empty text. rights() relies on this to tell whether something was made.
    if (made)
        *made = answer.value(0).toString();
    return code;
}

int TestBusinessEndToEnd::list(const QString& session, int kind, const QStringList& properties, QJsonArray* objects,
                               const QJsonArray& statuses)
{
    QVariantList answer;
    const int code = request(session, kind, QStringLiteral("sig%1List").arg(Subjects.at(kind)), &answer,
                             [&](ClientModule* client) {
                                 // Businesses take no filter, and for customers the statuses are
                                 // ignored. Only the invoice client passes them on, together with
                                 // the type that separates offers from invoices.
                                 if (kind == Business) {
                                     static_cast<BusinessClient*>(client)->listBusinesses(properties);
                                 } else if (kind == Customer) {
                                     static_cast<CustomerClient*>(client)->listCustomers(
                                         properties, CustomerClient::FilterOptions{QString(), 0, 1000});
                                 } else {
                                     InvoiceClient::FilterOptions options;
                                     options.offsetCount = 1000;
                                     options.statusFilter = statuses;
                                     options.type = typeOf(kind);
                                     static_cast<InvoiceClient*>(client)->listInvoices(properties, options);
                                 }
                             });
    // Overwritten in any case: after an error the caller gets an empty array, not the objects of
    // its previous request.
    if (objects)
        *objects = answer.value(0).toJsonArray();
    return code;
}

int TestBusinessEndToEnd::get(const QString& session, int kind, const QString& target, const QStringList& properties,
                              QJsonArray* objects)
{
    // A single guid is asked for, so a caller may expect one object at index 0 when the code is 0.
    const QStringList guids{guid(target)};
    QVariantList answer;
    const int code = request(session, kind, QStringLiteral("sigGet%1Properties").arg(Subjects.at(kind)), &answer,
                             [&](ClientModule* client) {
                                 if (kind == Business)
                                     static_cast<BusinessClient*>(client)->getBusinessProperties(guids, properties);
                                 else if (kind == Customer)
                                     static_cast<CustomerClient*>(client)->getCustomerProperties(guids, properties);
                                 else
                                     static_cast<InvoiceClient*>(client)->getInvoiceProperties(typeOf(kind), guids,
                                                                                               properties);
                             });
    if (objects)
        *objects = answer.value(0).toJsonArray();
    return code;
}

int TestBusinessEndToEnd::set(const QString& session, int kind, const QString& target, const QVariantMap& values,
                              QVariantList* answer)
{
    // Labels are replaced in the values and, on the next line, in the target. "B0" thus works as
    // the record to change and as a reference inside it.
    const QList<EventData> data = toEventData(m_fixture.account.resolved(values));
    const QString entity = guid(target);
    return request(session, kind, QStringLiteral("sig%1SetProperties").arg(Subjects.at(kind)), answer,
                   [&](ClientModule* client) {
                       if (kind == Business)
                           static_cast<BusinessClient*>(client)->setBusinessProperties(entity, data);
                       else if (kind == Customer)
                           static_cast<CustomerClient*>(client)->setCustomerProperties(entity, data);
                       else
                           static_cast<InvoiceClient*>(client)->setInvoiceProperties(typeOf(kind), entity, data);
                   });
}

int TestBusinessEndToEnd::settle()
{
    // Only the business clients are watched, because the marker is a business and its change comes
    // through sigPushBusinessModified.
    QStringList businessKeys;
    for (const QString& session : Sessions)
        businessKeys << keyOf(session, Business);
    // The log starts watching before the lambda changes the marker, so a quick push is not missed.
    // The marker's guid is compared as well, since changes of other businesses arrive through the
    // same signal.
    if (!m_signals.eachReceivesAfter([this] { m_fixture.settle(); }, businessKeys, "sigPushBusinessModified",
                                     guid("marker"))) {
        qWarning() << "the marker change did not reach every client";
        return -1;
    }
    // For checking earlier pushes a caller needs its own mark from before the request, as they all
    // lie before this index.
    return m_signals.size();
}

QStringList TestBusinessEndToEnd::receivers(int from, int kind, const QString& signal, const QVariantList& args) const
{
    QStringList sessions;
    for (const QString& session : Sessions) {
        // The whole argument list has to match, so a wrong guid or an additional argument leaves
        // the session out. A session is named once however often the push came, and in the order
        // of Sessions, which lets the tests compare with that list directly.
        if (m_signals.since(from, keyOf(session, kind), signal).contains(args))
            sessions << session;
    }
    return sessions;
}

int TestBusinessEndToEnd::count(const QString& typeName) const
{
    // Deleted entities keep their rows with another value in deleted, so they are filtered out
    // here.
    return m_fixture
        .cell(QStringLiteral("SELECT count(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                             " WHERE t.entity_type = '%1' AND e.deleted = 0")
                  .arg(typeName))
        .toInt();
}

void TestBusinessEndToEnd::createListGetSetWithPushes_data()
{
    // A column's type must be matched exactly by the rows and by QFETCH. The enum values are
    // therefore cast to int in the rows below.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("writer");
    // Created with values, then key changed to changed.
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("changed");

    // Creator and writer are the same here, so the reading falls to the keeper.
    QTest::newRow("business") << int(Business) << "clerk" << "clerk"
                              << QVariantMap{{"name", "Backstube Korn"}, {"city", "Dresden"}} << "city" << "Leipzig";
    // Writing a customer takes write_user besides.
    QTest::newRow("customer") << int(Customer) << "clerk" << "keeper"
                              << QVariantMap{{"name", "Anna Kunde"}, {"firm", "Kunde AG"}} << "firm" << "Kunde GmbH";
    // Made by the keeper and changed by the clerk: write_invoice is enough to change another
    // user's invoice. "B0" is resolved to the business made in initTestCase().
    QTest::newRow("invoice") << int(Invoice) << "keeper" << "clerk"
                             << QVariantMap{{"name", "Rechnung 1"},
                                            {"annotation", "erste"},
                                            {"startDate", "2027-01-15 00:00:00"},
                                            {"businessGuid", "B0"}}
                             << "annotation" << "zweite";
    // Our own client sends the invoice dates with every offer: the offer skips them.
    QTest::newRow("offer with the invoice dates") << int(Offer) << "clerk" << "keeper"
                                                  << QVariantMap{{"name", "Angebot 1"},
                                                                 {"preamble", "Guten Tag"},
                                                                 {"startDate", "2027-01-15 00:00:00"},
                                                                 {"finishDate", "2027-01-31 00:00:00"},
                                                                 {"dueDate", "2027-02-14 00:00:00"}}
                                                  << "preamble" << "Hallo";
}

void TestBusinessEndToEnd::createListGetSetWithPushes()
{
    QFETCH(int, kind);
    QFETCH(QString, creator);
    QFETCH(QString, writer);
    QFETCH(QVariantMap, values);
    QFETCH(QString, key);
    QFETCH(QString, changed);

    const QString name = values.value("name").toString();
    const QString subject = Subjects.at(kind);
    // Set before the request, so that the pushes it causes lie after the mark.
    int from = m_signals.size();
    QString made;
    QCOMPARE(create(creator, kind, values, &made), 0);
    QVERIFY(made.startsWith(QLatin1Char('{')));
    // Without waiting, receivers() could run before the slower sessions have their push.
    QVERIFY(settle() >= 0);
    // Every session hears of it, the creator's included; only the invoice module names the creator.
    const QVariantList createdArgs = kind == Invoice || kind == Offer ? QVariantList{made, guid(creator)}
                                                                      : QVariantList{made};
    QCOMPARE(receivers(from, kind, "sigPush" + subject + "Created", createdArgs), Sessions);

    // Listed and read by another session, with the values given.
    const QString reader = writer == creator ? QStringLiteral("keeper") : writer;
    // The reader is never the creator: the clerk's business is read by the keeper, the keeper's
    // invoice by the clerk, and in the other rows the writer differs from the creator anyway.
    QJsonArray objects;
    QCOMPARE(list(reader, kind, {"name", key}, &objects), 0);
    // The guid comes along without being asked for. Comparing whole objects also catches a
    // property that was not requested.
    QCOMPARE(objectOf(objects, made), QJsonObject({{"guid", made}, {"name", name}, {key, values.value(key).toString()}}));
    QCOMPARE(get(reader, kind, made, {"name", key, "creator"}, &objects), 0);
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.at(0).toObject().value(key).toString(), values.value(key).toString());
    QCOMPARE(objects.at(0).toObject().value("creator").toString(), guid(creator));
    // The status was not among the values, so "open" is what the server gives a new record. The
    // offer was sent a startDate too, and an empty text shows that it was not kept.
    if (kind == Invoice || kind == Offer) {
        QCOMPARE(get(reader, kind, made, {"status", "startDate"}, &objects), 0);
        QCOMPARE(objects.at(0).toObject().value("status").toString(), QStringLiteral("open"));
        QCOMPARE(objects.at(0).toObject().value("startDate").toString(),
                 kind == Invoice ? QStringLiteral("2027-01-15 00:00:00") : QString());
    }

    // A new mark, so that only pushes from the change are looked at from here on.
    from = m_signals.size();
    QVariantList answer;
    QCOMPARE(set(writer, kind, made, {{key, changed}}, &answer), 0);
    // The set's answer carries an empty text, not the guid.
    QCOMPARE(answer, QVariantList{QString()});
    QVERIFY(settle() >= 0);
    // The push of a change names the writer for every kind, unlike the one for a creation.
    QCOMPARE(receivers(from, kind, "sigPush" + subject + "Modified", {made, guid(writer)}), Sessions);
    // Read by the administrator, who neither made nor changed the record. The comparison requires
    // one object with just the guid and the new value.
    QCOMPARE(get("admin", kind, made, {key}, &objects), 0);
    QCOMPARE(objects, QJsonArray({QJsonObject{{"guid", made}, {key, changed}}}));
}

void TestBusinessEndToEnd::refusalsAnswerTheirCodeAndKeepNothing_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<int>("kind");
    // "create", "set" (of target) or "list" (with the status names of values' "statusFilter").
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QVariantMap>("values");
    // A trigger that makes a write fail, made for the request and dropped after it.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("code");

    const int parameter = DispatchResult::ParameterError;
    const int exec = DispatchResult::ExecError;
    const int denied = DispatchResult::AccessDenied;
    const QString unknown = TaskServerFixture::unknownGuid();
    // ABORT in SQLite undoes only the failing statement and leaves the transaction open. What the
    // request wrote before it disappears only if the server rolls back, which is what the rows
    // with this trigger test.
    const QString failingCity = QStringLiteral("CREATE TRIGGER businessendtoend_fail BEFORE INSERT ON field_city_data"
                                               " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const auto row = [](const char* tag, const QString& session, int kind, const QString& action,
                        const QString& target, const QVariantMap& values, const QString& failure, int code) {
        QTest::newRow(tag) << session << kind << action << target << values << failure << code;
    };

    // A key that cannot be written: nothing is created, not even with the good keys before it.
    row("3: create a business with a read-only key", "clerk", Business, "create", "",
        {{"annotation", "a"}, {"lastModifiedTime", "2027-01-01 00:00:00"}}, "", parameter);
    // The clerk may create customers, so this refusal comes from the key and not from a missing
    // right. The same holds for the other rows with ParameterError.
    row("3: create a customer with a key of no bundle", "clerk", Customer, "create", "",
        {{"name", "Neu"}, {"shoeSize", "44"}}, "", parameter);
    row("3: create an invoice with an unknown customer", "clerk", Invoice, "create", "",
        {{"name", "Neu"}, {"customerGuid", unknown}}, "", parameter);
    row("3: lines that are no array", "clerk", Invoice, "set", "I0", {{"lineItems", "alle"}}, "", parameter);
    row("3: an unknown business", "clerk", Invoice, "set", "I0", {{"businessGuid", unknown}}, "", parameter);
    // "erledigt" is not among the names in AllStatuses, which leaves the filter without any status
    // the server knows.
    row("3: list without a known status", "clerk", Invoice, "list", "", {{"statusFilter", QVariantList{"erledigt"}}},
        "", parameter);
    // An empty filter is refused and not read as "all".
    row("3: list without statuses", "clerk", Offer, "list", "", {{"statusFilter", QVariantList()}}, "", parameter);
    // A failing write keeps nothing of the request.
    row("5: create a business whose city fails", "clerk", Business, "create", "",
        {{"name", "Neu"}, {"city", "Dresden"}}, failingCity, exec);
    // Sent by the keeper, because the clerk would be refused for lack of write_user before
    // anything was written. "C0" was made without a city, so setting one can insert a row and fire
    // the trigger.
    row("5: set a customer whose city fails", "keeper", Customer, "set", "C0", {{"annotation", "Neu"}, {"city", "Pirna"}},
        failingCity, exec);
    row("6: create a business with login alone", "none", Business, "create", "", {{"name", "Neu"}}, "", denied);
    // The status is a valid one, so only the missing right can be the reason for the refusal.
    row("6: list invoices with login alone", "none", Invoice, "list", "", {{"statusFilter", QVariantList{"open"}}}, "",
        denied);
}

void TestBusinessEndToEnd::refusalsAnswerTheirCodeAndKeepNothing()
{
    QFETCH(QString, session);
    QFETCH(int, kind);
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(QVariantMap, values);
    QFETCH(QString, failure);
    QFETCH(int, code);

    if (!failure.isEmpty())
        QVERIFY(SqlRows::run(m_fixture.database(), failure));
    // Settling changes the marker and so writes to the database itself. It has to come before the
    // snapshot, or the two snapshots would differ without the request's doing. The trigger is made
    // even earlier, so both are taken with it in place.
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    // Stays -1 if no request is sent, which matches none of the expected codes.
    int answered = -1;
    if (action == QLatin1String("create")) {
        answered = create(session, kind, values);
    } else if (action == QLatin1String("set")) {
        answered = set(session, kind, target, values);
    } else {
        answered = list(session, kind, {"name"}, nullptr,
                        QJsonArray::fromVariantList(values.value("statusFilter").toList()));
    }
    // Nothing is compared before the trigger is dropped. A failing QCOMPARE returns at once, and
    // the trigger would then break every later row that stores a city.
    const QString after = m_fixture.snapshot();
    if (!failure.isEmpty())
        QVERIFY(SqlRows::run(m_fixture.database(), "DROP TRIGGER businessendtoend_fail"));
    // The code comes first, as a wrong answer explains the differences the next two checks would
    // find.
    QCOMPARE(answered, code);
    QCOMPARE(after, before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

void TestBusinessEndToEnd::rights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("code");

    const int denied = DispatchResult::AccessDenied;
    // Turns one line of the table into four rows, with codes in the order of users. "set a
    // customer" gives "clerk: set a customer" with AccessDenied and "keeper: set a customer" with
    // 0. Each line needs exactly four codes.
    const auto rows = [](const QString& action, const QList<int>& codes) {
        const QStringList users{"none", "clerk", "keeper", "admin"};
        for (int i = 0; i < users.size(); ++i)
            QTest::addRow("%s: %s", qPrintable(users.at(i)), qPrintable(action)) << users.at(i) << action << codes.at(i);
    };
    // Users:                                  none    clerk   keeper  admin
    // Every logged-in user reads the company's businesses and its customers.
    rows("list businesses",                    {0,      0,      0,      0});
    rows("read a business",                    {0,      0,      0,      0});
    rows("create a business",                  {denied, 0,      0,      0});
    rows("set a business",                     {denied, 0,      0,      0});
    rows("list customers",                     {0,      0,      0,      0});
    rows("read a customer",                    {0,      0,      0,      0});
    rows("create a customer",                  {denied, 0,      0,      0});
    // The only line where clerk and keeper differ: creating a customer takes no write_user,
    // changing one does.
    rows("set a customer",                     {denied, denied, 0,      0});
    rows("list invoices",                      {denied, 0,      0,      0});
    rows("read an invoice",                    {denied, 0,      0,      0});
    rows("create an invoice",                  {denied, 0,      0,      0});
    rows("set an invoice",                     {denied, 0,      0,      0});
    rows("list offers",                        {denied, 0,      0,      0});
    rows("create an offer",                    {denied, 0,      0,      0});
    rows("set an offer",                       {denied, 0,      0,      0});
    // A line may stand only for a task its writer may read; Olga Eigen's private task "TX" is
    // hidden from everyone else, the administrator included.
    rows("a line for a readable task",         {denied, 0,      0,      0});
    rows("a line for another's private task",  {denied, denied, denied, denied});
    // Refused for all four although three of them may set the invoice, so the check concerns the
    // task and not the invoice.
    rows("covering another's private task",    {denied, denied, denied, denied});
}

void TestBusinessEndToEnd::rights()
{
    QFETCH(QString, user);
    QFETCH(QString, action);
    QFETCH(int, code);

    // For example "clerk 6" in the sixth row that runs.
    const QString text = QStringLiteral("%1 %2").arg(user).arg(++m_serial);
    // As in the refusals, the marker is changed before the snapshot, so that a request without
    // effect leaves both snapshots equal.
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    // Counted before the request, because earlier rows may have left lines of their own.
    const int lineItems = count("lineItem");
    QJsonArray objects;
    QString made;
    int answered = -1;
    // What a granted request must show: the record listed or read, or the one made.
    QString shown;
    if (action == QLatin1String("list businesses")) {
        answered = list(user, Business, {"name"}, &objects);
        shown = "B0";
    } else if (action == QLatin1String("read a business")) {
        answered = get(user, Business, "B0", {"name"}, &objects);
        shown = "B0";
    } else if (action == QLatin1String("create a business")) {
        answered = create(user, Business, {{"name", text}}, &made);
    } else if (action == QLatin1String("set a business")) {
        // Changes the annotation and leaves the name alone; the record is shared by the rows of
        // all users.
        answered = set(user, Business, "B0", {{"annotation", text}});
    } else if (action == QLatin1String("list customers")) {
        answered = list(user, Customer, {"name"}, &objects);
        shown = "C0";
    } else if (action == QLatin1String("read a customer")) {
        answered = get(user, Customer, "C0", {"name"}, &objects);
        shown = "C0";
    } else if (action == QLatin1String("create a customer")) {
        answered = create(user, Customer, {{"name", text}}, &made);
    } else if (action == QLatin1String("set a customer")) {
        answered = set(user, Customer, "C0", {{"annotation", text}});
    } else if (action == QLatin1String("list invoices")) {
        answered = list(user, Invoice, {"name"}, &objects);
        shown = "I0";
    } else if (action == QLatin1String("read an invoice")) {
        answered = get(user, Invoice, "I0", {"name"}, &objects);
        shown = "I0";
    } else if (action == QLatin1String("create an invoice")) {
        answered = create(user, Invoice, {{"name", text}, {"customerGuid", "C0"}}, &made);
    } else if (action == QLatin1String("set an invoice")) {
        answered = set(user, Invoice, "I0", {{"annotation", text}});
    } else if (action == QLatin1String("list offers")) {
        answered = list(user, Offer, {"name"}, &objects);
        shown = "O0";
    } else if (action == QLatin1String("create an offer")) {
        answered = create(user, Offer, {{"name", text}}, &made);
    } else if (action == QLatin1String("set an offer")) {
        answered = set(user, Offer, "O0", {{"annotation", text}});
    } else if (action == QLatin1String("a line for a readable task")) {
        // "TP" is a task all users with write_invoice may name, so this row shows that the refusal
        // of "TX" is not a refusal of lines as such.
        answered = create(user, Invoice, {{"name", text}, {"lineItems", QVariantList{lineFor("TP")}}}, &made);
    } else if (action == QLatin1String("a line for another's private task")) {
        answered = create(user, Invoice, {{"name", text}, {"lineItems", QVariantList{lineFor("TX")}}}, &made);
    } else if (action == QLatin1String("covering another's private task")) {
        // Here the task is named directly by guid in a list of its own, not through the references
        // of a line.
        answered = set(user, Invoice, "I0", {{"incognitoLineItems", QVariantList{QVariantMap{{"guid", "TX"}}}}});
    }
    // An action that matches no branch above leaves -1 and fails here, so a misspelt row cannot
    // pass unnoticed.
    QCOMPARE(answered, code);
    if (code != 0) {
        // A refused row ends here, as there is nothing made or shown to check.
        QCOMPARE(m_fixture.snapshot(), before);
        QVERIFY(m_fixture.nobodyReceivedSince(from));
        return;
    }
    // List and get both carry the guid in each object, so one check serves both. A record missing
    // from the answer gives an empty text and fails.
    if (!shown.isEmpty())
        QCOMPARE(objectOf(objects, guid(shown)).value("guid").toString(), guid(shown));
    if (!made.isEmpty()) {
        QVERIFY(made.startsWith(QLatin1Char('{')));
        // Asks the database file through the shell, so the record must really be stored and not
        // merely reported by the server. cell() returns text, hence the comparison with "1".
        QCOMPARE(m_fixture.cell(QStringLiteral("SELECT count(*) FROM entity_data WHERE guid = '%1' AND deleted = 0")
                                    .arg(made)),
                 QStringLiteral("1"));
    }
    // Decided by the start of the action's name, so a new reading action must begin with "list" or
    // "read" to be checked for leaving the file unchanged.
    if (action.startsWith(QLatin1String("list")) || action.startsWith(QLatin1String("read"))) {
        // Reading changes nothing.
        QCOMPARE(m_fixture.snapshot(), before);
    } else if (action == QLatin1String("a line for a readable task")) {
        // The request held one line, so exactly one more live entity is expected.
        QCOMPARE(count("lineItem"), lineItems + 1);
    }
}

// Runs with a QCoreApplication: no display is needed, and there is still an event loop for the
// queued signals. The include below is required because the class with Q_OBJECT is defined in a
// source file.
QTEST_GUILESS_MAIN(TestBusinessEndToEnd)
#include "tst_businessendtoend.moc"
