// The business and customer editors and their open sets against a real server on 127.0.0.1: the
// administrator writes, and so does Karl Buch (write_invoice and write_user) as another user;
// Gina Rauch (no write_invoice, no write_user) is refused. Pictures are
// checked at the server's file pool with ImageMagick.

#include "business/businessclient.h"
#include "business/customerclient.h"
#include "business/invoiceclient.h"
#include "business/openbusiness.h"
#include "business/openbusinessesbackend.h"
#include "business/opencustomer.h"
#include "business/opencustomersbackend.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "session/othermodify.h"
#include "framework/responsetext.h"
#include "locale/countrylistbackend.h"
#include "locale/countrylistitem.h"
#include "protocol/dispatchresult.h"
#include "support/businessaccount.h"
#include "support/cachesessions.h"
#include "support/picturefixture.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"

#include <QImage>
#include <QLocale>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;
using AppServer::DispatchResult;

// Drives the business and customer editors and the sets that hold several of them, and compares
// what they show with what the server has stored. Three sessions opened once serve the tests:
// m_admin for most of the work, m_keeper as another user who may write, and m_gina who may not. An
// editor is bound to a session, then filled by load() or by setters on its item, and save()
// returns a result that ends later through the event loop. Spies are therefore connected before
// control goes back to that loop. Tests create their own records through newBusiness and
// newCustomer, so they do not build on each other's data.
class tst_OpenBusiness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void logoShowsScaledAndIsStoredWhole();
    void runningNumberBelowTheLastOneReadsBack();
    void countryFromTheFinder();
    void rateAndIntervalAreStored();
    void refusedSaveStaysDirty();
    void changesOfOthersOnlyNotify();
    void openSetKeepsCurrentAndDirtyEditors();
    void closingPicksTheNeighbour();
    void loginClosesEveryEditor();

private:
    // Writes directly through the client module, past any editor, in the session given as by. That
    // session decides whether the editors under test see a change of their own user or of another
    // one.
    bool rename(Desktop& by, const QString& business, const QString& name);
    // A business named name, created by the administrator through a business editor.
    QString newBusiness(const QString& name);
    QString newCustomer(const QString& name);
    static bool finished(AsyncResult* result);

    // Shared by the slots; records stay on its server from one test to the next.
    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<Desktop> m_gina;
    std::unique_ptr<Desktop> m_keeper;
};

void tst_OpenBusiness::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    // Set before the sessions and editors exist, because a default-constructed QLocale takes the
    // default of that moment. The tests type and expect rates with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The extra users have to be on the server before gina and keeper can log in.
    QVERIFY(m_fixture.start(&BusinessAccount::addUsers));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    m_gina = m_fixture.login(QStringLiteral("gina"));
    m_keeper = m_fixture.login(QStringLiteral("keeper"));
    QVERIFY(m_admin && m_gina && m_keeper);
}

void tst_OpenBusiness::cleanupTestCase()
{
    // Sessions close before the server stops.
    m_keeper.reset();
    m_gina.reset();
    m_admin.reset();
    m_fixture.stop();
}

// Waits for the signal, so it must be called while the result is still running; one that has
// already finished would time out and return false. True means that it ended, not that it
// succeeded, which callers check separately.
bool tst_OpenBusiness::finished(AsyncResult* result)
{
    QSignalSpy done(result, &AsyncResult::finished);
    return done.wait(Wait);
}

// An editor that has loaded nothing creates a record on save, and its guid is read after the
// success. Failure or timeout gives an empty string. The editor dies on return, so it takes no
// part in the changes the test makes later.
QString tst_OpenBusiness::newBusiness(const QString& name)
{
    OpenBusiness editor;
    editor.setSession(&m_admin->session);
    editor.businessItem()->setName(name);
    AsyncResult* result = editor.save();
    QSignalSpy done(result, &AsyncResult::finished);
    if (!done.wait(Wait) || !result->isSuccess())
        return QString();
    return editor.guid();
}

// Same path as newBusiness, through the customer editor.
QString tst_OpenBusiness::newCustomer(const QString& name)
{
    OpenCustomer editor;
    editor.setSession(&m_admin->session);
    editor.customerItem()->setName(name);
    AsyncResult* result = editor.save();
    QSignalSpy done(result, &AsyncResult::finished);
    if (!done.wait(Wait) || !result->isSuccess())
        return QString();
    return editor.guid();
}

// A picked image shows at most 400 pixels wide, made on the pool, and the whole picture goes to
// the server with the creation; a second save while the first runs is not lost.
void tst_OpenBusiness::logoShowsScaledAndIsStoredWhole()
{
    // missingTools() returns the reason as text, or null when the tools are there; just this test
    // is skipped without them.
    if (const char* missing = PictureFixture::missingTools())
        QSKIP(missing);
    OpenBusiness editor;
    editor.setSession(&m_admin->session);
    QSignalSpy created(&editor, &OpenBusiness::created);
    QSignalSpy saved(&editor, &OpenBusiness::saved);
    editor.businessItem()->setName(QStringLiteral("Logo GmbH"));
    // Three times the width limit, so the shown logo shrinks from 1200x600 to 400x200 with its
    // proportions kept.
    QImage picked(1200, 600, QImage::Format_ARGB32);
    picked.fill(Qt::darkCyan);
    editor.setLogoImage(QVariant::fromValue(picked));
    // The scaled logo arrives from another thread, so hasLogo() turns true some time after
    // setLogoImage() has returned.
    QTRY_VERIFY_WITH_TIMEOUT(editor.businessItem()->hasLogo(), Wait);
    QCOMPARE(editor.businessItem()->logo().sharedPtr()->size(), QSize(400, 200));
    QVERIFY(editor.hasPendingLogo());
    QVERIFY(editor.dirtyObject()->dirty());

    AsyncResult* first = editor.save();
    // Called before the event loop has run, so the first save cannot have ended yet. Each call has
    // a result of its own, and the second one finishes after the first.
    AsyncResult* second = editor.save();
    QVERIFY(finished(first));
    QVERIFY(first->isSuccess());
    // The first save creates the record and gives the editor its guid. After the second one there
    // is a single saved signal, and neither a pending logo nor a dirty state is left over.
    QCOMPARE(created.count(), 1);
    QVERIFY(!editor.guid().isEmpty());
    QVERIFY(finished(second));
    QVERIFY(second->isSuccess());
    QCOMPARE(saved.count(), 1);
    QVERIFY(!editor.hasPendingLogo());
    QVERIFY(!editor.dirtyObject()->dirty());

    const QString full = m_fixture.pictureFile(editor.guid(), PictureFixture::Full);
    QVERIFY(!full.isEmpty());
    // The stored picture has the size of the picked one, not the 400x200 that the editor shows.
    QCOMPARE(PictureFixture::identify(m_fixture.database(), full), QStringLiteral("PNG 1200x600"));
    // The reload after the upload shows the stored logo.
    QTRY_COMPARE_WITH_TIMEOUT(editor.businessItem()->logoGuid(),
                              m_fixture.pictureFile(editor.guid(), PictureFixture::Portrait), Wait);
    // Waited for separately: the item can know the guid of its logo before the picture itself is
    // there.
    QTRY_VERIFY_WITH_TIMEOUT(editor.businessItem()->hasLogo(), Wait);

    // An empty choice removes the stored logo with the next save.
    editor.setLogo(QUrl());
    // The removal shows in the editor at once and makes it dirty, while the server is told by the
    // following save.
    QVERIFY(!editor.businessItem()->hasLogo());
    QVERIFY(editor.dirtyObject()->dirty());
    AsyncResult* removal = editor.save();
    QVERIFY(finished(removal));
    QVERIFY(removal->isSuccess());
    QVERIFY(m_fixture.pictureFile(editor.guid(), PictureFixture::Full).isEmpty());

    // A file that is no picture changes nothing.
    QTemporaryDir work;
    // The name ends in .png although the content is plain text, so the refusal has to come from
    // reading the file and not from its suffix.
    QFile text(work.filePath(QStringLiteral("kein-bild.png")));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("kein Bild") > 0);
    // Closing writes the buffered text to disk before the editor opens the file.
    text.close();
    QSignalSpy refused(&editor, &OpenBusiness::pictureRefused);
    editor.setLogo(QUrl::fromLocalFile(text.fileName()));
    QVERIFY(refused.wait(Wait));
    QVERIFY(!editor.hasPendingLogo());
    // The removal saved above left the editor clean, and the refused file must not make it dirty
    // again.
    QVERIFY(!editor.dirtyObject()->dirty());
}

bool tst_OpenBusiness::rename(Desktop& by, const QString& business, const QString& name)
{
    bool saved = false;
    // Declared after saved and so destroyed before it: the connection ends while the flag it
    // writes to still exists.
    QObject context;
    return by.request<AppServer::BusinessClient>(
        [&](AppServer::BusinessClient* module) {
            // Connected before the request is sent, so the answer cannot be missed. The last
            // lambda tells request() whether it has come.
            connect(module, &AppServer::BusinessClient::sigBusinessSetProperties, &context, [&saved] { saved = true; });
            module->setBusinessProperties(business, {AppServer::EventData(QStringLiteral("name"), name)});
        },
        [&saved] { return saved; });
}

// Another user's change raises the notice and keeps what the editor shows; the user's own change
// elsewhere reloads a clean editor.
void tst_OpenBusiness::changesOfOthersOnlyNotify()
{
    const QString business = newBusiness(QStringLiteral("Vorher GmbH"));
    QVERIFY(!business.isEmpty());
    OpenBusiness editor;
    editor.setSession(&m_admin->session);
    QSignalSpy loaded(&editor, &OpenBusiness::loaded);
    editor.load(business);
    QVERIFY(loaded.wait(Wait));
    // The business was created by the same user, whose changes reload a clean editor. Catching up
    // first keeps a late notice of the creation from adding a second load to the count below.
    QVERIFY(serverCaughtUp(m_admin->session, Wait));

    QVERIFY(rename(*m_keeper, business, QStringLiteral("Karls GmbH")));
    QTRY_VERIFY_WITH_TIMEOUT(editor.dirtyObject()->otherModify()->active(), Wait);
    QCOMPARE(editor.businessItem()->name(), QStringLiteral("Vorher GmbH"));
    // Still the initial load: the change by the other user did not trigger another.
    QCOMPARE(loaded.count(), 1);

    // A further session of the editor's own user. What separates notice from reload is the user
    // who wrote, not the session.
    std::unique_ptr<Desktop> elsewhere = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(elsewhere);
    QVERIFY(rename(*elsewhere, business, QStringLiteral("Nachher GmbH")));
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(editor.businessItem()->name(), QStringLiteral("Nachher GmbH"));
    // The reload also takes back the notice raised by the earlier rename, since the editor now
    // shows what the server holds.
    QVERIFY(!editor.dirtyObject()->otherModify()->active());
    QVERIFY(!editor.dirtyObject()->dirty());
}

// The server keeps the highest running number of the business's documents: 100 against 120
// reads back 120 and asks for the notice; a number below 0 never leaves.
void tst_OpenBusiness::runningNumberBelowTheLastOneReadsBack()
{
    const QString business = newBusiness(QStringLiteral("Nummern GmbH"));
    QVERIFY(!business.isEmpty());
    QString invoice;
    QObject context;
    // The request counts as done once the lambda has stored a guid, so invoice is not empty after
    // this check.
    QVERIFY(m_admin->request<AppServer::InvoiceClient>(
        [&](AppServer::InvoiceClient* module) {
            connect(module, &AppServer::InvoiceClient::sigInvoiceCreated, &context,
                    [&invoice](const QString& made) { invoice = made; });
            module->createInvoice(AppServer::InvoiceClient::Invoice,
                                  {AppServer::EventData(QStringLiteral("businessGuid"), business)});
        },
        [&invoice] { return !invoice.isEmpty(); }));
    // Puts number 120 on the invoice directly in the database, replacing a number it may already
    // have. The entity is looked up by its guid. The editor is loaded afterwards.
    QVERIFY(SqlRows::run(m_fixture.database(),
                         QStringLiteral("INSERT OR REPLACE INTO field_invoice_id_data (entity_id, field_value)"
                                        " SELECT entity_id, 120 FROM entity_data WHERE guid = ?"),
                         {invoice}));

    OpenBusiness editor;
    editor.setSession(&m_admin->session);
    QSignalSpy loaded(&editor, &OpenBusiness::loaded);
    editor.load(business);
    QVERIFY(loaded.wait(Wait));
    QSignalSpy numberSet(&editor, &OpenBusiness::invoiceIdSet);
    QSignalSpy refused(&editor, &OpenBusiness::invoiceIdRefused);

    // Sent right away without save(); the editor is not dirty afterwards either.
    editor.setInvoiceId(100);
    QVERIFY(numberSet.wait(Wait));
    // False says that the number read back differs from the one asked for: 100 was sent, 120 came
    // back. takeFirst() empties the spy, so the next takeFirst() reads the next answer.
    QCOMPARE(numberSet.takeFirst().at(0).toBool(), false);
    QCOMPARE(editor.businessItem()->invoiceId(), 120);
    QCOMPARE(OpenBusiness::invoiceIdTooLowTitle(), QStringLiteral("Nummer zu niedrig"));
    QCOMPARE(OpenBusiness::invoiceIdTooLowText(120),
             QStringLiteral("Die neue Laufnummer muss größer als die letzte Laufnummer die einem Angebot oder "
                            "einer Rechnung zugewiesen wurde. (120)"));
    QVERIFY(!editor.dirtyObject()->dirty());

    editor.setInvoiceId(130);
    QVERIFY(numberSet.wait(Wait));
    // 130 is above 120, so it is kept as sent and the flag is true.
    QCOMPARE(numberSet.takeFirst().at(0).toBool(), true);
    QCOMPARE(editor.businessItem()->invoiceId(), 130);

    // Taken before the refused call, because the two accepted numbers have already been counted as
    // requests.
    const int writes = m_fixture.requests.count(QStringLiteral("BusinessSetProperties"), m_admin->user(), business);
    editor.setInvoiceId(-1);
    // The refusal comes from the editor itself during the call, so there is nothing to wait for.
    QCOMPARE(refused.count(), 1);
    QVERIFY(!refused.first().at(0).toString().isEmpty());
    // Gives a request sent by mistake the time to reach the server before the counts are compared;
    // without it the comparison could pass too early.
    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    QCOMPARE(m_fixture.requests.count(QStringLiteral("BusinessSetProperties"), m_admin->user(), business), writes);
    QCOMPARE(editor.businessItem()->invoiceId(), 130);
}

// The finder's row of "Österreich" stores its code; a code in another case is no country.
void tst_OpenBusiness::countryFromTheFinder()
{
    CountryListBackend countries;
    countries.setFilter(QStringLiteral("Österreich"));
    // Exactly one match, so row 0 below is the wanted country.
    QCOMPARE(countries.filteredModel()->rowCount(), 1);
    const QModelIndex row = countries.filteredModel()->index(0, 0);
    // Roles are found by name in the source model, and the value is read through the filtered one
    // with an index of that model.
    auto* picked = countries.filteredModel()->data(row, countries.model()->roleNames().key("object")).value<QObject*>();
    // Checked first because the cast is dereferenced below.
    QVERIFY(qobject_cast<CountryListItem*>(picked));

    OpenBusiness editor;
    editor.setSession(&m_admin->session);
    editor.businessItem()->setName(QStringLiteral("Wien GmbH"));
    editor.setCountryFromCode(qobject_cast<CountryListItem*>(picked)->code());
    QCOMPARE(editor.businessItem()->countryCode(), QStringLiteral("AT"));
    // Leaves the earlier code in place instead of clearing it.
    editor.setCountryFromCode(QStringLiteral("at"));
    QCOMPARE(editor.businessItem()->countryCode(), QStringLiteral("AT"));
    AsyncResult* result = editor.save();
    QVERIFY(finished(result));
    QVERIFY(result->isSuccess());

    // A fresh editor holds none of the values typed above, so its code must come from the server.
    OpenBusiness reader;
    reader.setSession(&m_admin->session);
    QSignalSpy loaded(&reader, &OpenBusiness::loaded);
    reader.load(editor.guid());
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(reader.businessItem()->countryCode(), QStringLiteral("AT"));
}

// A German rate and an interval in minutes reach the server as 85.5 and 900 seconds.
void tst_OpenBusiness::rateAndIntervalAreStored()
{
    OpenCustomer editor;
    editor.setSession(&m_admin->session);
    editor.customerItem()->setName(QStringLiteral("Stundensatz AG"));
    editor.customerItem()->setRateText(QStringLiteral("85,5"));
    editor.customerItem()->setBillingIntervalMinutes(15);
    // The text is read back from the parsed number with two decimals, so "85,5" returns as
    // "85,50".
    QCOMPARE(editor.customerItem()->rateText(), QStringLiteral("85,50"));
    QSignalSpy created(&editor, &OpenCustomer::created);
    AsyncResult* result = editor.save();
    QVERIFY(finished(result));
    QVERIFY(result->isSuccess());
    QCOMPARE(created.count(), 1);

    // The values are asked from the server as raw properties and not through a second editor,
    // whose conversion back to text and minutes could hide a wrong stored unit.
    QJsonArray stored;
    QObject context;
    QVERIFY(m_admin->request<AppServer::CustomerClient>(
        [&](AppServer::CustomerClient* module) {
            connect(module, &AppServer::CustomerClient::sigGetCustomerProperties, &context,
                    [&stored](const QJsonArray& objects) { stored = objects; });
            module->getCustomerProperties({editor.guid()}, {QStringLiteral("rate"), QStringLiteral("interval")});
        },
        [&stored] { return !stored.isEmpty(); }));
    // The request above succeeds once the array is not empty, so first() has an element.
    QCOMPARE(stored.first().toObject().value("rate").toDouble(), 85.5);
    // 15 minutes times 60.
    QCOMPARE(stored.first().toObject().value("interval").toDouble(), 900.0);
}

// Without the rights the server refuses: the editor stays dirty with the typed values and the
// chosen picture, the result fails with the code, and the page gets the German text.
void tst_OpenBusiness::refusedSaveStaysDirty()
{
    // Created by the administrator, as the user under test may not write.
    const QString business = newBusiness(QStringLiteral("Fremd GmbH"));
    const QString customer = newCustomer(QStringLiteral("Fremd AG"));
    QVERIFY(!business.isEmpty() && !customer.isEmpty());

    OpenBusiness businessEditor;
    businessEditor.setSession(&m_gina->session);
    QSignalSpy loaded(&businessEditor, &OpenBusiness::loaded);
    businessEditor.load(business);
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(businessEditor.businessItem()->name(), QStringLiteral("Fremd GmbH"));
    // Differs from the loaded name and so makes the editor dirty; this is the value that has to
    // survive the refusal.
    businessEditor.businessItem()->setName(QStringLiteral("Meine GmbH"));
    QVERIFY(businessEditor.dirtyObject()->dirty());
    QSignalSpy businessSaved(&businessEditor, &OpenBusiness::saved);
    QSignalSpy businessFailed(&businessEditor, &OpenBusiness::saveFailed);
    AsyncResult* result = businessEditor.save();
    QVERIFY(finished(result));
    QVERIFY(!result->isSuccess());
    QCOMPARE(result->error().toInt(), int(DispatchResult::AccessDenied));
    // Counted without another wait: the failure signal has been emitted by the time the result is
    // seen as finished.
    QCOMPARE(businessFailed.count(), 1);
    QCOMPARE(businessFailed.first().at(0).toString(), ResponseText::forCode(DispatchResult::AccessDenied));
    QCOMPARE(businessSaved.count(), 0);
    QVERIFY(businessEditor.dirtyObject()->dirty());
    QCOMPARE(businessEditor.businessItem()->name(), QStringLiteral("Meine GmbH"));

    OpenCustomer customerEditor;
    customerEditor.setSession(&m_gina->session);
    QSignalSpy customerLoaded(&customerEditor, &OpenCustomer::loaded);
    customerEditor.load(customer);
    QVERIFY(customerLoaded.wait(Wait));
    customerEditor.customerItem()->setRateText(QStringLiteral("99,9"));
    QImage photo(20, 30, QImage::Format_RGB32);
    photo.fill(Qt::red);
    customerEditor.setPhotoImage(QVariant::fromValue(photo));
    // Like the logo, the photo is prepared in the background; saving before it is pending would
    // leave it out of the attempt.
    QTRY_VERIFY_WITH_TIMEOUT(customerEditor.hasPendingPhoto(), Wait);
    QSignalSpy customerFailed(&customerEditor, &OpenCustomer::saveFailed);
    result = customerEditor.save();
    QVERIFY(finished(result));
    QVERIFY(!result->isSuccess());
    QCOMPARE(customerFailed.count(), 1);
    QVERIFY(customerEditor.dirtyObject()->dirty());
    QVERIFY(customerEditor.hasPendingPhoto());
    QCOMPARE(customerEditor.customerItem()->rate(), 99.9);
    // The refusal covers the picture too: the server has no file for this customer.
    QVERIFY(m_fixture.pictureFile(customer, PictureFixture::Full).isEmpty());
}

// Opening keeps the current editor and the dirty ones; the filter lists the dirty ones.
void tst_OpenBusiness::openSetKeepsCurrentAndDirtyEditors()
{
    const QString a = newBusiness(QStringLiteral("A GmbH"));
    const QString b = newBusiness(QStringLiteral("B GmbH"));
    const QString c = newBusiness(QStringLiteral("C GmbH"));
    QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
    OpenBusinessesBackend open;
    open.setSession(&m_admin->session);
    QSignalSpy opened(&open, &OpenBusinessesBackend::businessOpened);
    // None of the three is changed, so opening the next one lets the previous one go.
    for (const QString& guid : {a, b, c}) {
        open.openBusiness(guid);
        QVERIFY(opened.wait(Wait));
    }
    // The old editors may leave the list after businessOpened, hence the retry.
    QTRY_COMPARE_WITH_TIMEOUT(open.editors()->rowCount(), 1, Wait);
    QCOMPARE(open.currentBusiness()->guid(), c);
    QCOMPARE(open.currentBusiness()->businessItem()->name(), QStringLiteral("C GmbH"));

    // Makes C dirty, which keeps it in the set when A becomes current.
    open.currentBusiness()->businessItem()->setCity(QStringLiteral("Graz"));
    open.openBusiness(a);
    QVERIFY(opened.wait(Wait));
    // C because it is dirty and A because it is current. The filter below counts C alone.
    QCOMPARE(open.editors()->rowCount(), 2);
    QCOMPARE(open.currentBusiness()->guid(), a);
    QCOMPARE(open.modifiedBusinessesFilter()->rowCount(), 1);
    QVERIFY(open.dirtyObject()->dirty());

    // Back to C: its change is still there, and the clean A closes.
    open.openBusiness(c);
    // C is still in the set, so the signal comes during the call and no wait is needed.
    QCOMPARE(opened.last().at(0).toString(), c);
    QCOMPARE(open.currentBusiness()->businessItem()->city(), QStringLiteral("Graz"));
    QTRY_COMPARE_WITH_TIMEOUT(open.editors()->rowCount(), 1, Wait);

    // An empty guid shows nothing and closes nothing.
    QSignalSpy currentChanged(&open, &OpenBusinessesBackend::currentBusinessChanged);
    open.openBusiness(QString());
    QCOMPARE(open.currentBusiness(), nullptr);
    open.openBusiness(QString());
    // Both calls with an empty guid emit the signal, the second one although no business was
    // current any more.
    QCOMPARE(currentChanged.count(), 2);
    // C stays open as a dirty editor that is not current.
    QCOMPARE(open.editors()->rowCount(), 1);
}

void tst_OpenBusiness::closingPicksTheNeighbour()
{
    const QString a = newCustomer(QStringLiteral("A AG"));
    const QString b = newCustomer(QStringLiteral("B AG"));
    const QString c = newCustomer(QStringLiteral("C AG"));
    OpenCustomersBackend open;
    open.setSession(&m_admin->session);
    QSignalSpy opened(&open, &OpenCustomersBackend::customerOpened);
    for (const QString& guid : {a, b, c}) {
        open.openCustomer(guid);
        QVERIFY(opened.wait(Wait));
        // Dirty editors stay open.
        open.currentCustomer()->customerItem()->setCity(QStringLiteral("Linz"));
    }
    // In contrast to the clean editors of the business test, none has closed.
    QCOMPARE(open.editors()->rowCount(), 3);
    QCOMPARE(open.modifiedCustomersFilter()->rowCount(), 3);

    // Makes the middle one of a, b, c current, so that it has a neighbour on both sides.
    open.openCustomer(b);
    QSignalSpy closed(&open, &OpenCustomersBackend::customerClosed);
    open.closeCustomer(b);
    QCOMPARE(closed.count(), 1);
    // The next editor takes over.
    QCOMPARE(open.currentCustomer()->guid(), c);
    QTRY_COMPARE_WITH_TIMEOUT(open.editors()->rowCount(), 2, Wait);
    open.closeCustomer(c);
    // c was the last in the list, so the choice falls back to the one before it.
    QCOMPARE(open.currentCustomer()->guid(), a);
    open.closeCustomer(a);
    QCOMPARE(open.currentCustomer(), nullptr);
    // Already closed: the call does nothing, and the count stays at 3 for three closed customers.
    open.closeCustomer(a);
    QCOMPARE(closed.count(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(open.editors()->rowCount(), 0, Wait);
    // Closing dropped the unsaved cities without a save; with no dirty editor left the set is
    // clean again.
    QTRY_VERIFY_WITH_TIMEOUT(!open.dirtyObject()->dirty(), Wait);
}

// A login (not a reconnect) drops every editor, dirty ones included.
void tst_OpenBusiness::loginClosesEveryEditor()
{
    const QString a = newBusiness(QStringLiteral("Login GmbH"));
    // A session of its own, because the test logs it out while m_admin has to stay usable for the
    // other slots.
    std::unique_ptr<Desktop> desktop = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(desktop);
    OpenBusinessesBackend open;
    open.setSession(&desktop->session);
    QSignalSpy opened(&open, &OpenBusinessesBackend::businessOpened);
    open.openBusiness(a);
    QVERIFY(opened.wait(Wait));
    open.currentBusiness()->businessItem()->setCity(QStringLiteral("Bregenz"));
    QVERIFY(desktop->logout());
    // Logging out alone keeps the dirty editor.
    QCOMPARE(open.editors()->rowCount(), 1);
    QVERIFY(desktop->login());
    // The set is already empty when login() returns, so plain comparisons are enough.
    QCOMPARE(open.currentBusiness(), nullptr);
    QCOMPARE(open.editors()->rowCount(), 0);
}

QTEST_MAIN(tst_OpenBusiness)
#include "tst_openbusiness.moc"
