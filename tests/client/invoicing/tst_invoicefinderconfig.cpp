// The invoice and offer finders' saved search options: the values a stored document gives, with
// the change signals and modified flags they cause, the reset to the defaults, and the documents
// as a real server on 127.0.0.1 stores them and hands them to a later session of the same user.
// The sessions' connections are connected directly and the test announces the login itself.

#include "invoicing/invoicefinderconfig.h"

#include "db/database.h"
#include "session/abstractsettings.h"
#include "support/accountusers.h"
#include "support/connectedsession.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "support/testserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;

const QString Anna = QStringLiteral("anna");
const QString Password = QStringLiteral("pw");

const QJsonArray DefaultStatuses{"open", "pending", "review", "overdue"};

QJsonDocument json(const char* text)
{
    return QJsonDocument::fromJson(text);
}

// An OrvoSession whose connections the test brings up itself (no state machine).
class AnnouncingSession : public OrvoSession
{
public:
    void announceLogin() { Q_EMIT sigLoggedIn(); }
};

// Appends the name of each of the config's signals to order as it comes.
void recordSignals(InvoiceFinderConfig* config, QStringList* order)
{
    const auto record = [config, order](auto signal, const char* name) {
        QObject::connect(config, signal, config, [order, name] { order->append(QLatin1String(name)); });
    };
    record(&InvoiceFinderConfig::statusFilterChanged, "statusFilter");
    record(&InvoiceFinderConfig::sortRoleChanged, "sortRole");
    record(&InvoiceFinderConfig::businessGuidChanged, "businessGuid");
    record(&InvoiceFinderConfig::customerGuidChanged, "customerGuid");
    record(&InvoiceFinderConfig::sortAscendingChanged, "sortAscending");
    record(&InvoiceFinderConfig::allCustomersChanged, "allCustomers");
    record(&InvoiceFinderConfig::isDefaultChanged, "isDefault");
    record(&InvoiceFinderConfig::loaded, "loaded");
    record(&InvoiceFinderConfig::saved, "saved");
}

// The document as the settings document announces it after a load from the server.
void announceLoad(InvoiceFinderConfig& config, const QJsonDocument& document)
{
    AbstractSettings* settings = config.findChild<AbstractSettings*>();
    QVERIFY(settings);
    Q_EMIT settings->loaded(document);
}

} // namespace

class tst_InvoiceFinderConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void loadedDocument_data();
    void loadedDocument();
    void guidsAndRepeatsLeaveTheFlags();
    void clearAnnouncesEachChangeAndStoresNothing();
    void savedOptionsReachALaterSession();

private:
    // A session of anna, connected and announced as logged in.
    std::unique_ptr<AnnouncingSession> connectAnna();
    // A config of session bound to filename, once its document is in.
    std::unique_ptr<InvoiceFinderConfig> bind(OrvoSession* session, const QString& filename);
    QJsonObject storedRow(const QString& key);

    std::unique_ptr<TestServer> m_server;
    QString m_annaGuid;
};

void tst_InvoiceFinderConfig::initTestCase()
{
    // The default statuses are the registry's names.
    OrvoAccount::installApplication();
    if (!TestCertificate::opensslAvailable())
        return;
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    {
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(db.isOpen());
        m_annaGuid = AccountUsers::createUser(&db, Anna, Password);
        QVERIFY(!m_annaGuid.isEmpty());
    }
    QVERIFY(m_server->start());
}

void tst_InvoiceFinderConfig::cleanupTestCase()
{
    m_server.reset();
}

std::unique_ptr<AnnouncingSession> tst_InvoiceFinderConfig::connectAnna()
{
    auto session = std::make_unique<AnnouncingSession>();
    if (!ConnectedSession::connect(*session, *m_server, AuthData(Anna, CryptoUtil::makePassHash(Password))))
        return nullptr;
    session->setLoggedInUserGuid(m_annaGuid);
    session->announceLogin();
    return session;
}

std::unique_ptr<InvoiceFinderConfig> tst_InvoiceFinderConfig::bind(OrvoSession* session, const QString& filename)
{
    auto config = std::make_unique<InvoiceFinderConfig>();
    QSignalSpy loaded(config.get(), &InvoiceFinderConfig::loaded);
    // The name first: a session without it would bind a record of no name, announced at once.
    config->setFilename(filename);
    config->setSession(session);
    if (!QTest::qWaitFor([&] { return loaded.count() > 0 && !config->busyObject()->isBusy(); }, Wait))
        return nullptr;
    return config;
}

QJsonObject tst_InvoiceFinderConfig::storedRow(const QString& key)
{
    // key is one of the test's own names, free of quotes.
    const QStringList rows = SqlRows::shell(
        m_server->server()->config()->m_dbLocation,
        QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e "
                       "ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = '%2'")
            .arg(m_annaGuid, key));
    return rows.size() == 1 ? QJsonDocument::fromJson(rows.first().toUtf8()).object() : QJsonObject();
}

// onDefaults: the config held the defaults (clear()) before the document came, else it is new.
// Values the row does not name are the defaults.
void tst_InvoiceFinderConfig::loadedDocument_data()
{
    QTest::addColumn<bool>("onDefaults");
    QTest::addColumn<QJsonDocument>("document");
    QTest::addColumn<QJsonObject>("values");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("empty, new") << false << json("{}") << QJsonObject() << 0
                                << QStringList{"statusFilter", "sortRole", "allCustomers", "loaded"};
    QTest::newRow("no object, new") << false << json("[1]") << QJsonObject() << 0
                                    << QStringList{"statusFilter", "sortRole", "allCustomers", "loaded"};
    QTest::newRow("empty, on defaults") << true << json("{}") << QJsonObject() << 0 << QStringList{"loaded"};
    QTest::newRow("sort role") << false << json(R"({"sortRole": "lastModifiedTime"})")
                               << QJsonObject{{"sortRole", "lastModifiedTime"}} << 1
                               << QStringList{"statusFilter", "sortRole", "isDefault", "allCustomers", "loaded"};
    QTest::newRow("statuses in another order")
        << true << json(R"({"statusFilter": ["pending", "open", "review", "overdue"]})")
        << QJsonObject{{"statusFilter", QJsonArray{"pending", "open", "review", "overdue"}}} << 2
        << QStringList{"statusFilter", "isDefault", "loaded"};
    QTest::newRow("null filter, on defaults") << true << json(R"({"statusFilter": null})")
                                              << QJsonObject{{"statusFilter", QJsonArray()}} << 2
                                              << QStringList{"statusFilter", "isDefault", "loaded"};
    // The filter stays empty, no change, yet it is not the default.
    QTest::newRow("null filter, new") << false << json(R"({"statusFilter": null})")
                                      << QJsonObject{{"statusFilter", QJsonArray()}} << 2
                                      << QStringList{"sortRole", "allCustomers", "isDefault", "loaded"};
    QTest::newRow("wrong types") << true
                                 << json(R"({"sortRole": 5, "businessGuid": true, "sortAscending": "yes",
                                             "allCustomers": "no"})")
                                 << QJsonObject{{"sortRole", ""}, {"allCustomers", false}} << 9
                                 << QStringList{"sortRole", "isDefault", "allCustomers", "isDefault", "loaded"};
    // A new config's false is no change, yet the stored false is not the default.
    QTest::newRow("every value") << false
                                 << json(R"({"statusFilter": ["paid"], "sortRole": "status", "businessGuid": "{b}",
                                             "customerGuid": "{c}", "sortAscending": true, "allCustomers": false})")
                                 << QJsonObject{{"statusFilter", QJsonArray{"paid"}},
                                                {"businessGuid", "{b}"},
                                                {"customerGuid", "{c}"},
                                                {"sortAscending", true},
                                                {"allCustomers", false}}
                                 << 14
                                 << QStringList{"statusFilter", "isDefault", "sortRole", "businessGuid", "customerGuid",
                                                "sortAscending", "isDefault", "isDefault", "loaded"};
}

void tst_InvoiceFinderConfig::loadedDocument()
{
    QFETCH(bool, onDefaults);
    QFETCH(QJsonDocument, document);
    QFETCH(QJsonObject, values);
    QFETCH(int, flags);
    QFETCH(QStringList, order);

    InvoiceFinderConfig config;
    QVERIFY(config.isDefault());
    QCOMPARE(config.sortRole(), QString());
    QCOMPARE(config.statusFilter(), QJsonArray());
    if (onDefaults)
        config.clear();
    QStringList seen;
    recordSignals(&config, &seen);
    announceLoad(config, document);

    const QJsonArray statuses = values.contains("statusFilter") ? values.value("statusFilter").toArray() : DefaultStatuses;
    QCOMPARE(config.statusFilter(), statuses);
    QCOMPARE(config.sortRole(), values.value("sortRole").toString(QStringLiteral("status")));
    QCOMPARE(config.businessGuid(), values.value("businessGuid").toString());
    QCOMPARE(config.customerGuid(), values.value("customerGuid").toString());
    QCOMPARE(config.sortAscending(), values.value("sortAscending").toBool(false));
    QCOMPARE(config.allCustomers(), values.value("allCustomers").toBool(true));
    QCOMPARE(config.modifiedPropertyFlags(), flags);
    QCOMPARE(config.isDefault(), flags == 0);
    QCOMPARE(seen, order);
}

void tst_InvoiceFinderConfig::guidsAndRepeatsLeaveTheFlags()
{
    InvoiceFinderConfig config;
    config.clear();
    config.setSortAscending(true);
    QStringList seen;
    recordSignals(&config, &seen);
    config.setBusinessGuid(QStringLiteral("{b}"));
    config.setCustomerGuid(QStringLiteral("{c}"));
    config.setSortAscending(true);
    config.setStatusFilter(DefaultStatuses);
    config.setSortRole(QStringLiteral("status"));
    config.setAllCustomers(true);
    QCOMPARE(seen, QStringList({"businessGuid", "customerGuid"}));
    QCOMPARE(config.modifiedPropertyFlags(), 4);
}

void tst_InvoiceFinderConfig::clearAnnouncesEachChangeAndStoresNothing()
{
    InvoiceFinderConfig config;
    config.clear();
    config.setSortRole(QStringLiteral("lastModifiedTime"));
    config.setBusinessGuid(QStringLiteral("{b}"));
    config.setStatusFilter(QJsonArray{"paid"});
    config.setAllCustomers(false);
    QCOMPARE(config.modifiedPropertyFlags(), 11);
    QStringList seen;
    recordSignals(&config, &seen);
    config.clear();
    QCOMPARE(seen, QStringList({"sortRole", "isDefault", "businessGuid", "statusFilter", "isDefault", "allCustomers",
                                "isDefault", "loaded"}));
    QVERIFY(config.isDefault());
    QCOMPARE(config.statusFilter(), DefaultStatuses);
}

// The invoice finder's options survive into a later session of the user; the offer finder's
// document stays apart. A save before the first load stores nothing.
void tst_InvoiceFinderConfig::savedOptionsReachALaterSession()
{
    if (!m_server)
        QSKIP("openssl is needed for the TLS material");
    std::unique_ptr<AnnouncingSession> first = connectAnna();
    QVERIFY(first);

    InvoiceFinderConfig early;
    QSignalSpy earlySaved(&early, &InvoiceFinderConfig::saved);
    early.setFilename(QStringLiteral("InvoiceFinderConfig"));
    early.setSortRole(QStringLiteral("early"));
    early.save();

    auto invoices = bind(first.get(), QStringLiteral("InvoiceFinderConfig"));
    QVERIFY(invoices);
    QVERIFY(invoices->isDefault());
    QCOMPARE(invoices->statusFilter(), DefaultStatuses);
    invoices->setStatusFilter(QJsonArray{"paid", "open"});
    invoices->setSortRole(QStringLiteral("lastModifiedTime"));
    invoices->setBusinessGuid(QStringLiteral("{b}"));
    invoices->setCustomerGuid(QStringLiteral("{c}"));
    invoices->setSortAscending(true);
    invoices->setAllCustomers(false);
    QSignalSpy saved(invoices.get(), &InvoiceFinderConfig::saved);
    invoices->save();
    QVERIFY(saved.wait(Wait));
    QCOMPARE(earlySaved.count(), 0);
    const QJsonObject stored{{"statusFilter", QJsonArray{"paid", "open"}},
                             {"sortRole", "lastModifiedTime"},
                             {"businessGuid", "{b}"},
                             {"customerGuid", "{c}"},
                             {"sortAscending", true},
                             {"allCustomers", false}};
    QCOMPARE(storedRow(QStringLiteral("InvoiceFinderConfig")), stored);
    invoices.reset();
    first.reset();

    std::unique_ptr<AnnouncingSession> later = connectAnna();
    QVERIFY(later);
    auto again = bind(later.get(), QStringLiteral("InvoiceFinderConfig"));
    QVERIFY(again);
    QCOMPARE(again->statusFilter(), QJsonArray({"paid", "open"}));
    QCOMPARE(again->sortRole(), QStringLiteral("lastModifiedTime"));
    QCOMPARE(again->businessGuid(), QStringLiteral("{b}"));
    QCOMPARE(again->customerGuid(), QStringLiteral("{c}"));
    QCOMPARE(again->sortAscending(), true);
    QCOMPARE(again->allCustomers(), false);
    // allCustomers false is no change for a new config, yet not the default: its bit is set.
    QCOMPARE(again->modifiedPropertyFlags(), 15);
    QCOMPARE(again->filename(), QStringLiteral("InvoiceFinderConfig"));

    auto offers = bind(later.get(), QStringLiteral("OfferFinderConfig"));
    QVERIFY(offers);
    QVERIFY(offers->isDefault());
    QCOMPARE(offers->sortRole(), QStringLiteral("status"));
    QCOMPARE(storedRow(QStringLiteral("OfferFinderConfig")), QJsonObject());
}

QTEST_GUILESS_MAIN(tst_InvoiceFinderConfig)
#include "tst_invoicefinderconfig.moc"
