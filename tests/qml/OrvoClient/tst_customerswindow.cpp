// The customers tab of "Kunden und Unternehmen" as a user meets it in the window, against the real
// server on 127.0.0.1: Karl Buch (write_invoice and write_user) creates a customer, types its rate
// in German and its billing interval in minutes, picks a photo and leaves a change for the logout
// prompt to save; the finder narrows after typing and pages 250 customers without showing one
// twice; the country list opens on a ground of its own at the default size; Clara Kasse
// (write_invoice only) may create but not change a customer, Nils Ohne (login
// only) neither. The photo is drawn, so the test runs on a virtual display.

#include "business/customerlistbackend.h"
#include "business/customerlistitem.h"
#include "business/opencustomer.h"
#include "session/dirtyobject.h"
#include "support/businessaccount.h"
#include "support/picturefixture.h"
#include "support/privateuserfolders.h"
#include "support/windowfixture.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSet>
#include <QTemporaryDir>

namespace {

// Upper limit for the retrying checks below. They go on as soon as their condition holds, so a
// larger value slows only a failing run.
constexpr int Wait = TaskServerFixture::Wait;
// Beside the customers the account starts with.
constexpr int ManyCustomers = 250;

} // namespace

// One server, started in initTestCase(), serves the whole run, while each test builds its own
// WindowFixture and logs in anew. Customers are never removed, so what one test creates is there
// for the next: counts are compared with a number read from the server first, and a customer
// opened through openCustomer() needs a name that narrows the finder to a single row. Changes are
// checked twice where it matters, once in the window and once with stored(), which asks the server
// through the administrator.
class tst_CustomersWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void newCustomerStoresRateAndInterval();
    void typingNarrowsTheFinder();
    void scrollingPagesWithoutDuplicates();
    void pickedPhotoIsStored();
    void logoutPromptSavesTheChangedCustomer();
    void otherUsersChangeShowsTheNotice();
    void countryListStandsOnItsOwnGround();
    void rightsDecideWhatShows_data();
    void rightsDecideWhatShows();

private:
    // Logs the user in and shows the customers tab.
    void showCustomers(WindowFixture& fixture, const QString& user);
    // Narrows the finder to name and opens the customer's page.
    void openCustomer(WindowFixture& fixture, const QString& name);
    // A customer of that name, created by the administrator; its guid.
    QString createCustomer(const QString& name, const QString& firm = QString());
    // The stored values of the customer, as the server reads them.
    QVariantMap stored(const QString& guid, const QStringList& properties);
    // Null while no customer page exists. Tests call it after openCustomer() or after they have
    // seen the customer's title, when the page is there.
    static OpenCustomer* shownEditor(const WindowFixture& fixture);
    // Drags the file from outside onto the middle of the item and drops it there.
    static void dropFile(WindowFixture& fixture, const QString& objectName, const QString& path);
    // Null until the customers view exists, so showCustomers() has to come first.
    static CustomerListBackend* finderList(const WindowFixture& fixture);

    // Declared ahead of the server fixture, so it is destroyed after it: the folders and test
    // pictures in it outlast everything that may still use them.
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    // The guid of "Bestand AG". Its firm, "Bestand Holding", lets the finder test tell a match by
    // firm from a match by name, and the rights test reads it back on the page.
    QString m_existing;
};

void tst_CustomersWindow::initTestCase()
{
    // A null result means that nothing is missing; otherwise the text is the reason shown. A skip
    // here skips all the tests of the class, not only this function.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    // Set before the server or a window starts, so that folders looked up later already point into
    // the temporary directory.
    usePrivateUserFolders(m_dir.path());
    // The setup is filled completely before start(). The administrator's session is asked for here
    // because createCustomer() and stored() send their requests as "admin".
    BusinessAccount::serve(m_fixture.setup);
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start(&BusinessAccount::addUsers));
    m_existing = createCustomer(QStringLiteral("Bestand AG"), QStringLiteral("Bestand Holding"));
    QVERIFY(!m_existing.isEmpty());
}

void tst_CustomersWindow::cleanupTestCase()
{
    m_fixture.stop();
}

// Goes straight to the server and not through the window, so a test can prepare data without
// depending on the dialog it may be testing. An empty string means that the server did not answer
// with code 0, which is why callers check the guid before they go on.
QString tst_CustomersWindow::createCustomer(const QString& name, const QString& firm)
{
    const RawAnswer answer = BusinessAccount::ask(
        m_fixture, QStringLiteral("admin"), BusinessAccount::customerModule(), QStringLiteral("CustomerCreate"),
        {{"properties", QVariantMap{{"name", name}, {"firm", firm}}}});
    return answer.code == 0 ? answer.data.value(QStringLiteral("guid")).toString() : QString();
}

// Gives an empty map when the request fails or the guid is unknown: value(0) on an empty list
// yields an invalid QVariant, and that converts to an empty map. A property read from it would be
// 0 or an empty string, so the tests compare with values that are neither, such as 85.5 or "Graz".
QVariantMap tst_CustomersWindow::stored(const QString& guid, const QStringList& properties)
{
    const RawAnswer answer = BusinessAccount::ask(m_fixture, QStringLiteral("admin"),
                                                  BusinessAccount::customerModule(),
                                                  QStringLiteral("CustomerGetProperties"),
                                                  {{"guids", QStringList{guid}}, {"properties", properties}});
    return answer.data.value(QStringLiteral("objects")).toList().value(0).toMap();
}

OpenCustomer* tst_CustomersWindow::shownEditor(const WindowFixture& fixture)
{
    QObject* page = fixture.object(QStringLiteral("customer.page"));
    // value<OpenCustomer*>() also gives null when the property is missing or holds another type,
    // so a null result does not prove that the page is absent.
    return page ? page->property("editor").value<OpenCustomer*>() : nullptr;
}

// Plays a drag as the window system would deliver it: enter, move, then drop, all at the same
// point. The drop alone would not do, since Qt Quick picks the item under the cursor on enter and
// move and hands the drop to that item.
void tst_CustomersWindow::dropFile(WindowFixture& fixture, const QString& objectName, const QString& path)
{
    // Lets the layout come to rest first; an item that still moves would be measured at a place it
    // is about to leave.
    fixture.settle();
    QQuickItem* target = fixture.item(objectName);
    QVERIFY2(target, qPrintable(objectName));
    // The events go to the window, so the middle of the item is translated into scene coordinates.
    // An unscaled item of 200 x 100 whose corner lies at (50, 30) gives (150, 80).
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() returns after the event was handled, so the events and the mime data they point
    // to can live on the stack.
    QCoreApplication::sendEvent(fixture.window(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fixture.window(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fixture.window(), &drop);
}

CustomerListBackend* tst_CustomersWindow::finderList(const WindowFixture& fixture)
{
    QObject* view = fixture.object(QStringLiteral("customersView"));
    return view ? view->property("customers").value<CustomerListBackend*>() : nullptr;
}

// Leaves the window at 1400 x 900 with the customers view visible. A failed check in here ends
// only this helper and not the calling test; a caller that must not go on after that has to ask
// QTest::currentTestFailed().
void tst_CustomersWindow::showCustomers(WindowFixture& fixture, const QString& user)
{
    QVERIFY(fixture.open());
    fixture.window()->resize(1400, 900);
    QVERIFY(fixture.logInNetwork(m_fixture.server().port(), m_fixture.server().certificate().certificate(), user,
                                 TaskAccount::password()));
    fixture.click(QStringLiteral("nav.customers"));
    // The view can exist before it is visible, behind another tab. So the test first waits for the
    // item, then clicks the tab if there is one, and then waits until the view shows.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("customersView")), Wait);
    if (fixture.item(QStringLiteral("business.tab.customers")))
        fixture.click(QStringLiteral("business.tab.customers"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("customersView"))->isVisible(), Wait);
}

// The name has to match exactly one customer, by name or by firm, or the wait for a single row
// runs out. "Ahorn" would not do once both "Ahorn KG" and "Ahornblatt OHG" exist.
void tst_CustomersWindow::openCustomer(WindowFixture& fixture, const QString& name)
{
    fixture.type(QStringLiteral("customerFinder.field"), name);
    CustomerListBackend* list = finderList(fixture);
    QVERIFY(list);
    // All three conditions are needed. The filter is set only after typing has settled, so until
    // then an idle list still shows the previous result; the busy flag covers the request itself,
    // and the row count its outcome.
    QTRY_VERIFY_WITH_TIMEOUT(list->filter() == name && !list->busyObject()->isBusy() && list->items()->rowCount() == 1,
                             Wait);
    // The model can be ahead of the drawn rows, so the row's text is awaited too before the click
    // lands on it.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("customerFinder.row.0")), name, Wait);
    fixture.click(QStringLiteral("customerFinder.row.0"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("customer.title")), name, Wait);
    // The title may be there before the customer's values are; a test that typed now could be
    // overtaken by the load.
    QTRY_VERIFY_WITH_TIMEOUT(!shownEditor(fixture)->busyObject()->isBusy(), Wait);
}

void tst_CustomersWindow::newCustomerStoresRateAndInterval()
{
    WindowFixture fixture;
    showCustomers(fixture, QStringLiteral("keeper"));

    // Without a name nothing is sent.
    fixture.click(QStringLiteral("customers.new"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("newCustomer")));
    // Counted before the first click on "create". The later comparison with before + 1 therefore
    // covers both attempts: the one without a name added nothing, the second added exactly one
    // customer.
    const int before = BusinessAccount::countOf(m_fixture, BusinessAccount::CustomerType);
    fixture.click(QStringLiteral("newCustomer.create"));
    QCOMPARE(fixture.text(QStringLiteral("newCustomer.name.message")), QStringLiteral("Bitte gib dem Kunden einen Namen."));
    fixture.type(QStringLiteral("newCustomer.name"), QStringLiteral("Zeder & Söhne"));
    fixture.type(QStringLiteral("newCustomer.firm"), QStringLiteral("Zeder GmbH"));
    // The dialog is sent with the Return key here, where the attempt above used the button, so
    // both ways are exercised.
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("newCustomer")), Wait);
    QCOMPARE(BusinessAccount::countOf(m_fixture, BusinessAccount::CustomerType), before + 1);

    // The new customer's page opens by itself.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("customer.title")), QStringLiteral("Zeder & Söhne"), Wait);
    OpenCustomer* editor = shownEditor(fixture);
    QVERIFY(editor && !editor->guid().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!editor->busyObject()->isBusy(), Wait);
    QCOMPARE(fixture.text(QStringLiteral("customer.firm")), QStringLiteral("Zeder GmbH"));
    QCOMPARE(fixture.text(QStringLiteral("customer.rate")), QStringLiteral("0,00"));
    // Opening a customer is no change, so there is nothing to save yet.
    QVERIFY(!fixture.item(QStringLiteral("customer.save"))->isEnabled());

    // Typed with a decimal comma and a single decimal. After the save the field shows "85,50",
    // while the stored number is 85.5.
    fixture.type(QStringLiteral("customer.rate"), QStringLiteral("85,5"));
    fixture.type(QStringLiteral("customer.interval"), QStringLiteral("15"));
    fixture.type(QStringLiteral("customer.city"), QStringLiteral("Graz"));
    QTRY_VERIFY(fixture.item(QStringLiteral("customer.save"))->isEnabled());
    fixture.click(QStringLiteral("customer.save"));
    // Waits for both flags, so that the save is over and accepted before the fields and the stored
    // values are compared.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    QCOMPARE(fixture.text(QStringLiteral("customer.rate")), QStringLiteral("85,50"));
    QCOMPARE(fixture.text(QStringLiteral("customer.interval")), QStringLiteral("15"));

    const QVariantMap values = stored(editor->guid(), {"rate", "interval", "city", "firm"});
    QCOMPARE(values.value("rate").toDouble(), 85.5);
    // The field takes minutes and the server keeps seconds: 15 * 60 = 900.
    QCOMPARE(values.value("interval").toDouble(), 900.0);
    QCOMPARE(values.value("city").toString(), QStringLiteral("Graz"));
    QCOMPARE(values.value("firm").toString(), QStringLiteral("Zeder GmbH"));

    // A rate that reads as no number, and an interval beyond a week or with a group separator,
    // are refused at their fields; nothing is sent.
    fixture.type(QStringLiteral("customer.rate"), QStringLiteral("viel"));
    // One more than the largest interval allowed: 7 * 24 * 60 = 10080 minutes.
    fixture.type(QStringLiteral("customer.interval"), QStringLiteral("10081"));
    // A valid change beside two invalid ones. The server must still say "Graz" at the end, which
    // shows that one refused field holds back the whole save and not just itself.
    fixture.type(QStringLiteral("customer.city"), QStringLiteral("Wien"));
    fixture.click(QStringLiteral("customer.save"));
    QCOMPARE(fixture.text(QStringLiteral("customer.rate.message")),
             QStringLiteral("Bitte einen Betrag eingeben, etwa 85,50."));
    QCOMPARE(fixture.text(QStringLiteral("customer.interval.message")),
             QStringLiteral("Bitte eine Zahl von 0 bis 10080 Minuten eingeben."));
    // The refused text stays in the field, so the user can correct it instead of typing it again.
    QCOMPARE(fixture.text(QStringLiteral("customer.rate")), QStringLiteral("viel"));
    // Read as 1000 or as 1, this would lie within 0 to 10080. Only the separator can be the reason
    // for the message, so the number is refused and not guessed.
    fixture.type(QStringLiteral("customer.interval"), QStringLiteral("1.000"));
    fixture.click(QStringLiteral("customer.save"));
    QCOMPARE(fixture.text(QStringLiteral("customer.interval.message")),
             QStringLiteral("Bitte eine Zahl von 0 bis 10080 Minuten eingeben."));
    // The item keeps the last values it accepted, 15 and 85.5, although the fields show other
    // text. The customer still counts as changed, because the city is waiting to be saved.
    QCOMPARE(editor->customerItem()->billingIntervalMinutes(), 15);
    QVERIFY(editor->dirtyObject()->dirty());
    QCOMPARE(editor->customerItem()->rate(), 85.5);
    QCOMPARE(stored(editor->guid(), {"city"}).value("city").toString(), QStringLiteral("Graz"));

    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join('\n')));
}

void tst_CustomersWindow::typingNarrowsTheFinder()
{
    QVERIFY(!createCustomer(QStringLiteral("Ahorn KG")).isEmpty());
    // Both names contain "ahorn", and no other customer of this class does. The lower-case search
    // below also shows that case does not matter.
    QVERIFY(!createCustomer(QStringLiteral("Ahornblatt OHG")).isEmpty());
    WindowFixture fixture;
    showCustomers(fixture, QStringLiteral("keeper"));
    CustomerListBackend* list = finderList(fixture);
    // "Bestand AG" and the two customers above make at least three. Waiting for them proves that
    // the unfiltered list was loaded, so the later two rows are the result of narrowing.
    QTRY_VERIFY_WITH_TIMEOUT(!list->busyObject()->isBusy() && list->items()->rowCount() >= 3, Wait);

    fixture.type(QStringLiteral("customerFinder.field"), QStringLiteral("ahorn"));
    // The server is asked once typing has settled, not at each key.
    QCOMPARE(list->filter(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(list->filter() == "ahorn" && !list->busyObject()->isBusy(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(list->items()->rowCount(), 2, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("customerFinder.row.0")), QStringLiteral("Ahorn KG"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("customerFinder.row.1")), QStringLiteral("Ahornblatt OHG"),
                              Wait);

    // A firm's name finds its customer too.
    fixture.type(QStringLiteral("customerFinder.field"), QStringLiteral("Holding"));
    QTRY_VERIFY_WITH_TIMEOUT(list->filter() == "Holding" && !list->busyObject()->isBusy(), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(list->items()->rowCount(), 1, Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("customerFinder.row.0")), QStringLiteral("Bestand AG"), Wait);
}

void tst_CustomersWindow::scrollingPagesWithoutDuplicates()
{
    // Padded to three digits, "Reihe 000" to "Reihe 249", so the names differ and sort in the
    // order of their numbers.
    for (int i = 0; i < ManyCustomers; ++i)
        QVERIFY(!createCustomer(QStringLiteral("Reihe %1").arg(i, 3, 10, QLatin1Char('0'))).isEmpty());
    // Read from the server, as customers of earlier tests count too; the finder has to reach this
    // number and not just 250.
    const int total = BusinessAccount::countOf(m_fixture, BusinessAccount::CustomerType);

    WindowFixture fixture;
    showCustomers(fixture, QStringLiteral("keeper"));
    CustomerListBackend* list = finderList(fixture);
    // At first exactly one page may be loaded. This needs more customers in total than PageSize,
    // or the loop below would have nothing to fetch.
    QTRY_VERIFY_WITH_TIMEOUT(!list->busyObject()->isBusy() && list->items()->rowCount() == CustomerListBackend::PageSize,
                             Wait);

    // Each time the list is scrolled to its end, the next page follows.
    auto* view = qobject_cast<QQuickItem*>(fixture.object(QStringLiteral("customerFinder.list")));
    QVERIFY(view);
    // Starts at 1 for the page already shown. The limit allows nine more, so a list that never
    // reaches the total ends in the comparison below and not in an endless loop. Were PageSize 100
    // and the total 255, the rows would go 100, 200, 255 in two turns.
    for (int pages = 1; list->items()->rowCount() < total && pages < 10; ++pages) {
        // Taken before scrolling. The busy flag alone could still be unset because the request has
        // not begun, so the wait also demands more rows than this.
        const int shown = list->items()->rowCount();
        QMetaObject::invokeMethod(view, "positionViewAtEnd");
        QTRY_VERIFY_WITH_TIMEOUT(list->items()->rowCount() > shown && !list->busyObject()->isBusy(), Wait);
    }
    QCOMPARE(list->items()->rowCount(), total);
    // A set drops repeated guids. As many different guids as there are customers means that none
    // came twice and none was left out.
    QSet<QString> guids;
    for (const CustomerListItem* row : list->items()->items())
        guids.insert(row->guid());
    QCOMPARE(guids.size(), total);

    // Scrolling on at the end asks for nothing new.
    QMetaObject::invokeMethod(view, "positionViewAtBeginning");
    fixture.settle();
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    QTRY_VERIFY_WITH_TIMEOUT(!list->busyObject()->isBusy(), Wait);
    QCOMPARE(list->items()->rowCount(), total);
}

void tst_CustomersWindow::pickedPhotoIsStored()
{
    const QString guid = createCustomer(QStringLiteral("Foto Lindner"));
    QVERIFY(!guid.isEmpty());
    QImage picture(600, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Kept in the class's directory, because the page reads the file only when it is picked, later
    // in the test.
    const QString path = m_dir.filePath(QStringLiteral("lindner.png"));
    QVERIFY(picture.save(path));

    WindowFixture fixture;
    showCustomers(fixture, QStringLiteral("keeper"));
    openCustomer(fixture, QStringLiteral("Foto Lindner"));
    QVERIFY(!fixture.item(QStringLiteral("customer.photo"))->isVisible());
    QVERIFY(!fixture.item(QStringLiteral("customer.photoRemove"))->isEnabled());

    // The file dialog's place is taken by a picker that chooses the test's picture.
    QObject* page = fixture.object(QStringLiteral("customer.page"));
    // Evaluated in the page's own context, the assignment replaces its pickFile function. The new
    // one calls accept at once with the file's URL, so no native dialog opens, which a test could
    // not operate. It has to be in place before the click on "customer.photoPick".
    QQmlExpression seam(qmlContext(page), page,
                        QStringLiteral("pickFile = function (accept) { accept(\"%1\") }")
                            .arg(QUrl::fromLocalFile(path).toString()));
    seam.evaluate();
    QVERIFY(!seam.hasError());
    fixture.click(QStringLiteral("customer.photoPick"));
    // The picture shows before anything is saved, and the customer counts as changed from then on.
    QTRY_VERIFY(fixture.item(QStringLiteral("customer.photo"))->isVisible());
    OpenCustomer* editor = shownEditor(fixture);
    QVERIFY(editor->dirtyObject()->dirty());
    fixture.click(QStringLiteral("customer.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    // Looks at the files kept for this customer and not at the window: exactly one full-size
    // picture must be there.
    QTRY_VERIFY_WITH_TIMEOUT(
        PictureFixture::filesOf(m_fixture.database(), guid).filter(PictureFixture::Full).size() == 1, Wait);
    // The editor's photo guid is awaited separately, as the stored file does not prove that the
    // window already knows of it.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->customerItem()->photoGuid().isEmpty(), Wait);
    QVERIFY(fixture.item(QStringLiteral("customer.photo"))->isVisible());
    QVERIFY(fixture.item(QStringLiteral("customer.photoRemove"))->isEnabled());

    // "Foto entfernen" and a save delete the stored picture.
    fixture.click(QStringLiteral("customer.photoRemove"));
    QTRY_VERIFY(!fixture.item(QStringLiteral("customer.photo"))->isVisible());
    fixture.click(QStringLiteral("customer.save"));
    // Clearing the display happens at once, but the stored file goes only with the save, so the
    // files are checked again here.
    QTRY_VERIFY_WITH_TIMEOUT(
        PictureFixture::filesOf(m_fixture.database(), guid).filter(PictureFixture::Full).isEmpty(), Wait);

    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join('\n')));
}

void tst_CustomersWindow::logoutPromptSavesTheChangedCustomer()
{
    const QString guid = createCustomer(QStringLiteral("Abmelde GmbH"));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    showCustomers(fixture, QStringLiteral("keeper"));
    openCustomer(fixture, QStringLiteral("Abmelde GmbH"));
    fixture.type(QStringLiteral("customer.city"), QStringLiteral("Salzburg"));
    // The bar for unsaved changes opens from typing alone, without leaving the field.
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("customer.unsaved")));

    // Another customer opened keeps the changed one under "Nicht gespeicherte Änderungen".
    openCustomer(fixture, QStringLiteral("Bestand AG"));
    QTRY_COMPARE(fixture.text(QStringLiteral("customers.modified.0")), QStringLiteral("Abmelde GmbH"));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join('\n')));

    fixture.click(QStringLiteral("shell.logout"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("unsaved.dialog")));
    QCOMPARE(fixture.text(QStringLiteral("unsaved.title0")), QStringLiteral("Abmelde GmbH"));
    // "Bestand AG" is open but unchanged, so the prompt must list one customer only.
    QVERIFY(!fixture.item(QStringLiteral("unsaved.title1")));
    fixture.click(QStringLiteral("unsaved.save"));
    // The prompt's save comes before the session ends. Once the state is NotConnected the city has
    // to be on the server, and stored() can still read it because it asks as "admin" and not as
    // the user who just left.
    QVERIFY(fixture.waitForState(OrvoSession::NotConnected, Wait));
    QCOMPARE(stored(guid, {"city"}).value("city").toString(), QStringLiteral("Salzburg"));
}

void tst_CustomersWindow::otherUsersChangeShowsTheNotice()
{
    const QString guid = createCustomer(QStringLiteral("Nachbar KG"));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    showCustomers(fixture, QStringLiteral("keeper"));
    openCustomer(fixture, QStringLiteral("Nachbar KG"));
    // The phone number makes the customer changed before the administrator writes. That is the
    // case of interest: a reload by itself would now lose the user's typing.
    fixture.type(QStringLiteral("customer.phone"), QStringLiteral("0662 12345"));
    OpenCustomer* editor = shownEditor(fixture);
    QVERIFY(editor->dirtyObject()->dirty());

    // A dropped file that is no picture changes nothing and says so at the photo.
    const QString notPicture = m_dir.filePath(QStringLiteral("kein-bild.png"));
    QFile file(notPicture);
    // Nine bytes of text under a .png name. The refusal must therefore come from reading the
    // content, as the extension looks right. The file is closed before the drop so that the bytes
    // are on disk.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kein Bild") > 0);
    file.close();
    dropFile(fixture, QStringLiteral("customer.photoDrop"), notPicture);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("customer.photoMessage")),
                              QStringLiteral("Das Bild kann nicht gelesen werden."), Wait);
    QVERIFY(!editor->hasPendingPhoto());
    QVERIFY(!fixture.item(QStringLiteral("customer.photo"))->isVisible());

    // The administrator's change shows as a notice; the typed phone number stays until "Neu laden".
    const RawAnswer changed = BusinessAccount::ask(
        m_fixture, QStringLiteral("admin"), BusinessAccount::customerModule(), QStringLiteral("CustomerSetProperties"),
        {{"objects", QVariantList{QVariantMap{{"guid", guid}, {"city", "Bregenz"}}}}});
    QCOMPARE(changed.code, 0);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("customer.otherModify")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("customer.phone")), QStringLiteral("0662 12345"));
    // The new city is stored but not yet shown, so nothing of the other change is mixed into the
    // page before the user asks for it.
    QCOMPARE(fixture.text(QStringLiteral("customer.city")), QString());
    fixture.click(QStringLiteral("customer.reload"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("customer.city")), QStringLiteral("Bregenz"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    // The number was never saved, so reloading brings back the stored, empty value, and the notice
    // goes with it.
    QCOMPARE(fixture.text(QStringLiteral("customer.phone")), QString());
    QVERIFY(!fixture.isOpen(QStringLiteral("customer.otherModify")));
}

// At the window's default size the country list opens below its button on a ground of its own,
// as high as its rows and inside the window, not drawn over the page; its filter has the focus.
// The picked country is stored with "Speichern".
void tst_CustomersWindow::countryListStandsOnItsOwnGround()
{
    const QString guid = createCustomer(QStringLiteral("Land & Leute"));
    QVERIFY(!guid.isEmpty());
    WindowFixture fixture;
    showCustomers(fixture, QStringLiteral("keeper"));
    // After showCustomers(), which sets a larger size of its own.
    fixture.window()->resize(1152, 720);
    openCustomer(fixture, QStringLiteral("Land & Leute"));
    if (QTest::currentTestFailed())
        return;

    // In the lower window the field may lie outside the visible part of the page, where a click
    // would miss it.
    fixture.reveal(QStringLiteral("customer.country"));
    fixture.click(QStringLiteral("customer.country"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("customer.countryPopup")));
    // Keys go to whatever has the focus, so typing has to wait until the filter field holds it.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("countryFinder.field"))->hasActiveFocus(), Wait);
    fixture.typeKeys(QStringLiteral("frank"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("countryFinder.countryList.FR")), Wait);
    // The list has just been narrowed; the popup is measured only after its size has followed.
    fixture.settle();
    auto* popup = fixture.object(QStringLiteral("customer.countryPopup"));
    auto* ground = popup->property("background").value<QQuickItem*>();
    QQuickItem* finder = fixture.item(QStringLiteral("countryFinder"));
    QVERIFY(ground && finder);
    // Popup background and finder have different parents, so both rectangles are mapped to the
    // scene before they are compared.
    const QRectF groundRect = ground->mapRectToScene(QRectF(0, 0, ground->width(), ground->height()));
    const QRectF finderRect = finder->mapRectToScene(QRectF(0, 0, finder->width(), finder->height()));
    // The minimum height matters as much as contains(): a finder collapsed to almost nothing would
    // lie inside any ground.
    QVERIFY2(finderRect.height() > 56 && groundRect.contains(finderRect),
             qPrintable(QStringLiteral("list %1..%2 on ground %3..%4")
                            .arg(finderRect.top()).arg(finderRect.bottom()).arg(groundRect.top()).arg(groundRect.bottom())));
    QVERIFY(groundRect.bottom() <= fixture.window()->height());

    fixture.click(QStringLiteral("countryFinder.countryList.FR"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("customer.countryPopup")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("customer.country")), QStringLiteral("Frankreich"));
    fixture.click(QStringLiteral("customer.save"));
    OpenCustomer* editor = shownEditor(fixture);
    QTRY_VERIFY_WITH_TIMEOUT(!editor->dirtyObject()->dirty() && !editor->busyObject()->isBusy(), Wait);
    // The field shows the German name, while the country is stored by its code.
    QCOMPARE(stored(guid, {"country"}).value("country").toString(), QStringLiteral("FR"));
}

// One row for each combination of rights. mayCreate and mayWrite are separate columns because the
// clerk may do the first but not the second.
void tst_CustomersWindow::rightsDecideWhatShows_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("mayCreate");
    QTest::addColumn<bool>("mayWrite");
    QTest::newRow("write_invoice and write_user") << QStringLiteral("keeper") << true << true;
    QTest::newRow("write_invoice") << QStringLiteral("clerk") << true << false;
    QTest::newRow("login only") << QStringLiteral("none") << false << false;
}

void tst_CustomersWindow::rightsDecideWhatShows()
{
    QFETCH(QString, user);
    QFETCH(bool, mayCreate);
    QFETCH(bool, mayWrite);
    WindowFixture fixture;
    showCustomers(fixture, user);
    QCOMPARE(fixture.item(QStringLiteral("customers.new"))->isVisible(), mayCreate);
    // All three users can open the customer and read it; the rights change only what can be
    // edited.
    openCustomer(fixture, QStringLiteral("Bestand AG"));
    QCOMPARE(fixture.text(QStringLiteral("customer.firm")), QStringLiteral("Bestand Holding"));
    // readOnly is the opposite of the right, hence the negation. The fields stay visible to users
    // who may not write, while the save and photo buttons disappear.
    for (const QString& field : QStringList{"customer.name", "customer.city", "customer.rate", "customer.interval"})
        QCOMPARE(fixture.item(field)->property("readOnly").toBool(), !mayWrite);
    QCOMPARE(fixture.item(QStringLiteral("customer.save"))->isVisible(), mayWrite);
    QCOMPARE(fixture.item(QStringLiteral("customer.photoPick"))->isVisible(), mayWrite);
    QCOMPARE(fixture.item(QStringLiteral("customer.country"))->isEnabled(), mayWrite);

    // Typing into a field that only shows changes nothing.
    fixture.type(QStringLiteral("customer.city"), QStringLiteral("Irgendwo"));
    QCOMPARE(shownEditor(fixture)->dirtyObject()->dirty(), mayWrite);
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join('\n')));
}

// Supplies main() with the application object the window needs. The moc output is included below
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_CustomersWindow)
#include "tst_customerswindow.moc"
