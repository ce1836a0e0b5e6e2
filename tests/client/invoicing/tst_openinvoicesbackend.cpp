// The invoice and offer editors open on a page, against a real server on 127.0.0.1: opening
// keeps only the current editor and the modified ones, the filter lists the modified ones, an
// opening while an editor loads is ignored, and the offer backend opens offer editors.

#include "business/businesslistitem.h"
#include "business/invoiceclient.h"
#include "session/dirtyobject.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/lineitem.h"
#include "invoicing/openinvoice.h"
#include "invoicing/openinvoicesbackend.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"

#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;
using AppServer::InvoiceClient;

// The backend keeps a list of open editors and one current editor. The tests compare the guids in
// that list after each opening, on documents of their own, with one server and one session shared
// by all.
class tst_OpenInvoicesBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void keepsTheCurrentAndTheModifiedEditors();
    void openingWhileAnEditorLoadsIsIgnored();
    void offerBackendOpensOfferEditors();
    void aReconnectKeepsTheEditorsALoginDoesNot();

private:
    // Makes a document with one untaxed line of the test's business, an invoice unless told
    // otherwise. The guid is empty on failure, so callers check it.
    QString newDocument(InvoiceClient::Type type = InvoiceClient::Invoice)
    {
        return BusinessDocuments::createDocument(*m_admin, type, m_business, "open", 10, QString(), 0);
    }
    static QStringList guids(const OpenInvoicesBackend& backend);
    // Opens guid and waits for its announcement.
    static bool open(OpenInvoicesBackend& backend, const QString& guid);

    // Declared first so that it outlives the session, which is destroyed before it.
    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    QString m_business;
};

void tst_OpenInvoicesBackend::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
    m_business = BusinessDocuments::createBusiness(*m_admin, QStringLiteral("Offen GmbH"));
    QVERIFY(!m_business.isEmpty());
}

void tst_OpenInvoicesBackend::cleanupTestCase()
{
    m_admin.reset();
    m_fixture.stop();
}

// The guids of the open editors in list order, so a comparison checks the order as well as which
// editors remain.
QStringList tst_OpenInvoicesBackend::guids(const OpenInvoicesBackend& backend)
{
    QStringList result;
    for (const OpenInvoice* editor : backend.editors()->items())
        result << editor->guid();
    return result;
}

bool tst_OpenInvoicesBackend::open(OpenInvoicesBackend& backend, const QString& guid)
{
    // The spy belongs to this one call, so a count of one also means that the opening was
    // announced only once.
    QSignalSpy opened(&backend, &OpenInvoicesBackend::invoiceOpened);
    backend.openInvoice(guid);
    // The second wait matters to the next call: an opening that comes while the backend is still
    // busy is ignored.
    return QTest::qWaitFor([&] { return opened.count() == 1 && opened.at(0).at(0).toString() == guid; }, Wait)
           && QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait);
}

void tst_OpenInvoicesBackend::keepsTheCurrentAndTheModifiedEditors()
{
    const QString a = newDocument();
    const QString b = newDocument();
    const QString c = newDocument();
    QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
    OpenInvoicesBackend backend;
    backend.setSession(&m_admin->session);

    QVERIFY(open(backend, a));
    QVERIFY(open(backend, b));
    QVERIFY(open(backend, c));
    // Neither of the first two editors was changed, so each was dropped when the next document
    // opened.
    QCOMPARE(guids(backend), QStringList{c});
    QCOMPARE(backend.currentInvoice()->guid(), c);
    QCOMPARE(backend.modifiedInvoicesFilter()->rowCount(), 0);

    backend.currentInvoice()->invoiceItem()->setName(QStringLiteral("Geändert"));
    QVERIFY(backend.dirtyObject()->dirty());
    QCOMPARE(backend.modifiedInvoicesFilter()->rowCount(), 1);
    QVERIFY(open(backend, a));
    QVERIFY(open(backend, b));
    // The modified c survives both openings. The editor of a was current for a while but never
    // changed, so it went when b opened.
    QCOMPARE(guids(backend), (QStringList{c, b}));
    QCOMPARE(backend.currentInvoice()->guid(), b);
    QCOMPARE(backend.modifiedInvoicesFilter()->rowCount(), 1);
    QSortFilterProxyModel* modified = backend.modifiedInvoicesFilter();
    // The filter is a proxy with rows of its own; its index has to be mapped to the source before
    // it can be used in editors().
    QCOMPARE(backend.editors()->item(modified->mapToSource(modified->index(0, 0)).row()), backend.findOpenInvoice(c));
    QCOMPARE(backend.findOpenInvoice(c)->invoiceItem()->name(), QStringLiteral("Geändert"));

    // Opening the modified one again reuses it with its changes.
    QVERIFY(open(backend, c));
    // Now b is the unmodified one that is no longer current, so it is the one to go.
    QCOMPARE(guids(backend), QStringList{c});
    QCOMPARE(backend.currentInvoice()->invoiceItem()->name(), QStringLiteral("Geändert"));
}

void tst_OpenInvoicesBackend::openingWhileAnEditorLoadsIsIgnored()
{
    const QString a = newDocument();
    const QString b = newDocument();
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    OpenInvoicesBackend backend;
    backend.setSession(&m_admin->session);
    QSignalSpy opened(&backend, &OpenInvoicesBackend::invoiceOpened);
    backend.openInvoice(a);
    // The backend is busy as soon as openInvoice returns, which is what makes the next call count
    // as an opening during a load.
    QVERIFY(backend.busyObject()->isBusy());
    backend.openInvoice(b);
    // Had the second opening been taken, both would complete in the same idle step.
    QVERIFY(QTest::qWaitFor([&] { return opened.count() == 1 && !backend.busyObject()->isBusy(); }, Wait));
    // The announced document is the first one, so the second call neither replaced it nor was kept
    // for later.
    QCOMPARE(opened.at(0).at(0).toString(), a);
    QCOMPARE(guids(backend), QStringList{a});
}

void tst_OpenInvoicesBackend::offerBackendOpensOfferEditors()
{
    const QString offer = newDocument(InvoiceClient::Offer);
    QVERIFY(!offer.isEmpty());
    OpenInvoicesBackend backend;
    // Set before the session and before anything is opened, so the editor made by the opening
    // already has the offer style.
    backend.setInvoiceOfferStyle(true);
    backend.setSession(&m_admin->session);
    QVERIFY(open(backend, offer));
    OpenInvoice* editor = backend.currentInvoice();
    QVERIFY(editor);
    QVERIFY(editor->invoiceOfferStyle());
    QCOMPARE(editor->businessItem()->guid(), m_business);
    QCOMPARE(editor->lineItems().size(), 1);
    // The style reaches the lines that came with the loaded document, not only the editor.
    QVERIFY(editor->lineItems().at(0)->invoiceOfferStyle());
}

void tst_OpenInvoicesBackend::aReconnectKeepsTheEditorsALoginDoesNot()
{
    const QString a = newDocument();
    QVERIFY(!a.isEmpty());
    OpenInvoicesBackend backend;
    backend.setSession(&m_admin->session);
    QVERIFY(open(backend, a));
    // An unsaved name gives the reconnect something to lose.
    backend.currentInvoice()->invoiceItem()->setName(QStringLiteral("Ungespeichert"));

    QSignalSpy reconnected(&m_admin->session, &OrvoSession::sigReconnected);
    QVERIFY(m_fixture.restart());
    QVERIFY(reconnected.wait(2 * Wait));
    // The same editor has to survive with its unsaved state; a backend that loaded it afresh would
    // show the stored name.
    QCOMPARE(guids(backend), QStringList{a});
    QVERIFY(backend.dirtyObject()->dirty());
    QCOMPARE(backend.currentInvoice()->invoiceItem()->name(), QStringLiteral("Ungespeichert"));

    // A logout and a new login, unlike a lost connection, end the editing: the list is empty,
    // there is no current editor, and the unsaved name no longer counts as a change.
    QVERIFY(m_admin->logout());
    QVERIFY(m_admin->login());
    QCOMPARE(guids(backend), QStringList());
    QVERIFY(!backend.currentInvoice());
    QVERIFY(!backend.dirtyObject()->dirty());
}

QTEST_MAIN(tst_OpenInvoicesBackend)
#include "tst_openinvoicesbackend.moc"
