// The tag editor as a person uses it, on a real server: typing a tag and pressing Enter adds
// it as a chip, a chip's button removes it, the tags offered while typing leave out those the
// task already carries, and a read-only editor offers no change. What the view added is saved
// and read back with sqlite3.

#include "support/windowfixture.h"

#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "session/dirtyobject.h"
#include "settings/connectionmode.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "tags/activetagsbackend.h"
#include "tags/taglistbackend.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The shared limit in milliseconds for waits on the server's answers and on the view; logIn()
// alone takes its limit from DesktopSession.
constexpr int Wait = TaskServerFixture::Wait;

// The tags backend is a property of the window, so tags() can fetch the very object the editor
// works on. The editor's objectName "tags" serves init() and the read-only case in findChild(),
// and it leads the item names such as "tags.input" and "tags.tag.0". Renaming either one breaks
// those lookups.
const QByteArray Window = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import "tasks"

ApplicationWindow {
    property ActiveTagsBackend tags: ActiveTagsBackend { session: orvoSession }
    width: 480
    height: 400
    visible: true
    TagEditor { objectName: "tags"; tagsBackend: tags; x: 10; y: 10; width: 400 }
}
)";

// True once the backend has reported its tags and is no longer busy. QSignalSpy::wait() counts
// just the emissions that arrive while it runs, so this relies on the signal coming from the event
// loop after load() has returned.
bool load(ActiveTagsBackend& backend, const QString& guid)
{
    QSignalSpy loaded(&backend, &ActiveTagsBackend::currentlyActiveTagsChanged);
    backend.load(guid);
    return loaded.wait(Wait) && QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait);
}

// Runs the event loop until the save has ended. A save that ends without success gives false at
// once instead of using up the time limit.
bool save(ActiveTagsBackend& backend)
{
    AsyncResult* result = backend.save();
    // The connection ends with this object, so a result that finishes after the time limit cannot
    // write to locals that are gone.
    QObject context;
    bool finished = false;
    bool success = false;
    QObject::connect(result, &AsyncResult::finished, &context, [&, result] {
        finished = true;
        success = result->isSuccess();
    });
    return QTest::qWaitFor([&] { return finished; }, Wait) && success;
}

} // namespace

// The cases share one server and one window. Each starts by bringing TP to a known set of tags
// through the separate m_admin session and then loads TP into the window's backend, so no case
// depends on what the one before left there. TQ keeps the two tags it gets in initTestCase().
class tst_TagEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void typedTagIsAdded();
    void chipButtonRemovesTheTag();
    void offeredTagsLeaveOutCarriedOnes();
    void arrowKeysChooseAnOfferedTag();
    void readOnlyEditorOffersNoChange();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Null when the window has no such property or it holds another type. initTestCase() checks
    // this once, which is why the cases dereference the result directly.
    ActiveTagsBackend* tags() const
    {
        return qobject_cast<ActiveTagsBackend*>(m_window->window()->property("tags").value<QObject*>());
    }
    // The task's tag names as the server stores them, in their order.
    QStringList stored(const QString& label) const;
    // Makes exactly these the task's tags, as the administrator in a session apart from the view.
    bool store(const QString& label, const QStringList& names);
    // The window's own session logs in as the administrator.
    bool logIn();

    // Declared first and so destroyed last: the private user folders lie in it and have to outlast
    // the sessions.
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_admin;
    std::unique_ptr<WindowFixture> m_window;
};

void tst_TagEditor::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Comes before the first session is made, so that none is set up on the real user folders.
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start());
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), QString());
    QVERIFY(m_admin->login());
    // Puts both names on the server before any case runs. The cases that type "kund" count on
    // finding these two.
    QVERIFY(store("TQ", {"kunde", "kundendienst"}));

    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->openWindow(Window));
    QVERIFY(tags());
    QVERIFY(logIn());
}

void tst_TagEditor::cleanupTestCase()
{
    // Both sessions end before the server they are logged in to stops. Resetting is harmless too
    // when initTestCase() gave up before making them.
    m_window.reset();
    m_admin.reset();
    m_fixture.stop();
}

void tst_TagEditor::init()
{
    // Undoes what readOnlyEditorOffersNoChange() sets, since the editor lives on from case to
    // case.
    m_window->window()->findChild<QObject*>("tags")->setProperty("readOnly", false);
}

bool tst_TagEditor::logIn()
{
    OrvoSettings& settings = m_window->settings();
    settings.connectionMode()->setMode(ConnectionMode::Network);
    const TestServer& server = m_fixture.server();
    settings.setCurrentAccount(QJsonObject{{"url", QStringLiteral("127.0.0.1:%1").arg(server.port())},
                                           {"user", TestServer::adminName()},
                                           {"certificate", QString::fromLatin1(server.certificate().certificate().toPem())}});
    // The hash is filed under the current account, so the account has to be set first.
    settings.setPassHash(settings.currentAccount(), CryptoUtil::makePassHash(TestServer::adminPassword()));
    m_window->session().setState(OrvoSession::Connecting);
    return QTest::qWaitFor([this] { return m_window->session().isLoggedIn(); }, DesktopSession::Wait);
}

QStringList tst_TagEditor::stored(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    return m_fixture.shell(
        QStringLiteral("SELECT n.field_value FROM field_tag_data t"
                       " JOIN entity_data o ON o.entity_id = t.entity_id"
                       " JOIN entity_data g ON g.entity_id = t.field_value_id AND g.deleted = 0"
                       " JOIN field_name_data n ON n.entity_id = g.entity_id"
                       " LEFT JOIN field_order_data f ON f.field_context_id = o.entity_id"
                       "  AND f.entity_id = g.entity_id AND f.field_subcontext_id = 0"
                       " WHERE o.guid = '%1' ORDER BY f.field_value_id, g.entity_id")
            .arg(guid(label)));
}

// Replaces the tags through a backend of its own and then compares the stored rows with names,
// order included: {"kunde", "angebot"} succeeds when the server lists them in just that order. A
// failed load, save or comparison gives false.
bool tst_TagEditor::store(const QString& label, const QStringList& names)
{
    ActiveTagsBackend backend;
    backend.setSession(&m_admin->session);
    if (!load(backend, guid(label)))
        return false;
    for (const QString& name : backend.tagNames())
        backend.removeTag(name);
    for (const QString& name : names)
        backend.addTag(name);
    return save(backend) && stored(label) == names;
}

void tst_TagEditor::typedTagIsAdded()
{
    QVERIFY(store("TP", {}));
    ActiveTagsBackend& backend = *tags();
    QVERIFY(load(backend, guid("TP")));
    QVERIFY(!m_window->item("tags.tag.0"));

    m_window->type("tags.input", "#kunde");
    QTest::keyClick(m_window->window(), Qt::Key_Return);
    // The leading "#" is not part of the name: "#kunde" becomes "kunde".
    QCOMPARE(backend.tagNames(), QStringList{"kunde"});
    QVERIFY(backend.dirtyObject()->dirty());
    QCOMPARE(m_window->text("tags.input"), QString());
    QQuickItem* chip = m_window->item("tags.tag.0");
    QVERIFY(chip && chip->isVisible());
    QCOMPARE(chip->property("color").value<QColor>(), backend.findTagByName("kunde")->color());
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));

    // The typed name found the tag the other task carries: saved, it is that one.
    QVERIFY(save(backend));
    QCOMPARE(stored("TP"), QStringList{"kunde"});
    // Loads TP afresh, so that the guid compared below is the one the server gives for the tag.
    QVERIFY(load(backend, guid("TP")));
    ActiveTagsBackend other;
    other.setSession(&m_admin->session);
    QVERIFY(load(other, guid("TQ")));
    QCOMPARE(backend.findTagByName("kunde")->guid(), other.findTagByName("kunde")->guid());
}

void tst_TagEditor::chipButtonRemovesTheTag()
{
    QVERIFY(store("TP", {"kunde", "angebot"}));
    ActiveTagsBackend& backend = *tags();
    QVERIFY(load(backend, guid("TP")));
    // Starts from a clean state, so that the dirty flag checked below can come from the click
    // alone.
    backend.dirtyObject()->clear();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("tags.tag.1"), Wait);

    m_window->click("tags.tag.0.remove");
    QCOMPARE(backend.tagNames(), QStringList{"angebot"});
    QVERIFY(backend.dirtyObject()->dirty());
    // The chips are numbered by position: with "kunde" gone, "angebot" moves from 1 to 0 and no
    // chip 1 is left.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->item("tags.tag.1"), Wait);
    QVERIFY(save(backend));
    QCOMPARE(stored("TP"), QStringList{"angebot"});
}

void tst_TagEditor::offeredTagsLeaveOutCarriedOnes()
{
    QVERIFY(store("TP", {"kunde"}));
    ActiveTagsBackend& backend = *tags();
    QVERIFY(load(backend, guid("TP")));

    m_window->type("tags.input", "kund");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen("tags.suggestions"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("tags.suggestion.kundendienst"), Wait);
    QVERIFY(m_window->item("tags.suggestion.kundendienst")->isVisible());
    QQuickItem* carried = m_window->item("tags.suggestion.kunde");
    // The row of a carried tag exists but is hidden, so the case checks its visibility and not its
    // absence.
    QVERIFY(carried);
    QVERIFY(!carried->isVisible());
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));

    // Escape closes the offer, Enter then adds what was typed.
    QTest::keyClick(m_window->window(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen("tags.suggestions"), Wait);
    m_window->type("tags.input", "kunden");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen("tags.suggestions"), Wait);
    QTest::keyClick(m_window->window(), Qt::Key_Return);
    // Enter with no row chosen takes the typed text as it stands, although "kunden" also begins
    // the offered "kundendienst".
    QCOMPARE(backend.tagNames(), QStringList({"kunde", "kunden"}));
    // The emptied field closes the offer once the typing pause is over; typed into before that,
    // the list would reload under the next click.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen("tags.suggestions"), Wait);
    // Dropped before anything is saved, so "kunden" never reaches the server and the count of 2
    // below holds.
    backend.removeTag("kunden");

    m_window->type("tags.input", "kund");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen("tags.suggestions"), Wait);
    m_window->click("tags.suggestion.kundendienst");
    QCOMPARE(backend.tagNames(), QStringList({"kunde", "kundendienst"}));
    QCOMPARE(m_window->text("tags.input"), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isOpen("tags.suggestions"), Wait);

    // Once carried, a tag is no longer offered; with nothing else to offer the list stays shut.
    auto* offered = m_window->window()->findChild<TagListBackend*>();
    QVERIFY(offered);
    // Without waiting for the answer, the check for a closed list could pass just because nothing
    // had arrived yet.
    QSignalSpy answered(offered, &TagListBackend::tagListLoaded);
    m_window->type("tags.input", "kund");
    QVERIFY(answered.wait(Wait));
    // The server still returns both "kunde" and "kundendienst"; the list stays shut because the
    // task carries both.
    QCOMPARE(offered->itemCount(), 2);
    QVERIFY(!m_window->isOpen("tags.suggestions"));
    // Leaves the field empty for the next case.
    m_window->type("tags.input", "");
    QCOMPARE(backend.tagNames(), QStringList({"kunde", "kundendienst"}));
    QVERIFY(save(backend));
    QCOMPARE(stored("TP"), QStringList({"kunde", "kundendienst"}));
}

void tst_TagEditor::arrowKeysChooseAnOfferedTag()
{
    QVERIFY(store("TP", {"kunde"}));
    ActiveTagsBackend& backend = *tags();
    QVERIFY(load(backend, guid("TP")));

    // The carried tag is stepped over; the arrow stops at the last row offered.
    m_window->type("tags.input", "kund");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isOpen("tags.suggestions"), Wait);
    QTest::keyClick(m_window->window(), Qt::Key_Down);
    QTest::keyClick(m_window->window(), Qt::Key_Down);
    QTest::keyClick(m_window->window(), Qt::Key_Return);
    // Had Enter taken the typed text, the second name would be "kund".
    QCOMPARE(backend.tagNames(), QStringList({"kunde", "kundendienst"}));
    QCOMPARE(m_window->text("tags.input"), QString());
}

void tst_TagEditor::readOnlyEditorOffersNoChange()
{
    QVERIFY(store("TP", {"kunde"}));
    ActiveTagsBackend& backend = *tags();
    QVERIFY(load(backend, guid("TP")));
    m_window->window()->findChild<QObject*>("tags")->setProperty("readOnly", true);
    // The chip has to exist before its button is looked up, as the checks below dereference the
    // items without testing for null.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->item("tags.tag.0"), Wait);
    QVERIFY(m_window->item("tags.tag.0")->isVisible());
    QVERIFY(!m_window->item("tags.tag.0.remove")->isVisible());
    QVERIFY(!m_window->item("tags.input")->isVisible());
}

QTEST_MAIN(tst_TagEditor)
#include "tst_tageditor.moc"
