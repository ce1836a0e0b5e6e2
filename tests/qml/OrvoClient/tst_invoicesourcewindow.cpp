// Invoices made from work and work made from offers, as a user meets them in the window against
// a real server on 127.0.0.1: "Aufgabe abrechnen" on a task opens the source dialog, which takes
// the customer's rate and billing interval, and its preview bills the task's efforts rounded up to
// that interval; commissioning an offer makes its project with a task per line, and "Anzeigen"
// opens that project.

#include "business/businesslistitem.h"
#include "business/customerclient.h"
#include "business/customerlistitem.h"
#include "business/invoiceclient.h"
#include "invoicing/lineitem.h"
#include "invoicing/openinvoice.h"
#include "support/businessaccount.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/invoicesources.h"
#include "support/privateuserfolders.h"
#include "support/windowfixture.h"
#include "timetracking/timeeffortbackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>

using namespace CacheSessions;
using AppServer::InvoiceClient;

// Sets up its data over one administrator session, works through the window with clicks and keys,
// and then reads the result back over that same session, so the checks cover what the server holds
// as well as what the window shows. The server and the session last for the whole run, while each
// test opens its own window once its data exists, and cleanup() drops it again. The window fills
// in asynchronously, so the tests poll for items and values before relying on them. The helpers
// that ask the server return an empty value or false when no answer comes, which then fails the
// caller's checks.
class tst_InvoiceSourceWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void taskIsBilledThroughTheSourceDialog();
    void commissionedOfferBecomesAProject();

private:
    // The application window, logged in as admin.
    void openWindow();
    // Calls the QML function of the item of that name with one or two arguments.
    void call(const QString& item, const char* function, const QVariant& first, const QVariant& second = {});
    void enter(const QString& name, const QString& text);
    QString createCustomer(const QString& name, double rate, int intervalSeconds);
    // A finished effort of admin on the task, lasting seconds and ending hoursAgo hours ago.
    bool recordEffort(const QString& task, int seconds, int hoursAgo);
    // Takes one guid and returns its one record, holding the named properties as the server
    // answers them.
    QJsonObject stored(InvoiceClient::Type type, const QString& guid, const QStringList& properties);
    // The editor shown by the invoices or offers area.
    OpenInvoice* shownEditor(const QString& area) const;

    // Members are destroyed in reverse order, so the window and the session go before the folders
    // and the fixture they were set up with, even when a run ends early.
    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<WindowFixture> m_window;
};

// QtTest runs this once before the tests and skips them all if a check here fails, so they may
// take m_admin and the running server for granted.
void tst_InvoiceSourceWindow::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start(&BusinessAccount::addUsers));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
}

// Runs after the last cleanup(), so no window is left by now. The session is closed before the
// server it talks to stops.
void tst_InvoiceSourceWindow::cleanupTestCase()
{
    m_admin.reset();
    m_fixture.stop();
}

// QtTest calls this after every test function, also after a failed one, so a window left with an
// open dialog can't reach the next test.
void tst_InvoiceSourceWindow::cleanup()
{
    m_window.reset();
}

void tst_InvoiceSourceWindow::openWindow()
{
    // cleanup() has emptied m_window before this. Assigning over a live fixture would build the
    // new one before destroying the old one, and two would exist for a moment.
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->open());
    // The invoice area's finder, tabs and status timeline side by side.
    m_window->window()->resize(1600, 1000);
    QVERIFY(m_window->logInNetwork(m_fixture.server->port(), m_fixture.server->certificate().certificate(),
                                   QStringLiteral("admin"), TestServer::adminPassword(), Wait));
}

// An invalid QVariant, the default of second, means the function takes one argument, so an invalid
// value can't be passed on as a real second argument.
void tst_InvoiceSourceWindow::call(const QString& item, const char* function, const QVariant& first,
                                   const QVariant& second)
{
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(item), Wait);
    // Functions declared in QML take their parameters as QVariant, hence the Q_ARG types.
    // invokeMethod() returns false when no function has this name and number of arguments, and the
    // check then reports the function's name.
    const bool called = second.isValid()
                            ? QMetaObject::invokeMethod(m_window->item(item), function, Q_ARG(QVariant, first),
                                                        Q_ARG(QVariant, second))
                            : QMetaObject::invokeMethod(m_window->item(item), function, Q_ARG(QVariant, first));
    QVERIFY2(called, function);
}

void tst_InvoiceSourceWindow::enter(const QString& name, const QString& text)
{
    m_window->settle();
    m_window->type(name, text);
    // The key goes to the window, which hands it to the item with the focus. It therefore has to
    // follow the typing directly, while the field still has the focus that Tab takes away.
    QTest::keyClick(m_window->window(), Qt::Key_Tab);
}

QString tst_InvoiceSourceWindow::createCustomer(const QString& name, double rate, int intervalSeconds)
{
    QString guid;
    // Bounds the life of the connection: context is destroyed before guid when the function
    // returns, so a late answer can't write to a dead local.
    QObject context;
    m_admin->request<AppServer::CustomerClient>(
        [&](AppServer::CustomerClient* module) {
            // Connected before the request is sent, so the answer can't be missed. The second
            // lambda tells request() when to stop waiting, and without an answer the guid stays
            // empty.
            QObject::connect(module, &AppServer::CustomerClient::sigCustomerCreated, &context,
                             [&guid](const QString& made) { guid = made; });
            module->createCustomer({AppServer::EventData(QStringLiteral("name"), name),
                                    AppServer::EventData(QStringLiteral("rate"), rate),
                                    AppServer::EventData(QStringLiteral("interval"), intervalSeconds)});
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

bool tst_InvoiceSourceWindow::recordEffort(const QString& task, int seconds, int hoursAgo)
{
    TimeEffortBackend efforts;
    efforts.setSession(&m_admin->session);
    efforts.setSourceObjectGuid(task);
    // The end is counted back from now and the start from the end: 4000 s ending 3 hours ago
    // begins 14,800 s ago.
    const QDateTime end = QDateTime::currentDateTime().addSecs(-3600 * hoursAgo);
    AsyncResult* result = efforts.createEffort(end.addSecs(-seconds), end, m_fixture.guid(QStringLiteral("admin")));
    // The result is polled by property name. success is read only once finished has come true; a
    // timeout gives false straight away.
    return QTest::qWaitFor([result] { return result->property("finished").toBool(); }, Wait)
           && result->property("success").toBool();
}

QJsonObject tst_InvoiceSourceWindow::stored(InvoiceClient::Type type, const QString& guid,
                                            const QStringList& properties)
{
    QJsonArray answer;
    // A flag of its own, because an empty array is an answer too and must end the waiting.
    bool answered = false;
    QObject context;
    const bool done = m_admin->request<InvoiceClient>(
        [&](InvoiceClient* module) {
            QObject::connect(module, &InvoiceClient::sigGetInvoiceProperties, &context,
                             [&](const QJsonArray& objects) {
                                 answer = objects;
                                 answered = true;
                             });
            module->getInvoiceProperties(type, {guid}, properties);
        },
        [&answered] { return answered; });
    return done && !answer.isEmpty() ? answer.first().toObject() : QJsonObject();
}

OpenInvoice* tst_InvoiceSourceWindow::shownEditor(const QString& area) const
{
    // Null while the area doesn't exist or shows no editor. The editor belongs to the window, so
    // the pointer must not be kept beyond it.
    QQuickItem* item = m_window->item(area);
    return item ? item->property("shownEditor").value<OpenInvoice*>() : nullptr;
}

// 6,000 s of efforts billed by quarter hours at 80: one line of 1,75 hours at 80,00, stored by
// "Speichern" with the customer and the task it bills.
void tst_InvoiceSourceWindow::taskIsBilledThroughTheSourceDialog()
{
    const QString business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Quelle GmbH"));
    const QString customer = createCustomer(QStringLiteral("Viertel AG"), 80, 15 * 60);
    const QString task = InvoiceSources::createTask(*m_admin, QStringLiteral("Wartung"));
    QVERIFY(!business.isEmpty() && !customer.isEmpty() && !task.isEmpty());
    // The efforts add up to 6000 s, or 6.67 intervals of 900 s, rounded up to 7: 6300 s, or 1.75
    // hours. Rounding each effort by itself would give 5 + 3 = 8 intervals, or 2 hours, so these
    // lengths tell the two ways apart. The efforts don't overlap: the first ends 10,800 s ago and
    // the second begins 5600 s ago.
    QVERIFY(recordEffort(task, 4000, 3));
    QVERIFY(recordEffort(task, 2000, 1));
    openWindow();

    call(QStringLiteral("shell.page"), "openTask", task);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen(QStringLiteral("task.invoice")), Wait);
    m_window->click(QStringLiteral("task.invoice"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoiceSource"), Wait));
    QCOMPARE(m_window->object(QStringLiteral("invoiceSource"))->property("title").toString(),
             QStringLiteral("Neue Rechnung von Unternehmen"));

    m_window->click(QStringLiteral("invoiceSource.business"));
    // The rows come once the businesses have loaded.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoiceSource.business.0")), Wait);
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoiceSource.business.popup"), Wait));
    m_window->click(QStringLiteral("invoiceSource.business.0"));
    // Part of the name is enough to bring up the match. The customer has to be picked from the
    // list for the rate and interval below to be taken over.
    m_window->type(QStringLiteral("invoiceSource.customer"), QStringLiteral("Viertel"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen(QStringLiteral("invoiceSource.customer.match.0")), Wait);
    m_window->click(QStringLiteral("invoiceSource.customer.match.0"));
    // The rate is waited for, while the interval is compared at once, so both have to be filled in
    // together. The customer's 900 s appear as 15 minutes.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("invoiceSource.rate")), QStringLiteral("80,00"), Wait);
    QCOMPARE(m_window->text(QStringLiteral("invoiceSource.interval")), QStringLiteral("15"));
    QVERIFY(m_window->accessibilityFaults().isEmpty());
    m_window->click(QStringLiteral("invoiceSource.preview"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("invoiceSource")), Wait);

    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("invoice.line.0.quantity")), QStringLiteral("1,75"), Wait);
    QCOMPARE(m_window->text(QStringLiteral("invoice.line.0.rate")), QStringLiteral("80,00"));
    // Both efforts belong to one task and share one line, so there must be no second one.
    QVERIFY(!m_window->item(QStringLiteral("invoice.line.1.quantity")));
    OpenInvoice* draft = shownEditor(QStringLiteral("invoices.area"));
    QVERIFY(draft);
    QCOMPARE(draft->customerItem()->guid(), customer);
    QCOMPARE(draft->businessItem()->guid(), business);

    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.save"))->isEnabled(), Wait);
    m_window->click(QStringLiteral("invoice.save"));
    // A guid on the shown editor is the sign that the invoice is stored. The editor is looked up
    // again on each try instead of reusing draft, and tested for null first, as the area may show
    // none for a moment.
    QTRY_VERIFY_WITH_TIMEOUT(shownEditor(QStringLiteral("invoices.area"))
                                 && !shownEditor(QStringLiteral("invoices.area"))->guid().isEmpty(),
                             Wait);
    const QString invoice = shownEditor(QStringLiteral("invoices.area"))->guid();
    const QJsonObject record = stored(InvoiceClient::Invoice, invoice, {"lineItems", "customerGuid"});
    QCOMPARE(record.value("customerGuid").toString(), customer);
    const QJsonArray lines = record.value("lineItems").toArray();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().toObject().value("quantity").toDouble(), 1.75);
    QCOMPARE(lines.first().toObject().value("rate").toDouble(), 80.0);
    // The line refers to its task once, although two efforts went into it.
    QCOMPARE(lines.first().toObject().value("lineItemReferences").toObject().value("tasks").toArray().size(), 1);
}

// An offer of two lines is commissioned on its timeline: the project made for it holds a task per
// line, and "Anzeigen" opens it in the projects area.
void tst_InvoiceSourceWindow::commissionedOfferBecomesAProject()
{
    // The names differ so that the order of the project's tasks can be checked at the end.
    const QVariantList lines{QVariantMap{{"name", QStringLiteral("Planung")}, {"rate", 90.0}, {"quantity", 2.0},
                                         {"spawnAsType", QStringLiteral("task")}},
                             QVariantMap{{"name", QStringLiteral("Montage")}, {"rate", 70.0}, {"quantity", 5.0},
                                         {"spawnAsType", QStringLiteral("task")}}};
    QString offer;
    QObject context;
    m_admin->request<InvoiceClient>(
        [&](InvoiceClient* module) {
            QObject::connect(module, &InvoiceClient::sigInvoiceCreated, &context,
                             [&offer](const QString& made) { offer = made; });
            module->createInvoice(InvoiceClient::Offer,
                                  {AppServer::EventData(QStringLiteral("name"), QStringLiteral("Angebot Carport")),
                                   AppServer::EventData(QStringLiteral("status"), QStringLiteral("open")),
                                   AppServer::EventData(QStringLiteral("lineItems"), lines)});
        },
        [&offer] { return !offer.isEmpty(); });
    QVERIFY(!offer.isEmpty());
    openWindow();

    m_window->click(QStringLiteral("nav.invoices"));
    call(QStringLiteral("invoices.page"), "openInvoice", offer, true);
    // Lines count from 0, so the second line's name shows that both have arrived.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.line.1.name")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.status.final"))->isEnabled(), Wait);
    m_window->click(QStringLiteral("invoice.status.final"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("offerProject.question"), Wait));
    m_window->click(QStringLiteral("offerProject.question.create"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("offerProject.form"), Wait));
    enter(QStringLiteral("offerProject.form.tags"), QStringLiteral("Carport, Holz"));
    m_window->click(QStringLiteral("offerProject.form.color.green"));
    QVERIFY(m_window->accessibilityFaults().isEmpty());
    m_window->click(QStringLiteral("offerProject.form.confirm"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("offerProject.done"), Wait));
    QCOMPARE(m_window->text(QStringLiteral("offerProject.done.message")), QStringLiteral("Projekt erstellt"));

    // The offer is stored with each line referring to the task made for it.
    const QJsonObject record = stored(InvoiceClient::Offer, offer, {"lineItems", "status"});
    QCOMPARE(record.value("status").toString(), QStringLiteral("commissioned"));
    const QJsonArray storedLines = record.value("lineItems").toArray();
    QCOMPARE(storedLines.size(), 2);
    // Filled in the order of the offer's lines, which the comparison with the project's children
    // relies on.
    QStringList tasks;
    for (const QJsonValue& line : storedLines) {
        const QJsonArray references = line.toObject().value("lineItemReferences").toObject().value("tasks").toArray();
        QCOMPARE(references.size(), 1);
        // A reference may be an object with a guid or the bare guid as a string; both are read.
        tasks << (references.first().isObject() ? references.first().toObject().value("guid").toString()
                                                : references.first().toString());
    }

    m_window->click(QStringLiteral("offerProject.done.show"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("offerProject.done")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen(QStringLiteral("projectEditor")), Wait);
    QQuickItem* projectEditor = m_window->item(QStringLiteral("projectEditor"));
    QObject* project = projectEditor->property("openProject").value<QObject*>();
    QVERIFY(project);
    // The editor can be open before its project has a guid, and the tree below is asked for by
    // that guid.
    QTRY_VERIFY_WITH_TIMEOUT(!project->property("projectGuid").toString().isEmpty(), Wait);
    const QJsonArray children = InvoiceSources::tree(*m_admin, project->property("projectGuid").toString())
                                    .value("rootNode")
                                    .toObject()
                                    .value("children")
                                    .toArray();
    QStringList childGuids;
    QStringList names;
    for (const QJsonValue& child : children) {
        childGuids << child.toObject().value("guid").toString();
        names << child.toObject().value("name").toString();
    }
    QCOMPARE(names, (QStringList{"Planung", "Montage"}));
    // Equal lists in equal order show that each line refers to the very task made from it: the
    // first to Planung, the second to Montage. A task too many or one missing would fail as well.
    QCOMPARE(childGuids, tasks);
}

QTEST_MAIN(tst_InvoiceSourceWindow)
#include "tst_invoicesourcewindow.moc"
