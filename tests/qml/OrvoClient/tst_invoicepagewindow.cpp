// The page of one invoice as a user meets it in the window, against a real server on 127.0.0.1:
// a line added, its quantity and rate typed in German, a tax given through the line's tax dialog
// and a discount through its dialog, the sums read in German and the lines stored by
// "Speichern"; a save the server refuses shows the German reason and keeps what was typed; the
// status timeline refuses to send an invoice without customer and stores the day of payment; the
// overview picks customer and business, moves the due date with the issue date and takes a
// number template typed with its display words; checked lines go together; an offer's line
// chooses what a project made of the offer creates from it.

#include "business/businesslistitem.h"
#include "business/customerclient.h"
#include "business/invoiceclient.h"
#include "foundation/datetimeutils.h"
#include "session/dirtyobject.h"
#include "invoicing/openinvoice.h"
#include "locale/localesemantics.h"
#include "support/businessaccount.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/invoicepagewindow.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/windowfixture.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QTemporaryDir>

using namespace CacheSessions;
using AppServer::InvoiceClient;

class tst_InvoicePageWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void typedLineWithTaxAndDiscountIsStored();
    void refusedSaveShowsTheReasonAndKeepsTheValues();
    void timelineRefusesSendingAndStoresThePayDay();
    void overviewPicksCustomerBusinessDatesAndTemplate();
    void checkedLinesAreRemovedTogether();
    void offerLineCyclesWhatItCreates();

private:
    // The window logged in as admin, showing the invoice (or offer) of guid once it has loaded.
    void openInvoice(const QString& guid, bool offer = false);
    OpenInvoice* editor() const;
    void click(const QString& name);
    // Types text into the field of that name and leaves it, as the user does with Tab.
    void enter(const QString& name, const QString& text);
    // The named properties of the invoice as the server holds them.
    QJsonObject stored(const QString& guid, const QStringList& properties,
                       InvoiceClient::Type type = InvoiceClient::Invoice);
    // A new customer of the name; its guid, empty when the server made none.
    QString createCustomer(const QString& name);
    // The local midnight of the day as the server's UTC text.
    static QString serverDay(int year, int month, int day)
    {
        return utcDateTimeToString(QDateTime(QDate(year, month, day), QTime(0, 0)).toUTC());
    }
    QString createInvoice(const QString& business)
    {
        return BusinessDocuments::createDocument(*m_admin, InvoiceClient::Invoice, business,
                                                 QStringLiteral("open"), 100, QString(), 0);
    }

    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<WindowFixture> m_window;
};

void tst_InvoicePageWindow::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start(&BusinessAccount::addUsers));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
}

void tst_InvoicePageWindow::cleanupTestCase()
{
    m_admin.reset();
    m_fixture.stop();
}

void tst_InvoicePageWindow::cleanup()
{
    m_window.reset();
}

void tst_InvoicePageWindow::openInvoice(const QString& guid, bool offer)
{
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->openWindow(InvoicePageWindow::source(1400, 1000)));
    QVERIFY(InvoicePageWindow::show(*m_window, m_fixture, guid, offer));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.line.0.name")), Wait);
}

OpenInvoice* tst_InvoicePageWindow::editor() const
{
    return m_window ? InvoicePageWindow::editor(*m_window) : nullptr;
}

void tst_InvoicePageWindow::click(const QString& name)
{
    m_window->reveal(name);
    m_window->click(name);
}

void tst_InvoicePageWindow::enter(const QString& name, const QString& text)
{
    m_window->reveal(name);
    m_window->type(name, text);
    QTest::keyClick(m_window->window(), Qt::Key_Tab);
}

QJsonObject tst_InvoicePageWindow::stored(const QString& guid, const QStringList& properties,
                                          InvoiceClient::Type type)
{
    return BusinessDocuments::storedDocument(*m_admin, guid, properties, type);
}

QString tst_InvoicePageWindow::createCustomer(const QString& name)
{
    QString guid;
    QObject context;
    m_admin->request<AppServer::CustomerClient>(
        [&](AppServer::CustomerClient* module) {
            QObject::connect(module, &AppServer::CustomerClient::sigCustomerCreated, &context,
                             [&guid](const QString& made) { guid = made; });
            module->createCustomer({AppServer::EventData(QStringLiteral("name"), name)});
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

// A second line typed as 1,5 × 80 with USt. 19 % beside the stored untaxed line of 100, and 10 %
// discount: the sums read 220,00 €, -22,00 €, 20,52 € tax and 218,52 €, and "Speichern" stores
// both lines, which the server sums alike.
void tst_InvoicePageWindow::typedLineWithTaxAndDiscountIsStored()
{
    const QString business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Zeilen GmbH"));
    const QString invoice = createInvoice(business);
    QVERIFY(!invoice.isEmpty());
    openInvoice(invoice);
    if (QTest::currentTestFailed())
        return;

    click(QStringLiteral("invoice.lines.add"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.line.1.quantity")), Wait);
    enter(QStringLiteral("invoice.line.1.name"), QStringLiteral("Beratung"));
    enter(QStringLiteral("invoice.line.1.quantity"), QStringLiteral("1,5"));
    enter(QStringLiteral("invoice.line.1.rate"), QStringLiteral("80"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.line.1.quantity")), QStringLiteral("1,50"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.line.1.sum")), QStringLiteral("120,00\u00a0€"));

    click(QStringLiteral("invoice.line.1.taxes"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.taxDialog")));
    m_window->click(QStringLiteral("invoice.taxDialog.new"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.taxDialog.list.0.percent")), Wait);
    enter(QStringLiteral("invoice.taxDialog.list.0.percent"), QStringLiteral("19"));
    enter(QStringLiteral("invoice.taxDialog.list.0.name"), QStringLiteral("USt."));
    m_window->click(QStringLiteral("invoice.taxDialog.accept"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("invoice.taxDialog")), Wait);
    QCOMPARE(m_window->text(QStringLiteral("invoice.line.1.taxesShorthand")), QStringLiteral("+USt."));

    click(QStringLiteral("invoice.discount"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.discountDialog")));
    m_window->type(QStringLiteral("invoice.discountDialog.percent"), QStringLiteral("10"));
    m_window->click(QStringLiteral("invoice.discountDialog.accept"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("invoice.discountDialog")), Wait);

    QCOMPARE(m_window->text(QStringLiteral("invoice.sumExcl")), QStringLiteral("220,00\u00a0€"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.sumDiscount")), QStringLiteral("-22,00\u00a0€"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.tax.0")), QStringLiteral("20,52\u00a0€"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.sumIncl")), QStringLiteral("218,52\u00a0€"));
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join('\n')));

    QVERIFY(editor()->dirtyObject()->dirty());
    click(QStringLiteral("invoice.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor()->dirtyObject()->dirty() && !editor()->busyObject()->isBusy(), Wait);
    QCOMPARE(m_window->text(QStringLiteral("invoice.error")), QString());

    const QJsonObject server = stored(invoice, {QStringLiteral("lineItems"), QStringLiteral("discount"),
                                                QStringLiteral("invoiceSumTotalIncl")});
    const QJsonArray lines = server.value(QStringLiteral("lineItems")).toArray();
    QCOMPARE(lines.size(), 2);
    const QJsonObject typed = lines.at(1).toObject();
    QCOMPARE(typed.value(QStringLiteral("name")).toString(), QStringLiteral("Beratung"));
    QCOMPARE(typed.value(QStringLiteral("quantity")).toDouble(), 1.5);
    QCOMPARE(typed.value(QStringLiteral("rate")).toDouble(), 80.0);
    const QJsonArray taxes = typed.value(QStringLiteral("taxes")).toArray();
    QCOMPARE(taxes.size(), 1);
    QCOMPARE(taxes.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("USt."));
    QCOMPARE(taxes.at(0).toObject().value(QStringLiteral("percent")).toDouble(), 19.0);
    QCOMPARE(server.value(QStringLiteral("discount")).toDouble(), 10.0);
    QCOMPARE(server.value(QStringLiteral("invoiceSumTotalIncl")).toDouble(), 218.52);
}

// The server fails the save: the page says why in German, the typed name stays and the editor
// stays unsaved; once the server stores again the same "Speichern" goes through.
void tst_InvoicePageWindow::refusedSaveShowsTheReasonAndKeepsTheValues()
{
    const QString business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Fehler GmbH"));
    const QString invoice = createInvoice(business);
    QVERIFY(!invoice.isEmpty());
    openInvoice(invoice);
    if (QTest::currentTestFailed())
        return;
    enter(QStringLiteral("invoice.name"), QStringLiteral("Abschlag März"));
    const auto failNext = [this](const QString& fragment, int count) {
        return ServerPeer::askOn(m_window->session(), Fixture::faultModule(), QStringLiteral("FailNext"),
                                 {{QStringLiteral("fragment"), fragment}, {QStringLiteral("count"), count}})
            .code;
    };
    QCOMPARE(failNext(QStringLiteral("field_name_data"), 20), 0);
    click(QStringLiteral("invoice.save"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("invoice.error")),
                              QStringLiteral("Der Server konnte die Änderung nicht ausführen."), Wait);
    QCOMPARE(m_window->text(QStringLiteral("invoice.name")), QStringLiteral("Abschlag März"));
    QVERIFY(m_window->item(QStringLiteral("invoice.unsaved"))->isVisible());

    QCOMPARE(failNext(QString(), 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.save"))->isEnabled(), Wait);
    click(QStringLiteral("invoice.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor()->dirtyObject()->dirty() && !editor()->busyObject()->isBusy(), Wait);
    QCOMPARE(m_window->text(QStringLiteral("invoice.error")), QString());
    QCOMPARE(stored(invoice, {QStringLiteral("name")}).value(QStringLiteral("name")).toString(),
             QStringLiteral("Abschlag März"));
}

// Without a customer "Gelegt" is refused with the German reason and nothing changes; "Bezahlt"
// asks the day of payment, today preselected, and the server stores the status at once.
void tst_InvoicePageWindow::timelineRefusesSendingAndStoresThePayDay()
{
    const QString business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Status GmbH"));
    const QString invoice = createInvoice(business);
    QVERIFY(!invoice.isEmpty());
    openInvoice(invoice);
    if (QTest::currentTestFailed())
        return;

    click(QStringLiteral("invoice.status.sent"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.status.message")),
             QStringLiteral("Der Rechnung fehlt noch ein zugewiesener Kunde."));
    QCOMPARE(stored(invoice, {QStringLiteral("status")}).value(QStringLiteral("status")).toString(),
             QStringLiteral("open"));

    click(QStringLiteral("invoice.status.final"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.payDate")));
    QCOMPARE(m_window->text(QStringLiteral("invoice.payDate.day.date")),
             QLocale().toString(QDate::currentDate(), QStringLiteral("d. MMMM yyyy")));
    m_window->click(QStringLiteral("invoice.payDate.accept"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("invoice.payDate")), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(stored(invoice, {QStringLiteral("status")}).value(QStringLiteral("status")).toString(),
                              QStringLiteral("paid"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.status.final"))->property("current").toBool(),
                             Wait);
    QCOMPARE(stored(invoice, {QStringLiteral("payDate")}).value(QStringLiteral("payDate")).toString(),
             serverDay(QDate::currentDate().year(), QDate::currentDate().month(), QDate::currentDate().day()));
}

// The customer found by typing, another business picked, a due date and then a later issue date
// whose question moves the due date along, and a template typed with the display words: all of
// it goes with "Speichern", the template in its stored form.
void tst_InvoicePageWindow::overviewPicksCustomerBusinessDatesAndTemplate()
{
    const QString first = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Erste Überblick GmbH"));
    const QString second = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Zweite Überblick GmbH"));
    const QString customer = createCustomer(QStringLiteral("Quirin Überblick"));
    const QString invoice = createInvoice(first);
    QVERIFY(!invoice.isEmpty() && !second.isEmpty() && !customer.isEmpty());
    openInvoice(invoice);
    if (QTest::currentTestFailed())
        return;

    enter(QStringLiteral("invoice.customer"), QStringLiteral("Quirin"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen(QStringLiteral("invoice.customer.matches"))
                                 && m_window->item(QStringLiteral("invoice.customer.match.0")),
                             Wait);
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.customer.matches")));
    m_window->click(QStringLiteral("invoice.customer.match.0"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->text(QStringLiteral("invoice.customer")), QStringLiteral("Quirin Überblick"),
                              Wait);

    click(QStringLiteral("invoice.business"));
    // The rows name their businesses once the shared records have loaded.
    QQuickItem* pick = nullptr;
    const auto findPick = [&] {
        for (int row = 0; !pick && m_window->item(QStringLiteral("invoice.business.%1").arg(row)); ++row) {
            QQuickItem* candidate = m_window->item(QStringLiteral("invoice.business.%1").arg(row));
            if (candidate->property("text").toString() == QStringLiteral("Zweite Überblick GmbH"))
                pick = candidate;
        }
        return pick != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findPick(), Wait);
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.business.popup")));
    m_window->click(pick->objectName());
    QTRY_COMPARE_WITH_TIMEOUT(editor()->businessItem()->guid(), second, Wait);

    enter(QStringLiteral("invoice.dueDate.date"), QStringLiteral("15.3.2027"));
    enter(QStringLiteral("invoice.issueDate.date"), QStringLiteral("1.3.2027"));
    QVERIFY(!m_window->isOpen(QStringLiteral("invoice.dueQuestion")));
    enter(QStringLiteral("invoice.issueDate.date"), QStringLiteral("10.3.2027"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.dueQuestion")));
    const auto longDate = [](int day) {
        return LocaleSemantics::instance()->localDate(QDateTime(QDate(2027, 3, day), QTime(0, 0)));
    };
    QCOMPARE(m_window->text(QStringLiteral("invoice.dueQuestion.text")),
             QStringLiteral("Soll das Zahlungsziel auch gleich von <b>%1</b> auf <b>%2</b> verschoben werden?")
                 .arg(longDate(15), longDate(24)));
    // The answer stands right of "Nicht verschieben", highlighted, as in every dialog.
    m_window->waitWhilePopupsMove();
    QQuickItem* keep = m_window->item(QStringLiteral("invoice.dueQuestion.reject"));
    QQuickItem* move = m_window->item(QStringLiteral("invoice.dueQuestion.accept"));
    QVERIFY(keep && move);
    QVERIFY(keep->mapToScene(QPointF(keep->width(), 0)).x() < move->mapToScene(QPointF()).x());
    QVERIFY(move->property("highlighted").toBool());
    m_window->click(QStringLiteral("invoice.dueQuestion.accept"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("invoice.dueQuestion")), Wait);

    m_window->reveal(QStringLiteral("invoice.numberTemplate"));
    m_window->item(QStringLiteral("invoice.numberTemplate"))->forceActiveFocus();
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.numberTemplate.menu")));
    QCOMPARE(m_window->text(QStringLiteral("invoice.numberTemplate.menu.0")), QStringLiteral("[[ Laufnummer ]]"));
    enter(QStringLiteral("invoice.numberTemplate"), QStringLiteral("RE-[[ Jahr ]]-[[ Laufnummer ]]"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen(QStringLiteral("invoice.numberTemplate.menu")), Wait);

    click(QStringLiteral("invoice.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor()->dirtyObject()->dirty() && !editor()->busyObject()->isBusy(), Wait);
    const QJsonObject server = stored(invoice, {QStringLiteral("customerGuid"), QStringLiteral("businessGuid"),
                                                QStringLiteral("issueDate"), QStringLiteral("dueDate"),
                                                QStringLiteral("invoiceNumberTemplate")});
    QCOMPARE(server.value(QStringLiteral("customerGuid")).toString(), customer);
    QCOMPARE(server.value(QStringLiteral("businessGuid")).toString(), second);
    QCOMPARE(server.value(QStringLiteral("issueDate")).toString(), serverDay(2027, 3, 10));
    QCOMPARE(server.value(QStringLiteral("dueDate")).toString(), serverDay(2027, 3, 24));
    QCOMPARE(server.value(QStringLiteral("invoiceNumberTemplate")).toString(), QStringLiteral("RE-[[ YYYY ]]-[[ ID ]]"));
}

// "Aktion auf markierte Zeilen" waits for a checked row; "Zeilen löschen" removes the checked
// lines only, and "Speichern" stores the rest.
void tst_InvoicePageWindow::checkedLinesAreRemovedTogether()
{
    const QString business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Markiert GmbH"));
    const QString invoice = createInvoice(business);
    QVERIFY(!invoice.isEmpty());
    openInvoice(invoice);
    if (QTest::currentTestFailed())
        return;
    click(QStringLiteral("invoice.lines.add"));
    click(QStringLiteral("invoice.lines.add"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.line.2.name")), Wait);
    enter(QStringLiteral("invoice.line.2.name"), QStringLiteral("Bleibt"));
    QVERIFY(!m_window->item(QStringLiteral("invoice.lines.bulk"))->isEnabled());

    click(QStringLiteral("invoice.line.0.check"));
    click(QStringLiteral("invoice.line.1.check"));
    click(QStringLiteral("invoice.lines.bulk"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("invoice.lines.bulk.menu")));
    m_window->click(QStringLiteral("invoice.lines.bulk.remove"));
    QTRY_COMPARE_WITH_TIMEOUT(editor()->lineItems().size(), 1, Wait);
    QCOMPARE(editor()->lineItems().constFirst()->name(), QStringLiteral("Bleibt"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item(QStringLiteral("invoice.lines.bulk"))->isEnabled(), Wait);

    click(QStringLiteral("invoice.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor()->dirtyObject()->dirty() && !editor()->busyObject()->isBusy(), Wait);
    const QJsonArray lines = stored(invoice, {QStringLiteral("lineItems")}).value(QStringLiteral("lineItems")).toArray();
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Bleibt"));
}

// An offer shows its validity and confirmation instead of the invoice dates; a new line's button
// goes from "Neue Aufgabe" to "Neues Projekt" to "Nichts anlegen", and the choice is stored.
void tst_InvoicePageWindow::offerLineCyclesWhatItCreates()
{
    const QString business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Angebot GmbH"));
    const QString offer = BusinessDocuments::createDocument(*m_admin, InvoiceClient::Offer, business,
                                                            QStringLiteral("open"), 100, QString(), 0);
    QVERIFY(!offer.isEmpty());
    openInvoice(offer, true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_window->item(QStringLiteral("invoice.offerValidity"))->isVisible());
    QVERIFY(!m_window->item(QStringLiteral("invoice.dueDate"))->isVisible());
    QCOMPARE(m_window->text(QStringLiteral("invoice.files.title")), QStringLiteral("Aus dem Angebot erstellte PDF Dateien"));

    click(QStringLiteral("invoice.lines.add"));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item(QStringLiteral("invoice.line.1.spawnAs")), Wait);
    QCOMPARE(m_window->text(QStringLiteral("invoice.line.1.spawnAs")), QStringLiteral("Neue Aufgabe"));
    click(QStringLiteral("invoice.line.1.spawnAs"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.line.1.spawnAs")), QStringLiteral("Neues Projekt"));
    click(QStringLiteral("invoice.line.1.spawnAs"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.line.1.spawnAs")), QStringLiteral("Nichts anlegen"));
    click(QStringLiteral("invoice.line.1.spawnAs"));
    click(QStringLiteral("invoice.line.1.spawnAs"));
    QCOMPARE(m_window->text(QStringLiteral("invoice.line.1.spawnAs")), QStringLiteral("Neues Projekt"));

    click(QStringLiteral("invoice.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor()->dirtyObject()->dirty() && !editor()->busyObject()->isBusy(), Wait);
    const QJsonArray lines = stored(offer, {QStringLiteral("lineItems")}, InvoiceClient::Offer)
                                 .value(QStringLiteral("lineItems")).toArray();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(1).toObject().value(QStringLiteral("spawnAsType")).toString(), QStringLiteral("project"));
}

QTEST_MAIN(tst_InvoicePageWindow)
#include "tst_invoicepagewindow.moc"
