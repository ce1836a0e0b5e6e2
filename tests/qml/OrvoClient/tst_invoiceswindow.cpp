// The area "Rechnungen" as a user meets it in the window, against a real server on 127.0.0.1:
// the finder lists the server's invoices a page at a time and narrows to typed text; a sent
// invoice due yesterday stands under "In Zahlungsverzug" and opens from there; "Anwenden" in the
// "Suchoptionen" stores the options on the server, and the next login finds them; opening three
// unchanged invoices keeps one editor; at the window's default size an invoice's two lines show
// every part (their sums, "Steuern") and its form scrolls under a bar that keeps "Speichern"; the
// logout prompt names a changed invoice and "Speichern" stores it; a new invoice, once created,
// becomes an editor like any other and takes the file staged in its files tab along; a customer
// picked in the search narrows the list; a card of the business statistics opens its invoice. Nils Ohne
// (login only) does not see the area. Status badges draw icons, so the test runs on a virtual
// display.

#include "business/customerclient.h"
#include "business/invoiceclient.h"
#include "foundation/datetimeutils.h"
#include "files/filelistbackend.h"
#include "session/transfers/orvofile.h"
#include "session/dirtyobject.h"
#include "invoicing/invoicefinderconfig.h"
#include "invoicing/invoicelistbackend.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/openinvoice.h"
#include "invoicing/openinvoicesbackend.h"
#include "locale/localesemantics.h"
#include "support/businessaccount.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "support/windowfixture.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>

using namespace CacheSessions;
using AppServer::InvoiceClient;

namespace {

// One page of the finder, and a few more for the next one.
constexpr int PageSize = 100;
constexpr int ManyInvoices = PageSize + 5;

} // namespace

class tst_InvoicesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void finderListsAndPagesTheServersInvoices();
    void sentInvoiceDueYesterdayIsOverdue();
    void pickedCustomerNarrowsTheFinder();
    void appliedOptionsAreStoredAndKeptForTheNextLogin();
    void openingThreeUnchangedInvoicesKeepsOneEditor();
    void linesAreReachedWholeAtTheDefaultSize();
    void formScrollsUnderItsFixedBar();
    void logoutPromptSavesAChangedInvoice();
    void newInvoiceOnceCreatedIsAnOpenEditor();
    void statisticsCardOpensItsInvoice();
    void offersHaveAFinderAndOptionsOfTheirOwn();
    void userWithoutInvoiceRightSeesNoArea();

private:
    // The window logged in as user, showing the invoices.
    void showInvoices(WindowFixture& window, const QString& user);
    // Types text into the search and waits until the list holds the answer to it.
    void search(WindowFixture& window, const QString& text);
    // The row of the finder whose title reads title; -1 when none does.
    static int rowOf(const WindowFixture& window, const QString& title);
    // Clicks that row and waits until its invoice is the shown editor, idle.
    void openRow(WindowFixture& window, const QString& title);
    // An open invoice named title with these lines, shown in the window at its default size
    // of 1152 x 720; its guid.
    QString showAtDefaultSize(WindowFixture& window, const QString& title, const QVariantList& lines);
    static InvoiceListBackend* listBackend(const WindowFixture& window);
    static OpenInvoicesBackend* openInvoices(const WindowFixture& window);
    // An invoice of that name and status made by the administrator, with further values; its guid.
    QString createInvoice(const QString& name, const QString& status, const QList<AppServer::EventData>& more = {});
    QString createCustomer(const QString& name);
    QString createOffer(const QString& name);
    // The stored name of the invoice, read through another session's editor.
    QString storedName(const QString& guid);
    // The user's stored settings document of that name.
    QJsonObject storedSettings(const QString& userGuid, const QString& key) const;

    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
};

void tst_InvoicesWindow::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start(&BusinessAccount::addUsers));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
}

void tst_InvoicesWindow::cleanupTestCase()
{
    m_admin.reset();
    m_fixture.stop();
}

// A failed check here ends only this helper: callers return when the test has failed.
void tst_InvoicesWindow::showInvoices(WindowFixture& window, const QString& user)
{
    QVERIFY(window.open());
    window.window()->resize(1400, 1000);
    const QString password = user == QLatin1String("admin") ? TestServer::adminPassword() : TaskAccount::password();
    QVERIFY(window.logInNetwork(m_fixture.server->port(), m_fixture.server->certificate().certificate(), user,
                                password));
    window.click(QStringLiteral("nav.invoices"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoices.page")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(listBackend(window) && !listBackend(window)->busyObject()->isBusy(), Wait);
}

InvoiceListBackend* tst_InvoicesWindow::listBackend(const WindowFixture& window)
{
    QObject* area = window.object(QStringLiteral("invoices.area"));
    return area ? area->property("listBackend").value<InvoiceListBackend*>() : nullptr;
}

OpenInvoicesBackend* tst_InvoicesWindow::openInvoices(const WindowFixture& window)
{
    QObject* area = window.object(QStringLiteral("invoices.area"));
    return area ? area->property("openInvoices").value<OpenInvoicesBackend*>() : nullptr;
}

void tst_InvoicesWindow::search(WindowFixture& window, const QString& text)
{
    window.type(QStringLiteral("invoiceFinder.field.input"), text);
    InvoiceListBackend* list = listBackend(window);
    QVERIFY(list);
    // Rows shown before the answer go when it comes: read them once the typed text was asked.
    QTRY_VERIFY_WITH_TIMEOUT(list->filter() == text && !list->busyObject()->isBusy(), Wait);
    window.settle();
}

int tst_InvoicesWindow::rowOf(const WindowFixture& window, const QString& title)
{
    for (int i = 0; window.item(QStringLiteral("invoiceFinder.row.%1").arg(i)); ++i) {
        if (window.text(QStringLiteral("invoiceFinder.row.%1.title").arg(i)) == title)
            return i;
    }
    return -1;
}

void tst_InvoicesWindow::openRow(WindowFixture& window, const QString& title)
{
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT((row = rowOf(window, title)) >= 0, Wait);
    window.click(QStringLiteral("invoiceFinder.row.%1").arg(row));
    OpenInvoicesBackend* editors = openInvoices(window);
    QTRY_VERIFY_WITH_TIMEOUT(editors->currentInvoice() && editors->currentInvoice()->invoiceItem()->name() == title
                                 && !editors->busyObject()->isBusy(),
                             Wait);
}

QString tst_InvoicesWindow::showAtDefaultSize(WindowFixture& window, const QString& title, const QVariantList& lines)
{
    const QString guid = createInvoice(title, QStringLiteral("open"),
                                       {AppServer::EventData(QStringLiteral("lineItems"), lines)});
    if (guid.isEmpty())
        return guid;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return QString();
    window.window()->resize(1152, 720);
    search(window, title);
    if (QTest::currentTestFailed())
        return QString();
    openRow(window, title);
    if (QTest::currentTestFailed())
        return QString();
    return guid;
}

QString tst_InvoicesWindow::createInvoice(const QString& name, const QString& status,
                                          const QList<AppServer::EventData>& more)
{
    QList<AppServer::EventData> values{AppServer::EventData(QStringLiteral("name"), name),
                                       AppServer::EventData(QStringLiteral("status"), status)};
    values.append(more);
    QString guid;
    QObject context;
    m_admin->request<InvoiceClient>(
        [&](InvoiceClient* module) {
            connect(module, &InvoiceClient::sigInvoiceCreated, &context, [&guid](const QString& made) { guid = made; });
            module->createInvoice(InvoiceClient::Invoice, values);
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

QString tst_InvoicesWindow::createOffer(const QString& name)
{
    QString guid;
    QObject context;
    m_admin->request<InvoiceClient>(
        [&](InvoiceClient* module) {
            connect(module, &InvoiceClient::sigInvoiceCreated, &context, [&guid](const QString& made) { guid = made; });
            module->createInvoice(InvoiceClient::Offer, {AppServer::EventData(QStringLiteral("name"), name),
                                                         AppServer::EventData(QStringLiteral("status"), QStringLiteral("open"))});
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

QString tst_InvoicesWindow::createCustomer(const QString& name)
{
    QString guid;
    QObject context;
    m_admin->request<AppServer::CustomerClient>(
        [&](AppServer::CustomerClient* module) {
            connect(module, &AppServer::CustomerClient::sigCustomerCreated, &context,
                    [&guid](const QString& made) { guid = made; });
            module->createCustomer({AppServer::EventData(QStringLiteral("name"), name)});
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

QString tst_InvoicesWindow::storedName(const QString& guid)
{
    const QStringList rows = SqlRows::shell(
        m_fixture.server->server()->config()->m_dbLocation,
        QStringLiteral("SELECT n.field_value FROM field_name_data n JOIN entity_data e ON e.entity_id = n.entity_id"
                       " WHERE e.guid = '%1'")
            .arg(guid));
    return rows.size() == 1 ? rows.first() : QString();
}

QJsonObject tst_InvoicesWindow::storedSettings(const QString& userGuid, const QString& key) const
{
    // Both values are the test's own, free of quotes.
    const QStringList rows = SqlRows::shell(
        m_fixture.server->server()->config()->m_dbLocation,
        QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e "
                       "ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = '%2'")
            .arg(userGuid, key));
    return rows.size() == 1 ? QJsonDocument::fromJson(rows.first().toUtf8()).object() : QJsonObject();
}

// The first page holds 100 of the 105 matching invoices, each with its gross sum in German;
// scrolling to the end brings the other five.
void tst_InvoicesWindow::finderListsAndPagesTheServersInvoices()
{
    for (int i = 1; i <= ManyInvoices; ++i)
        QVERIFY(!createInvoice(QStringLiteral("Seite %1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("open")).isEmpty());

    WindowFixture window;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return;
    search(window, QStringLiteral("Seite"));
    if (QTest::currentTestFailed())
        return;
    InvoiceListBackend* list = listBackend(window);
    QCOMPARE(list->property("model").value<QObject*>()->property("count").toInt(), PageSize);
    QCOMPARE(window.text(QStringLiteral("invoiceFinder.row.0.sum")), LocaleSemantics::instance()->currencyString(0));
    QVERIFY(window.text(QStringLiteral("invoiceFinder.row.0.title")).startsWith(QStringLiteral("Seite ")));
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));

    QQuickItem* rows = window.item(QStringLiteral("invoiceFinder.list"));
    QVERIFY(rows);
    QMetaObject::invokeMethod(rows, "positionViewAtEnd");
    QTRY_COMPARE_WITH_TIMEOUT(list->property("model").value<QObject*>()->property("count").toInt(), ManyInvoices,
                              Wait);
    QSet<QString> titles;
    for (int i = 0; i < ManyInvoices; ++i) {
        QMetaObject::invokeMethod(rows, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 0));
        window.settle();
        titles.insert(window.text(QStringLiteral("invoiceFinder.row.%1.title").arg(i)));
    }
    QCOMPARE(titles.size(), ManyInvoices);
}

// A sent invoice due yesterday (UTC) is overdue since today; one due tomorrow is not. Clicking
// the overdue row opens the invoice the list holds.
void tst_InvoicesWindow::sentInvoiceDueYesterdayIsOverdue()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString late = createInvoice(QStringLiteral("Verzug Gestern"), QStringLiteral("pending"),
                                       {AppServer::EventData(QStringLiteral("dueDate"),
                                                             utcDateTimeToString(now.addDays(-1)))});
    QVERIFY(!late.isEmpty());
    QVERIFY(!createInvoice(QStringLiteral("Verzug Morgen"), QStringLiteral("pending"),
                           {AppServer::EventData(QStringLiteral("dueDate"), utcDateTimeToString(now.addDays(1)))})
                 .isEmpty());

    WindowFixture window;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoiceFinder.overdue"))
                                 && window.item(QStringLiteral("invoiceFinder.overdue"))->isVisible(),
                             Wait);
    QCOMPARE(listBackend(window)->property("overdueModel").value<QObject*>()->property("count").toInt(), 1);
    QVERIFY(!window.item(QStringLiteral("invoiceFinder.overdue.1")));
    QCOMPARE(window.text(QStringLiteral("invoiceFinder.overdue.0.since")), QStringLiteral("Seit Heute"));
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));

    search(window, QStringLiteral("Verzug"));
    if (QTest::currentTestFailed())
        return;
    window.click(QStringLiteral("invoiceFinder.overdue.0"));
    OpenInvoicesBackend* editors = openInvoices(window);
    QTRY_VERIFY_WITH_TIMEOUT(editors->currentInvoice() && editors->currentInvoice()->guid() == late
                                 && !editors->busyObject()->isBusy(),
                             Wait);
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoiceFinder.row.%1.open").arg(rowOf(window, QStringLiteral("Verzug Gestern"))))
                                 ->isVisible(),
                             Wait);
}

// Text and a customer picked from the customer search narrow the list together: of the three
// invoices named "Kundensuche", the customer's one stays; its row names the customer. Taking
// the chip away brings the others back.
void tst_InvoicesWindow::pickedCustomerNarrowsTheFinder()
{
    const QString customer = createCustomer(QStringLiteral("Hofer Bau"));
    QVERIFY(!customer.isEmpty());
    QVERIFY(!createInvoice(QStringLiteral("Kundensuche Hofer"), QStringLiteral("open"),
                           {AppServer::EventData(QStringLiteral("customerGuid"), customer)})
                 .isEmpty());
    QVERIFY(!createInvoice(QStringLiteral("Kundensuche Andere"), QStringLiteral("open")).isEmpty());
    QVERIFY(!createInvoice(QStringLiteral("Kundensuche Dritte"), QStringLiteral("open")).isEmpty());

    WindowFixture window;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return;
    search(window, QStringLiteral("Kundensuche"));
    if (QTest::currentTestFailed())
        return;
    InvoiceListBackend* list = listBackend(window);
    QCOMPARE(list->property("model").value<QObject*>()->property("count").toInt(), 3);

    window.click(QStringLiteral("invoiceFinder.field.addCustomer"));
    QVERIFY(window.waitUntilOpened(QStringLiteral("invoiceFinder.field.customers")));
    window.type(QStringLiteral("invoiceFinder.field.customers.field"), QStringLiteral("Hofer"));
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("invoiceFinder.field.customers.row.0")), QStringLiteral("Hofer Bau"),
                              Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!window.item(QStringLiteral("invoiceFinder.field.customers.row.1")), Wait);
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));
    window.click(QStringLiteral("invoiceFinder.field.customers.row.0"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("invoiceFinder.field.customers")), Wait);

    QTRY_VERIFY_WITH_TIMEOUT(list->filterCustomerGuids() == QStringList{customer} && !list->busyObject()->isBusy()
                                 && list->property("model").value<QObject*>()->property("count").toInt() == 1,
                             Wait);
    window.settle();
    QCOMPARE(window.text(QStringLiteral("invoiceFinder.row.0.title")), QStringLiteral("Kundensuche Hofer"));
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("invoiceFinder.row.0.customer")), QStringLiteral("Hofer Bau"), Wait);

    window.click(QStringLiteral("invoiceFinder.field.token.0.remove"));
    QTRY_VERIFY_WITH_TIMEOUT(list->filterCustomerGuids().isEmpty() && !list->busyObject()->isBusy()
                                 && list->property("model").value<QObject*>()->property("count").toInt() == 3,
                             Wait);
}

// Karl Buch leaves out the drafts and sorts by the date of change: "Anwenden" stores exactly
// that in his document "InvoiceFinderConfig" and marks the finder; after a new login the dialog
// shows it again, and the defaults come back with one button.
void tst_InvoicesWindow::appliedOptionsAreStoredAndKeptForTheNextLogin()
{
    QString keeper;
    {
        WindowFixture window;
        showInvoices(window, QStringLiteral("keeper"));
        keeper = window.session().loggedInUserGuid();
        QVERIFY(!window.item(QStringLiteral("invoiceFinder.settingsModified"))->isVisible());
        window.click(QStringLiteral("invoiceFinder.settings"));
        QVERIFY(window.waitUntilOpened(QStringLiteral("invoiceFinder.settingsDialog")));
        QVERIFY(window.item(QStringLiteral("invoiceFinder.settingsDialog.options.status.open"))->property("checked").toBool());
        QVERIFY(!window.item(QStringLiteral("invoiceFinder.settingsDialog.options.status.paid"))->property("checked").toBool());
        QVERIFY(!window.item(QStringLiteral("invoiceFinder.settingsDialog.options.status.rejected")));
        QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));
        window.click(QStringLiteral("invoiceFinder.settingsDialog.options.status.open"));
        window.click(QStringLiteral("invoiceFinder.settingsDialog.options.direction"));
        QQuickItem* sortRole = window.item(QStringLiteral("invoiceFinder.settingsDialog.options.sortRole"));
        sortRole->forceActiveFocus();
        QTRY_VERIFY(sortRole->hasActiveFocus());
        QTest::keyClick(window.window(), Qt::Key_Down);
        QCOMPARE(sortRole->property("currentText").toString(), QStringLiteral("Änderungsdatum"));
        window.click(QStringLiteral("invoiceFinder.settingsDialog.apply"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("invoiceFinder.settingsDialog")), Wait);

        const QJsonObject expected{{"statusFilter", QJsonArray{"pending", "review", "overdue"}},
                                   {"sortRole", "lastModifiedTime"},
                                   {"businessGuid", ""},
                                   {"customerGuid", ""},
                                   {"sortAscending", true},
                                   {"allCustomers", true}};
        QTRY_COMPARE_WITH_TIMEOUT(storedSettings(keeper, QStringLiteral("InvoiceFinderConfig")), expected, Wait);
        QVERIFY(storedSettings(keeper, QStringLiteral("OfferFinderConfig")).isEmpty());
        QVERIFY(window.item(QStringLiteral("invoiceFinder.settingsModified"))->isVisible());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    WindowFixture window;
    showInvoices(window, QStringLiteral("keeper"));
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoiceFinder.settingsModified"))->isVisible(), Wait);
    window.click(QStringLiteral("invoiceFinder.settings"));
    QVERIFY(window.waitUntilOpened(QStringLiteral("invoiceFinder.settingsDialog")));
    QVERIFY(!window.item(QStringLiteral("invoiceFinder.settingsDialog.options.status.open"))->property("checked").toBool());
    QVERIFY(window.item(QStringLiteral("invoiceFinder.settingsDialog.options.status.pending"))->property("checked").toBool());
    QCOMPARE(window.item(QStringLiteral("invoiceFinder.settingsDialog.options.sortRole"))->property("currentText").toString(),
             QStringLiteral("Änderungsdatum"));

    window.click(QStringLiteral("invoiceFinder.settingsDialog.reset"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("invoiceFinder.settingsDialog")), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(storedSettings(keeper, QStringLiteral("InvoiceFinderConfig")).value("statusFilter").toArray(),
                              (QJsonArray{"open", "pending", "review", "overdue"}), Wait);
    QVERIFY(!window.item(QStringLiteral("invoiceFinder.settingsModified"))->isVisible());
}

// At the window's default size, beside the finder, every part of an invoice's two lines is on
// screen: nothing reaches past the window's edge, each line shows its sum, and the second line's
// "Steuern" gives it a tax that "Speichern" stores.
void tst_InvoicesWindow::linesAreReachedWholeAtTheDefaultSize()
{
    WindowFixture window;
    const QString guid = showAtDefaultSize(window, QStringLiteral("Zwei Zeilen"),
                                           {QVariantMap{{"name", "Beratung"}, {"rate", 80}, {"quantity", 2}},
                                            QVariantMap{{"name", "Anfahrt"}, {"rate", 35.5}, {"quantity", 1}}});
    QVERIFY(!guid.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoice.line.1.sum")), Wait);

    const QStringList sums{QStringLiteral("160,00\u00a0€"), QStringLiteral("35,50\u00a0€")};
    for (int row = 0; row < sums.size(); ++row) {
        const QString sum = QStringLiteral("invoice.line.%1.sum").arg(row);
        window.reveal(sum);
        QQuickItem* label = window.item(sum);
        QCOMPARE(label->property("text").toString(), sums.at(row));
        const QRectF shown = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
        QVERIFY2(label->isVisible() && shown.right() <= window.window()->width(),
                 qPrintable(QStringLiteral("%1 ends at %2").arg(sum).arg(shown.right())));
        QVERIFY2(label->property("contentWidth").toReal() <= label->width() + 0.5, qPrintable(sum));
    }
    const QStringList cut = window.cutOffControls();
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    // The dates and the business read whole, not scrolled inside fields narrower than their text.
    for (const char* name : {"invoice.issueDate.date", "invoice.dueDate.date", "invoice.startDate.date",
                             "invoice.finishDate.date", "invoice.business"}) {
        QQuickItem* field = window.item(QLatin1String(name));
        QVERIFY2(field, name);
        QQuickItem* input = field->inherits("QQuickComboBox") ? field->property("contentItem").value<QQuickItem*>() : field;
        const qreal room = input->width() - input->property("leftPadding").toReal() - input->property("rightPadding").toReal();
        QVERIFY2(input->property("contentWidth").toReal() <= room + 0.5,
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(QLatin1String(name)).arg(input->property("contentWidth").toReal()).arg(room)));
    }

    window.reveal(QStringLiteral("invoice.line.1.taxes"));
    window.click(QStringLiteral("invoice.line.1.taxes"));
    QVERIFY(window.waitUntilOpened(QStringLiteral("invoice.taxDialog")));
    window.click(QStringLiteral("invoice.taxDialog.new"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoice.taxDialog.list.0.percent")), Wait);
    window.type(QStringLiteral("invoice.taxDialog.list.0.percent"), QStringLiteral("19"));
    window.type(QStringLiteral("invoice.taxDialog.list.0.name"), QStringLiteral("USt."));
    window.click(QStringLiteral("invoice.taxDialog.accept"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("invoice.taxDialog")), Wait);
    window.click(QStringLiteral("invoice.save"));
    OpenInvoice* editor = openInvoices(window)->currentInvoice();
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);

    const QJsonArray stored = BusinessDocuments::storedDocument(*m_admin, guid, {QStringLiteral("lineItems")})
                                  .value(QStringLiteral("lineItems"))
                                  .toArray();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).toObject().value(QStringLiteral("taxes")).toArray().size(), 0);
    const QJsonArray second = stored.at(1).toObject().value(QStringLiteral("taxes")).toArray();
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("USt."));
    QCOMPARE(second.at(0).toObject().value(QStringLiteral("percent")).toDouble(), 19.0);
}

// At the default size the invoice's form scrolls under a bar that keeps "Speichern": the wheel
// over "Zahlungsbedingungen" scrolls the form on, a rate typed far down leaves the form where it
// was when "Ungespeicherte Änderungen" appears, and "Speichern" where it stands stores it.
void tst_InvoicesWindow::formScrollsUnderItsFixedBar()
{
    WindowFixture window;
    const QString guid = showAtDefaultSize(window, QStringLiteral("Lange Seite"),
                                           {QVariantMap{{"name", "Planung"}, {"rate", 50}, {"quantity", 1}},
                                            QVariantMap{{"name", "Montage"}, {"rate", 70}, {"quantity", 3}}});
    QVERIFY(!guid.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoice.line.1.rate")), Wait);

    window.reveal(QStringLiteral("invoice.paymentTerms"));
    QQuickItem* scroll = window.item(QStringLiteral("invoice.scroll"));
    QVERIFY(scroll);
    QQuickItem* terms = window.item(QStringLiteral("invoice.paymentTerms"));
    QVERIFY(terms);
    const QPointF over = terms->mapToScene(QPointF(terms->width() / 2, terms->height() / 2));
    QVERIFY(over.y() < window.window()->height());
    const qreal top = scroll->property("contentY").toReal();
    QWheelEvent wheel(over, window.window()->mapToGlobal(over.toPoint()), QPoint(0, 0), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // A wheel turned now: the page's speed follows the time between turns.
    wheel.setTimestamp(ulong(QDateTime::currentMSecsSinceEpoch()));
    QCoreApplication::sendEvent(window.window(), &wheel);
    QTRY_VERIFY_WITH_TIMEOUT(scroll->property("contentY").toReal() > top, Wait);

    window.reveal(QStringLiteral("invoice.line.1.rate"));
    QQuickItem* name = window.item(QStringLiteral("invoice.line.1.name"));
    const qreal before = name->mapToScene(QPointF(0, 0)).y();
    window.type(QStringLiteral("invoice.line.1.rate"), QStringLiteral("75"));
    QTest::keyClick(window.window(), Qt::Key_Tab);
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoice.unsaved"))->isVisible(), Wait);
    window.settle();
    QCOMPARE(name->mapToScene(QPointF(0, 0)).y(), before);

    QQuickItem* save = window.item(QStringLiteral("invoice.save"));
    const QRectF shown = save->mapRectToScene(QRectF(0, 0, save->width(), save->height()));
    QVERIFY2(shown.top() >= 0 && shown.bottom() <= window.window()->height(),
             qPrintable(QStringLiteral("Speichern at %1..%2").arg(shown.top()).arg(shown.bottom())));
    window.click(QStringLiteral("invoice.save"));
    OpenInvoice* editor = openInvoices(window)->currentInvoice();
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    const QJsonArray stored = BusinessDocuments::storedDocument(*m_admin, guid, {QStringLiteral("lineItems")})
                                  .value(QStringLiteral("lineItems"))
                                  .toArray();
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(1).toObject().value(QStringLiteral("rate")).toDouble(), 75.0);
}

// Opening one unchanged invoice after another closes the one before: one editor stays, and
// only its row is marked.
void tst_InvoicesWindow::openingThreeUnchangedInvoicesKeepsOneEditor()
{
    for (const char* name : {"Drei A", "Drei B", "Drei C"})
        QVERIFY(!createInvoice(QString::fromLatin1(name), QStringLiteral("open")).isEmpty());
    WindowFixture window;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return;
    search(window, QStringLiteral("Drei"));
    if (QTest::currentTestFailed())
        return;
    for (const char* name : {"Drei A", "Drei B", "Drei C"})
        openRow(window, QString::fromLatin1(name));

    OpenInvoicesBackend* editors = openInvoices(window);
    QTRY_COMPARE_WITH_TIMEOUT(editors->property("model").value<QObject*>()->property("count").toInt(), 1, Wait);
    QCOMPARE(editors->currentInvoice()->invoiceItem()->name(), QStringLiteral("Drei C"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoiceFinder.row.%1.open").arg(rowOf(window, "Drei C")))->isVisible(),
                             Wait);
    QVERIFY(!window.item(QStringLiteral("invoiceFinder.row.%1.open").arg(rowOf(window, "Drei A")))->isVisible());
    QVERIFY(window.item(QStringLiteral("invoices.tab.0"))->isVisible());
    QVERIFY(!window.item(QStringLiteral("invoices.tab.1")));
}

// A changed invoice stays open beside the next one, marked; the logout prompt names it, and
// "Speichern" stores it before the session ends.
void tst_InvoicesWindow::logoutPromptSavesAChangedInvoice()
{
    const QString guid = createInvoice(QStringLiteral("Abmelde Entwurf"), QStringLiteral("open"));
    QVERIFY(!guid.isEmpty());
    QVERIFY(!createInvoice(QStringLiteral("Abmelde Zweite"), QStringLiteral("open")).isEmpty());
    WindowFixture window;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return;
    search(window, QStringLiteral("Abmelde"));
    if (QTest::currentTestFailed())
        return;
    openRow(window, QStringLiteral("Abmelde Entwurf"));
    OpenInvoice* editor = openInvoices(window)->currentInvoice();
    editor->invoiceItem()->setName(QStringLiteral("Abmelde Geändert"));
    editor->dirtyObject()->setToDirty();
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoices.tab.0.unsaved"))->isVisible(), Wait);

    openRow(window, QStringLiteral("Abmelde Zweite"));
    QCOMPARE(openInvoices(window)->property("model").value<QObject*>()->property("count").toInt(), 2);
    QVERIFY(window.item(QStringLiteral("invoices.tab.0.unsaved"))->isVisible());

    window.click(QStringLiteral("shell.logout"));
    QVERIFY(window.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(window.text(QStringLiteral("unsaved.title0")), QStringLiteral("Abmelde Geändert"));
    QVERIFY(!window.item(QStringLiteral("unsaved.title1")));
    window.click(QStringLiteral("unsaved.save"));
    QVERIFY(window.waitForState(OrvoSession::NotConnected, Wait));
    QCOMPARE(storedName(guid), QStringLiteral("Abmelde Geändert"));
}

// "Neue Rechnung" shows an editor without guid in a tab of its own; once the server created the
// invoice, that tab goes and the invoice is open by its guid.
void tst_InvoicesWindow::newInvoiceOnceCreatedIsAnOpenEditor()
{
    // A PDF the user keeps beside the invoice, staged in the new invoice's files tab.
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Auftrag.pdf"));
    {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QPdfWriter writer(&file);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("Auftrag"));
    }

    WindowFixture window;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return;
    window.click(QStringLiteral("invoiceFinder.new"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoices.tab.new"))->isVisible(), Wait);
    QObject* area = window.object(QStringLiteral("invoices.area"));
    auto* fresh = area->property("newEditor").value<OpenInvoice*>();
    QVERIFY(fresh);
    QVERIFY(fresh->guid().isEmpty());
    QCOMPARE(area->property("shownEditor").value<OpenInvoice*>(), fresh);

    window.click(QStringLiteral("invoice.tab.files"));
    QObject* card = window.item(QStringLiteral("invoice.files"));
    QVERIFY(card);
    QQmlExpression seam(qmlContext(card), card,
                        QStringLiteral("pickFile = function (accept) { accept([\"%1\"]) }")
                            .arg(QUrl::fromLocalFile(pdf).toString()));
    seam.evaluate();
    QVERIFY2(!seam.hasError(), qPrintable(seam.error().toString()));
    window.click(QStringLiteral("invoice.files.add"));
    QTRY_COMPARE_WITH_TIMEOUT(fresh->fileList()->files().size(), 1, Wait);
    // A staged file is an unsaved change of the invoice.
    QVERIFY(fresh->dirtyObject()->dirty());

    fresh->invoiceItem()->setName(QStringLiteral("Ganz Neu"));
    QSignalSpy created(fresh, &OpenInvoice::created);
    window.click(QStringLiteral("invoice.save"));
    QVERIFY(created.wait(Wait));
    OpenInvoicesBackend* editors = openInvoices(window);
    QTRY_VERIFY_WITH_TIMEOUT(editors->currentInvoice() && !editors->currentInvoice()->guid().isEmpty()
                                 && !area->property("newEditor").value<OpenInvoice*>(),
                             Wait);
    const QString guid = editors->currentInvoice()->guid();
    QCOMPARE(storedName(guid), QStringLiteral("Ganz Neu"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.item(QStringLiteral("invoices.tab.new"))->isVisible(), Wait);
    // The file went with the invoice: stored below it, and listed by its editor.
    const QStringList files = SqlRows::storedFiles(m_fixture.server->server()->config()->m_dbLocation, guid);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().section(QLatin1Char('|'), 1), QStringLiteral("Auftrag.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(editors->currentInvoice()->fileList()->findFileByName(QStringLiteral("Auftrag.pdf")), Wait);
}

// A card of the business statistics opens its invoice in the invoice area.
void tst_InvoicesWindow::statisticsCardOpensItsInvoice()
{
    const QString business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Karten KG"));
    QVERIFY(!business.isEmpty());
    const QString invoice = BusinessDocuments::createDocument(*m_admin, InvoiceClient::Invoice, business,
                                                              QStringLiteral("open"), 100, QStringLiteral("MwSt"), 19);
    QVERIFY(!invoice.isEmpty());

    WindowFixture window;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return;
    window.click(QStringLiteral("nav.customers"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.page")), Wait);
    window.click(QStringLiteral("business.tab.statistics"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("businessStats")), Wait);
    QQuickItem* picker = window.item(QStringLiteral("businessStats.business"));
    int index = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        (QMetaObject::invokeMethod(picker, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, QStringLiteral("Karten KG"))),
         index >= 0),
        Wait);
    picker->setProperty("currentIndex", index);
    QTRY_COMPARE_WITH_TIMEOUT(window.item(QStringLiteral("businessStats.invoices"))->property("count").toInt(), 1, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("businessStats.invoice.0.sum")),
                              LocaleSemantics::instance()->currencyString(119), Wait);

    window.click(QStringLiteral("businessStats.invoice.0"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("invoices.page"))->isVisible(), Wait);
    OpenInvoicesBackend* editors = openInvoices(window);
    QTRY_VERIFY_WITH_TIMEOUT(editors->currentInvoice() && editors->currentInvoice()->guid() == invoice, Wait);
}

// "Angebote" shows the offers in a finder of their own, with "Neues Angebot" and the statuses of
// offers in its options; a row opens the offer in the offers' editors.
void tst_InvoicesWindow::offersHaveAFinderAndOptionsOfTheirOwn()
{
    const QString offer = createOffer(QStringLiteral("Angebot Alpha"));
    QVERIFY(!offer.isEmpty());
    QVERIFY(!createInvoice(QStringLiteral("Angebot Rechnung"), QStringLiteral("open")).isEmpty());
    WindowFixture window;
    showInvoices(window, QStringLiteral("admin"));
    if (QTest::currentTestFailed())
        return;
    window.click(QStringLiteral("invoices.style.offers"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("offerFinder.new")) && window.item(QStringLiteral("offerFinder.new"))->isVisible(),
                             Wait);
    QCOMPARE(window.text(QStringLiteral("offerFinder.new")), QStringLiteral("Neues Angebot"));
    QObject* area = window.object(QStringLiteral("offers.area"));
    QVERIFY(area);
    auto* list = area->property("listBackend").value<InvoiceListBackend*>();
    window.type(QStringLiteral("offerFinder.field.input"), QStringLiteral("Angebot"));
    QTRY_VERIFY_WITH_TIMEOUT(list->filter() == QStringLiteral("Angebot") && !list->busyObject()->isBusy()
                                 && list->property("model").value<QObject*>()->property("count").toInt() == 1,
                             Wait);
    window.settle();
    QCOMPARE(window.text(QStringLiteral("offerFinder.row.0.title")), QStringLiteral("Angebot Alpha"));
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));

    window.click(QStringLiteral("offerFinder.row.0"));
    auto* editors = area->property("openInvoices").value<OpenInvoicesBackend*>();
    QTRY_VERIFY_WITH_TIMEOUT(editors->currentInvoice() && editors->currentInvoice()->guid() == offer, Wait);
    QVERIFY(editors->currentInvoice()->invoiceOfferStyle());

    window.click(QStringLiteral("offerFinder.settings"));
    QVERIFY(window.waitUntilOpened(QStringLiteral("offerFinder.settingsDialog")));
    QVERIFY(window.item(QStringLiteral("offerFinder.settingsDialog.options.status.commissioned")));
    QVERIFY(window.item(QStringLiteral("offerFinder.settingsDialog.options.status.rejected")));
    QVERIFY(!window.item(QStringLiteral("offerFinder.settingsDialog.options.status.paid")));
    QVERIFY(!window.item(QStringLiteral("offerFinder.settingsDialog.options.status.overdue")));
    window.click(QStringLiteral("offerFinder.settingsDialog.cancel"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("offerFinder.settingsDialog")), Wait);
}

// Login only: the navigation has no entry for invoices.
void tst_InvoicesWindow::userWithoutInvoiceRightSeesNoArea()
{
    WindowFixture window;
    QVERIFY(window.open());
    QVERIFY(window.logInNetwork(m_fixture.server->port(), m_fixture.server->certificate().certificate(),
                                QStringLiteral("none"), TaskAccount::password()));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("nav.customers")) && window.item(QStringLiteral("nav.customers"))->isVisible(),
                             Wait);
    QVERIFY(!window.item(QStringLiteral("nav.invoices"))->isVisible());
    QVERIFY(!window.item(QStringLiteral("invoices.page")));
}

QTEST_MAIN(tst_InvoicesWindow)
#include "tst_invoiceswindow.moc"
