// The area "Kunden und Unternehmen" as a user meets it in the window, against a real server on
// 127.0.0.1: the administrator creates a business in the dialog, types its address, picks
// "Österreich" in the country finder (its filter focused and empty at each opening, the countries
// by their German names), gives it a colour that tints the window, and saves; a logo
// picked through the picker seam shows scaled and is stored whole; a running number below the
// last one given out reads back with "Nummer zu niedrig"; the statistics show the sums of the
// business's invoices and follow a second session's new invoice; the logout prompt lists a
// changed business and saves it; a tax and an invoice number template added on the tab
// "Vorlagen" are stored with "Speichern" (a new template's text selected for typing over);
// "Speichern" stays in reach of the scrolled form at the default size; lists made before the
// login show the businesses once logged in. Nils Ohne (login only) sees no creation and no
// statistics.
// Logos are drawn, so the test runs on a virtual display.

#include "business/businessclient.h"
#include "business/businesslistitem.h"
#include "business/invoiceclient.h"
#include "business/openbusiness.h"
#include "business/openbusinessesbackend.h"
#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "foundation/palette.h"
#include "session/dirtyobject.h"
#include "locale/localesemantics.h"
#include "support/businessaccount.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/picturefixture.h"
#include "support/serverpeer.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "support/windowfixture.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace CacheSessions;
using AppServer::InvoiceClient;

class tst_BusinessWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void createdBusinessStoresAddressCountryAndColour();
    void pickedLogoShowsScaledAndIsStoredWhole();
    void runningNumberBelowTheLastOneIsTooLow();
    void taxesAndNumberTemplatesAreSavedWithTheBusiness();
    void statisticsSumTheInvoices();
    void logoutPromptSavesAChangedBusiness();
    void otherUsersChangeShowsTheNoticeAndReloads();
    void refusedSaveKeepsTheTypedValues();
    void userWithoutInvoiceRightSeesNoCreationNorStatistics();
    void listsMadeBeforeTheLoginShowTheBusinesses();
    void saveStaysInReachOfTheScrolledForm();

private:
    // The window logged in as user, showing the business tab.
    void openBusinesses(WindowFixture& window, const QString& user);
    // Creates a business through the dialog and waits until its editor shows it; its guid.
    QString createInWindow(WindowFixture& window, const QString& name);
    // Opens the business of that name from the list and waits until its editor is idle.
    void openInWindow(WindowFixture& window, const QString& name);
    static QString rowNamed(WindowFixture& window, const QString& name);
    static OpenBusiness* shownEditor(const WindowFixture& window);
    // Scrolls the editor, as a user does, until the control of that name is in view.
    static void reveal(WindowFixture& window, const QString& name);
    static void click(WindowFixture& window, const QString& name);
    static void type(WindowFixture& window, const QString& name, const QString& text);
    // Drags a local file over the item of that name and drops it there, as from a file manager.
    static void dropFile(WindowFixture& window, const QString& name, const QString& path);
    // The business as the server holds it, read through another session's editor.
    BusinessListItem* stored(OpenBusiness& reader, const QString& guid);
    QString createBusiness(const QString& name) { return BusinessDocuments::createBusiness(*m_admin, name); }
    QString createInvoice(const QString& business, const QString& status, double rate, const QString& taxName,
                          double percent, double discount = 0)
    {
        return BusinessDocuments::createDocument(*m_admin, InvoiceClient::Invoice, business, status, rate, taxName,
                                                 percent, discount);
    }
    static QString money(double value) { return LocaleSemantics::instance()->currencyString(value); }

    Fixture m_fixture;
    QTemporaryDir m_folders;
    QTemporaryDir m_work;
    std::unique_ptr<Desktop> m_admin;
};

void tst_BusinessWindow::initTestCase()
{
    QVERIFY(m_folders.isValid() && m_work.isValid());
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start(&BusinessAccount::addUsers));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
}

void tst_BusinessWindow::cleanupTestCase()
{
    m_admin.reset();
    m_fixture.stop();
}

void tst_BusinessWindow::openBusinesses(WindowFixture& window, const QString& user)
{
    QVERIFY(window.open());
    window.window()->resize(1400, 1000);
    const QString password = user == QLatin1String("admin") ? TestServer::adminPassword() : TaskAccount::password();
    QVERIFY(window.logInNetwork(m_fixture.server->port(), m_fixture.server->certificate().certificate(), user,
                                password));
    window.click(QStringLiteral("nav.customers"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.page")), Wait);
    window.click(QStringLiteral("business.tab.businesses"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("businessesView"))->isVisible(), Wait);
}

OpenBusiness* tst_BusinessWindow::shownEditor(const WindowFixture& window)
{
    QObject* editor = window.object(QStringLiteral("business.editor"));
    return editor ? editor->property("editor").value<OpenBusiness*>() : nullptr;
}

void tst_BusinessWindow::reveal(WindowFixture& window, const QString& name)
{
    window.reveal(name);
}

void tst_BusinessWindow::click(WindowFixture& window, const QString& name)
{
    reveal(window, name);
    window.click(name);
}

void tst_BusinessWindow::type(WindowFixture& window, const QString& name, const QString& text)
{
    reveal(window, name);
    window.type(name, text);
}

void tst_BusinessWindow::dropFile(WindowFixture& window, const QString& name, const QString& path)
{
    reveal(window, name);
    QQuickItem* target = window.item(name);
    QVERIFY(target);
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.window(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.window(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.window(), &drop);
}

QString tst_BusinessWindow::createInWindow(WindowFixture& window, const QString& name)
{
    window.click(QStringLiteral("business.new"));
    if (!window.waitUntilOpened(QStringLiteral("business.newDialog")))
        return QString();
    // A blank name stays in the dialog.
    window.click(QStringLiteral("business.newDialog.create"));
    if (window.text(QStringLiteral("business.newDialog.name.message")) != QStringLiteral("Bitte einen Namen eingeben.")
        || !window.isOpen(QStringLiteral("business.newDialog")))
        return QString();
    window.type(QStringLiteral("business.newDialog.name"), name);
    QTest::keyClick(window.window(), Qt::Key_Return);
    if (!QTest::qWaitFor([&] {
            const OpenBusiness* editor = shownEditor(window);
            return editor && editor->businessItem()->name() == name && !editor->busyObject()->isBusy()
                   && !window.isOpen(QStringLiteral("business.newDialog"));
        }, Wait))
        return QString();
    // The list learns of the new business by a push and shows its row once its record is read.
    if (!QTest::qWaitFor([&] { return !rowNamed(window, name).isEmpty(); }, Wait))
        return QString();
    return shownEditor(window)->guid();
}

// The list's row that shows the name, empty while there is none.
QString tst_BusinessWindow::rowNamed(WindowFixture& window, const QString& name)
{
    for (int i = 0; window.item(QStringLiteral("business.row.%1").arg(i)); ++i) {
        if (window.text(QStringLiteral("business.row.%1").arg(i)) == name)
            return QStringLiteral("business.row.%1").arg(i);
    }
    return QString();
}

void tst_BusinessWindow::openInWindow(WindowFixture& window, const QString& name)
{
    QString row;
    QTRY_VERIFY_WITH_TIMEOUT(!(row = rowNamed(window, name)).isEmpty(), Wait);
    window.click(row);
    QTRY_VERIFY_WITH_TIMEOUT(shownEditor(window) && shownEditor(window)->businessItem()->name() == name
                                 && !shownEditor(window)->busyObject()->isBusy(),
                             Wait);
}

BusinessListItem* tst_BusinessWindow::stored(OpenBusiness& reader, const QString& guid)
{
    reader.setSession(&m_admin->session);
    QSignalSpy loaded(&reader, &OpenBusiness::loaded);
    reader.load(guid);
    return loaded.wait(Wait) ? reader.businessItem() : nullptr;
}

// The dialog creates the business; its address, the country picked by its German name and a
// colour go with "Speichern", and the colour of the only business tints the window.
void tst_BusinessWindow::createdBusinessStoresAddressCountryAndColour()
{
    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    const QString guid = createInWindow(window, QStringLiteral("Alpen GmbH"));
    QVERIFY(!guid.isEmpty());
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));

    type(window, QStringLiteral("business.street"), QStringLiteral("Hauptplatz 1"));
    type(window, QStringLiteral("business.zipcode"), QStringLiteral("6020"));
    type(window, QStringLiteral("business.city"), QStringLiteral("Innsbruck"));
    // The filter has the focus at once: the user types the name without a click, and the
    // countries come by their German names.
    for (int opening = 1; opening <= 2; ++opening) {
        click(window, QStringLiteral("business.country"));
        QVERIFY(window.waitUntilOpened(QStringLiteral("business.countryMenu")));
        QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("countryFinder.field"))->hasActiveFocus(), Wait);
        QCOMPARE(window.text(QStringLiteral("countryFinder.field")), QString());
        window.typeKeys(QStringLiteral("reich"));
        QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("countryFinder.countryList.AT")), Wait);
        window.settle();
        QVERIFY(window.item(QStringLiteral("countryFinder.countryList.FR"))->y()
                < window.item(QStringLiteral("countryFinder.countryList.AT"))->y());
        if (opening == 1) {
            // Left without a choice, the next opening starts empty again.
            QTest::keyClick(window.window(), Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("business.countryMenu")), Wait);
        }
    }
    window.click(QStringLiteral("countryFinder.countryList.AT"));
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("business.countryName")), QStringLiteral("Österreich"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("business.countryMenu")), Wait);
    click(window, QStringLiteral("business.color.blue"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.unsaved"))->isVisible(), Wait);
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));

    click(window, QStringLiteral("business.save"));
    OpenBusiness* editor = shownEditor(window);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    QCOMPARE(window.text(QStringLiteral("business.error")), QString());

    OpenBusiness reader;
    const BusinessListItem* business = stored(reader, guid);
    QVERIFY(business);
    QCOMPARE(business->countryCode(), QStringLiteral("AT"));
    QCOMPARE(business->street(), QStringLiteral("Hauptplatz 1"));
    QCOMPARE(business->zipcode(), QStringLiteral("6020"));
    QCOMPARE(business->city(), QStringLiteral("Innsbruck"));
    QVERIFY(business->color().alpha() == 255);
    QTRY_COMPARE_WITH_TIMEOUT(Palette::instance()->brandingTint(), business->color(), Wait);
}

// The picker seam hands over a 1200 × 600 picture: the page shows it at 400 × 200 and the server
// stores all of it. A smaller picture dropped on the logo shows as it is; "Logo entfernen" and
// "Speichern" take the stored logo away.
void tst_BusinessWindow::pickedLogoShowsScaledAndIsStoredWhole()
{
    if (const char* missing = PictureFixture::missingTools())
        QSKIP(missing);
    const QString path = m_work.filePath(QStringLiteral("logo.png"));
    QImage picture(1200, 600, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(path, "PNG"));

    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    const QString guid = createInWindow(window, QStringLiteral("Logo KG"));
    QVERIFY(!guid.isEmpty());
    QObject* field = window.object(QStringLiteral("business.logoField"));
    QVERIFY(field);
    QQmlExpression seam(qmlContext(field), field,
                        QStringLiteral("pickFile = function (accept) { accept(\"%1\") }")
                            .arg(QUrl::fromLocalFile(path).toString()));
    seam.evaluate();
    QVERIFY(!seam.hasError());
    click(window, QStringLiteral("business.logo.pick"));

    OpenBusiness* editor = shownEditor(window);
    QTRY_VERIFY_WITH_TIMEOUT(editor->businessItem()->hasLogo(), Wait);
    QCOMPARE(editor->businessItem()->logo().sharedPtr()->size(), QSize(400, 200));
    QVERIFY(window.item(QStringLiteral("business.logo"))->isVisible());
    QVERIFY(window.item(QStringLiteral("business.logo.remove"))->isEnabled());

    click(window, QStringLiteral("business.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(
        PictureFixture::identify(m_fixture.database(), m_fixture.pictureFile(guid, PictureFixture::Full)),
        QStringLiteral("PNG 1200x600"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(editor->businessItem()->hasLogo(), Wait);

    const QString smaller = m_work.filePath(QStringLiteral("klein.png"));
    QImage small(300, 350, QImage::Format_ARGB32);
    small.fill(Qt::darkRed);
    QVERIFY(small.save(smaller, "PNG"));
    dropFile(window, QStringLiteral("business.logo.drop"), smaller);
    QTRY_VERIFY_WITH_TIMEOUT(editor->dirtyObject()->dirty(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(editor->businessItem()->logo().sharedPtr()->size(), QSize(300, 350), Wait);

    click(window, QStringLiteral("business.logo.remove"));
    QVERIFY(!editor->businessItem()->hasLogo());
    click(window, QStringLiteral("business.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.pictureFile(guid, PictureFixture::Full).isEmpty(), Wait);
}

// The server keeps the highest number given out: 100 against 120 shows 120 and the notice.
void tst_BusinessWindow::runningNumberBelowTheLastOneIsTooLow()
{
    const QString business = createBusiness(QStringLiteral("Nummern AG"));
    QVERIFY(!business.isEmpty());
    const QString invoice = createInvoice(business, QStringLiteral("open"), 10, QString(), 0);
    QVERIFY(!invoice.isEmpty());
    QVERIFY(SqlRows::run(m_fixture.database(),
                         QStringLiteral("INSERT OR REPLACE INTO field_invoice_id_data (entity_id, field_value)"
                                        " SELECT entity_id, 120 FROM entity_data WHERE guid = ?"),
                         {invoice}));

    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    openInWindow(window, QStringLiteral("Nummern AG"));
    QQuickItem* number = window.item(QStringLiteral("business.invoiceId"));
    QVERIFY(number && number->isVisible());
    number->setProperty("value", 100);
    click(window, QStringLiteral("business.invoiceId.apply"));

    QVERIFY(window.waitUntilOpened(QStringLiteral("business.invoiceIdTooLow"), Wait));
    QCOMPARE(window.object(QStringLiteral("business.invoiceIdTooLow"))->property("title").toString(),
             QStringLiteral("Nummer zu niedrig"));
    QCOMPARE(window.text(QStringLiteral("business.invoiceIdTooLow.text")),
             QStringLiteral("Die neue Laufnummer muss größer als die letzte Laufnummer die einem Angebot oder "
                            "einer Rechnung zugewiesen wurde. (120)"));
    QCOMPARE(number->property("value").toInt(), 120);
    QVERIFY(!shownEditor(window)->dirtyObject()->dirty());
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));
    window.click(QStringLiteral("business.invoiceIdTooLow.ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("business.invoiceIdTooLow")), Wait);
}


// "Neue Steuer" and "Neue Nummernvorlage" each add a row with the focus in it; what is typed there
// reaches the business, and "Speichern" stores the tax and the template in its canonical form.
void tst_BusinessWindow::taxesAndNumberTemplatesAreSavedWithTheBusiness()
{
    const QString business = createBusiness(QStringLiteral("Vorlagen KG"));
    QVERIFY(!business.isEmpty());
    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    openInWindow(window, QStringLiteral("Vorlagen KG"));
    window.click(QStringLiteral("business.tab.templates"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.templates"))->isVisible(), Wait);

    click(window, QStringLiteral("business.taxes.new"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.taxes.0.percent")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.taxes.0.percent"))->hasActiveFocus(), Wait);
    type(window, QStringLiteral("business.taxes.0.percent"), QStringLiteral("19"));
    QTest::keyClick(window.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("business.taxes.0.percent")), QStringLiteral("19,00"), Wait);
    type(window, QStringLiteral("business.taxes.0.name"), QStringLiteral("USt."));
    QTest::keyClick(window.window(), Qt::Key_Return);

    click(window, QStringLiteral("business.numberTemplates.new"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.numberTemplates.0.field")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.numberTemplates.0.field"))->hasActiveFocus(), Wait);
    QCOMPARE(window.text(QStringLiteral("business.numberTemplates.0.field")), QStringLiteral("[[ Laufnummer ]]"));
    // Filled in and selected, as a new tax's rate: what the user types replaces it.
    QCOMPARE(window.item(QStringLiteral("business.numberTemplates.0.field"))->property("selectedText").toString(),
             QStringLiteral("[[ Laufnummer ]]"));
    window.typeKeys(QStringLiteral("RE-[[laufnummer.4]]-[[ Jahr ]]"));
    QTest::keyClick(window.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("business.numberTemplates.0.field")),
                              QStringLiteral("RE-[[ Laufnummer.4 ]]-[[ Jahr ]]"), Wait);
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));

    OpenBusiness* editor = shownEditor(window);
    QTRY_VERIFY_WITH_TIMEOUT(editor->dirtyObject()->dirty(), Wait);
    click(window, QStringLiteral("business.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    QCOMPARE(window.text(QStringLiteral("business.error")), QString());

    OpenBusiness reader;
    const BusinessListItem* stored = this->stored(reader, business);
    QVERIFY(stored);
    QCOMPARE(stored->taxes(), QJsonArray({QJsonObject{{"name", "USt."}, {"percent", 19}, {"active", true}}}));
    QCOMPARE(stored->numberTemplates(), QJsonArray({QJsonObject{{"string", "RE-[[ ID.4 ]]-[[ YYYY ]]"}}}));
}
// Taxes of one name add up (19 + 38), another name stays apart (7), a discount of 10 % on 200
// counts 20; an invoice that another session adds shows without a reload. The business's
// invoices show as cards with their gross sums.
void tst_BusinessWindow::statisticsSumTheInvoices()
{
    const QString business = createBusiness(QStringLiteral("Zahlen OHG"));
    QVERIFY(!business.isEmpty());
    QVERIFY(!createInvoice(business, "paid", 100, "MwSt", 19).isEmpty());
    QVERIFY(!createInvoice(business, "paid", 200, "MwSt", 19).isEmpty());
    QVERIFY(!createInvoice(business, "overdue", 100, "ermäßigt", 7).isEmpty());
    QVERIFY(!createInvoice(business, "uncollectable", 200, QString(), 0, 10).isEmpty());

    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    window.click(QStringLiteral("business.tab.statistics"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("businessStats")), Wait);
    QQuickItem* picker = window.item(QStringLiteral("businessStats.business"));
    QVERIFY(picker);
    int index = -1;
    QTRY_VERIFY_WITH_TIMEOUT(
        (QMetaObject::invokeMethod(picker, "find", Q_RETURN_ARG(int, index), Q_ARG(QString, QStringLiteral("Zahlen OHG"))),
         index >= 0),
        Wait);
    picker->setProperty("currentIndex", index);

    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("businessStats.sumExcl")), money(600), Wait);
    QCOMPARE(window.text(QStringLiteral("businessStats.sumDiscount")), money(20));
    QCOMPARE(window.text(QStringLiteral("businessStats.tax.0")), money(57));
    QCOMPARE(window.text(QStringLiteral("businessStats.tax.1")), money(7));
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("businessStats.invoices.overdue.gross")), money(107), Wait);
    QCOMPARE(window.text(QStringLiteral("businessStats.invoices.overdue.net")), money(100));
    // The business's invoices as cards, each with its gross sum.
    QTRY_COMPARE_WITH_TIMEOUT(window.item(QStringLiteral("businessStats.invoices"))->property("count").toInt(), 4, Wait);
    window.settle();
    QStringList cardSums;
    for (int i = 0; i < 4; ++i)
        cardSums << window.text(QStringLiteral("businessStats.invoice.%1.sum").arg(i));
    cardSums.sort();
    QStringList expectedSums{money(119), money(238), money(107), money(180)};
    expectedSums.sort();
    QCOMPARE(cardSums, expectedSums);
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));

    QVERIFY(!createInvoice(business, "paid", 50, "MwSt", 19).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("businessStats.sumExcl")), money(650), Wait);
    QCOMPARE(window.text(QStringLiteral("businessStats.tax.0")), money(66.5));

    // Counted by the day of payment: these invoices carry none, so the year holds nothing.
    window.item(QStringLiteral("businessStats.mode"))->setProperty("currentIndex", 1);
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("businessStats.sumExcl")), money(0), Wait);
    QVERIFY(!window.item(QStringLiteral("businessStats.tax.0")));
}

// A changed business waits in the list of unsaved editors; the logout prompt names it, and
// "Speichern" stores it before the session ends.
void tst_BusinessWindow::logoutPromptSavesAChangedBusiness()
{
    const QString business = createBusiness(QStringLiteral("Abmelde GmbH"));
    QVERIFY(!business.isEmpty());
    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    openInWindow(window, QStringLiteral("Abmelde GmbH"));
    type(window, QStringLiteral("business.city"), QStringLiteral("Graz"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.modified.0")), Wait);
    QCOMPARE(window.text(QStringLiteral("business.modified.0")), QStringLiteral("Abmelde GmbH"));

    window.click(QStringLiteral("shell.logout"));
    QVERIFY(window.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(window.text(QStringLiteral("unsaved.title0")), QStringLiteral("Abmelde GmbH"));
    window.click(QStringLiteral("unsaved.save"));
    QVERIFY(window.waitForState(OrvoSession::NotConnected, Wait));

    OpenBusiness reader;
    const BusinessListItem* stored = this->stored(reader, business);
    QVERIFY(stored);
    QCOMPARE(stored->city(), QStringLiteral("Graz"));
}

// Karl Buch renames the open business: the editor keeps what the user typed and names him;
// "Neu laden" shows his name and drops the typed change.
void tst_BusinessWindow::otherUsersChangeShowsTheNoticeAndReloads()
{
    const QString business = createBusiness(QStringLiteral("Vorher AG"));
    QVERIFY(!business.isEmpty());
    std::unique_ptr<Desktop> keeper = m_fixture.login(QStringLiteral("keeper"));
    QVERIFY(keeper);
    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    openInWindow(window, QStringLiteral("Vorher AG"));
    QVERIFY(serverCaughtUp(window.session(), Wait));
    type(window, QStringLiteral("business.city"), QStringLiteral("Linz"));

    bool renamed = false;
    QObject context;
    QVERIFY(keeper->request<AppServer::BusinessClient>(
        [&](AppServer::BusinessClient* module) {
            connect(module, &AppServer::BusinessClient::sigBusinessSetProperties, &context, [&renamed] { renamed = true; });
            module->setBusinessProperties(business, {AppServer::EventData(QStringLiteral("name"), QStringLiteral("Karls AG"))});
        },
        [&renamed] { return renamed; }));
    QTRY_VERIFY_WITH_TIMEOUT(window.isOpen(QStringLiteral("business.otherModify")), Wait);
    QCOMPARE(window.text(QStringLiteral("business.name")), QStringLiteral("Vorher AG"));
    QCOMPARE(window.text(QStringLiteral("business.city")), QStringLiteral("Linz"));

    click(window, QStringLiteral("business.reload"));
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("business.name")), QStringLiteral("Karls AG"), Wait);
    QCOMPARE(window.text(QStringLiteral("business.city")), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isOpen(QStringLiteral("business.otherModify")), Wait);
    QVERIFY(!shownEditor(window)->dirtyObject()->dirty());
}

// A save the server cannot carry out shows why at the page and keeps the typed city unsaved; the
// next save stores it.
void tst_BusinessWindow::refusedSaveKeepsTheTypedValues()
{
    const QString business = createBusiness(QStringLiteral("Fehler GmbH"));
    QVERIFY(!business.isEmpty());
    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    openInWindow(window, QStringLiteral("Fehler GmbH"));
    type(window, QStringLiteral("business.city"), QStringLiteral("Salzburg"));
    const auto failNext = [&window](const QString& fragment, int count) {
        return ServerPeer::askOn(window.session(), Fixture::faultModule(), QStringLiteral("FailNext"),
                                 {{QStringLiteral("fragment"), fragment}, {QStringLiteral("count"), count}})
            .code;
    };
    QCOMPARE(failNext(QStringLiteral("field_city_data"), 20), 0);
    click(window, QStringLiteral("business.save"));
    QTRY_COMPARE_WITH_TIMEOUT(window.text(QStringLiteral("business.error")),
                              QStringLiteral("Der Server konnte die Änderung nicht ausführen."), Wait);
    QVERIFY(window.item(QStringLiteral("business.unsaved"))->isVisible());
    QCOMPARE(window.text(QStringLiteral("business.city")), QStringLiteral("Salzburg"));
    QVERIFY(shownEditor(window)->dirtyObject()->dirty());

    QCOMPARE(failNext(QString(), 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.save"))->isEnabled(), Wait);
    click(window, QStringLiteral("business.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!shownEditor(window)->dirtyObject()->dirty(), Wait);
    QCOMPARE(window.text(QStringLiteral("business.error")), QString());
    OpenBusiness reader;
    const BusinessListItem* stored = this->stored(reader, business);
    QVERIFY(stored);
    QCOMPARE(stored->city(), QStringLiteral("Salzburg"));
}

// Login only: the businesses show, but neither "Neues Unternehmen" nor the statistics tab.
void tst_BusinessWindow::userWithoutInvoiceRightSeesNoCreationNorStatistics()
{
    QVERIFY(!createBusiness(QStringLiteral("Sicht GmbH")).isEmpty());
    WindowFixture window;
    openBusinesses(window, QStringLiteral("none"));
    openInWindow(window, QStringLiteral("Sicht GmbH"));
    QVERIFY(!window.item(QStringLiteral("business.new"))->isVisible());
    QVERIFY(!window.item(QStringLiteral("business.tab.statistics"))->isVisible());
    QVERIFY(!window.item(QStringLiteral("business.save"))->isEnabled());
    QVERIFY(!window.item(QStringLiteral("businessStats")));
    QVERIFY2(window.accessibilityFaults().isEmpty(), qPrintable(window.accessibilityFaults().join('\n')));
}

// Views that exist before the login (the window's tint, a page kept while the session logs in)
// ask for the businesses while there is no connection yet: once logged in the invoice's business
// picker and the statistics' choice list every business the server holds, and again after the
// next login.
void tst_BusinessWindow::listsMadeBeforeTheLoginShowTheBusinesses()
{
    QVERIFY(!createBusiness(QStringLiteral("Vorher GmbH")).isEmpty());
    const QStringList stored =
        SqlRows::shell(m_fixture.server->server()->config()->m_dbLocation,
                       QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE entity_type = 18 AND deleted = 0;"));
    QCOMPARE(stored.size(), 1);
    const int count = stored.first().toInt();
    QVERIFY(count > 0);

    WindowFixture window;
    QVERIFY(window.openWindow(R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "business"
import "invoicing"
ApplicationWindow {
    width: 1152
    height: 720
    visible: true
    OpenInvoice {
        id: editor
        session: orvoSession
    }
    ColumnLayout {
        anchors.fill: parent
        InvoiceBusinessPicker { invoice: editor }
        BusinessStatsView {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
)"));
    for (int login = 1; login <= 2; ++login) {
        QSignalSpy announced(&window.session(), &OrvoSession::sigLoggedIn);
        window.startStoredLogin(m_fixture.server->port(), m_fixture.server->certificate().certificate(),
                                QStringLiteral("admin"), TestServer::adminPassword());
        QVERIFY(announced.wait(Wait));
        for (const char* list : {"invoice.business", "businessStats.business"})
            QTRY_COMPARE_WITH_TIMEOUT(window.item(QLatin1String(list))->property("count").toInt(), count, Wait);
        window.session().setState(OrvoSession::Logout);
        QVERIFY(window.waitForState(OrvoSession::NotConnected));
    }
}

// At the window's default size the form scrolls under a bar that keeps "Speichern": scrolled down
// to the register number, the user types it, the form stays where it was when "Ungespeicherte
// Änderungen" appears, and "Speichern" is clicked where it stands.
void tst_BusinessWindow::saveStaysInReachOfTheScrolledForm()
{
    const QString guid = createBusiness(QStringLiteral("Unten AG"));
    QVERIFY(!guid.isEmpty());
    WindowFixture window;
    openBusinesses(window, QStringLiteral("admin"));
    window.window()->resize(1152, 720);
    openInWindow(window, QStringLiteral("Unten AG"));

    reveal(window, QStringLiteral("business.regNumber"));
    QQuickItem* field = window.item(QStringLiteral("business.regNumber"));
    const qreal before = field->mapToScene(QPointF(0, 0)).y();
    window.type(QStringLiteral("business.regNumber"), QStringLiteral("HRB 4711"));
    QTRY_VERIFY_WITH_TIMEOUT(window.item(QStringLiteral("business.unsaved"))->isVisible(), Wait);
    window.settle();
    QCOMPARE(field->mapToScene(QPointF(0, 0)).y(), before);

    QQuickItem* save = window.item(QStringLiteral("business.save"));
    const QRectF shown = save->mapRectToScene(QRectF(0, 0, save->width(), save->height()));
    QVERIFY2(shown.top() >= 0 && shown.bottom() <= window.window()->height(),
             qPrintable(QStringLiteral("Speichern at %1..%2").arg(shown.top()).arg(shown.bottom())));
    window.click(QStringLiteral("business.save"));
    OpenBusiness* editor = shownEditor(window);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    OpenBusiness reader;
    const BusinessListItem* business = stored(reader, guid);
    QVERIFY(business);
    QCOMPARE(business->regNumber(), QStringLiteral("HRB 4711"));
}

QTEST_MAIN(tst_BusinessWindow)
#include "tst_businesswindow.moc"
