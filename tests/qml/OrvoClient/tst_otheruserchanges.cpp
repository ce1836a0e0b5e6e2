// What the window shows of changes made in another session: the shell's user name follows a
// rename by the administrator without a reload, the shell's round photo follows a portrait the
// administrator uploads, and an editor's notice names the user who changed its object, with the
// time since, until the editor is cleared; a name holding "$&", "%2" or the like shows as written.

#include "support/connectedsession.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include "files/fileclient.h"
#include "session/dirtyobject.h"
#include "framework/imagepainter.h"
#include "session/othermodify.h"
#include "users/userclient.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QTemporaryDir>

#include <memory>

namespace {

// An editor's part of a page: a dirty object in the session and the shared notice over it.
const char* const EditorSource = R"(
import QtQuick 2.15
import OrvoClient 1.0
import "framework"

Item {
    id: host
    objectName: "editorHost"
    width: 480
    height: 160
    z: 1000
    property int reloads: 0
    property DirtyObject dirtyObject: DirtyObject { session: orvoSession }

    DirtyNotice {
        width: parent.width
        page: "editor"
        dirtyObject: host.dirtyObject
        onReloadRequested: host.reloads++
    }
}
)";

} // namespace

// Each test opens its own window logged in as aberg and lets a change come from outside it.
// Renames and portraits go through m_admin, a second session on the same server that initTestCase
// connects once for the whole run; the notice tests call the DirtyObject of a placed editor
// directly. Names written to the server outlast a test, so whoever renames aberg has to put Berg
// back, since shellFollowsRename starts by expecting it.
class tst_OtherUserChanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void shellFollowsRename();
    void noticeNamesOtherUser();
    void noticeShowsTheNameAsWritten_data();
    void noticeShowsTheNameAsWritten();
    void shellPhotoFollowsNewPortrait();

private:
    // The window logged in as Anna Berg.
    void logInAnna(WindowFixture& fixture);
    // The administrator's change of Anna's properties through the user module, answered.
    void renameAnna(const QString& firstname, const QString& lastname);
    // The same for the user of that label.
    void renameUser(const QString& label, const QString& firstname, const QString& lastname);
    // The administrator's upload of a picture of one colour as Anna's photo, answered.
    void uploadPortraitOfAnna(const QColor& colour);
    // Returns null if the QML can't be built; otherwise the window's content item owns the editor,
    // so callers don't delete it.
    QQuickItem* placeEditor(WindowFixture& fixture);
    void checkAccessibility(WindowFixture& fixture);

    TestServer m_server;
    TaskAccount m_account;
    // Declared last and therefore destroyed first, while m_server still exists.
    std::unique_ptr<OrvoSession> m_admin;
};

void tst_OtherUserChanges::initTestCase()
{
    // A skip in initTestCase skips the test functions of the whole class as well.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    {
        // The names are written straight to the database before the server starts, and the block
        // releases db before that start. "Ada Admin" is the name noticeNamesOtherUser expects.
        auto db = TestServerSetup::accountDatabase(m_server, m_account);
        QVERIFY(db);
        QVERIFY(m_account.setText(db.get(), QStringLiteral("field_firstname_data"), QStringLiteral("admin"),
                                  QStringLiteral("Ada")));
        QVERIFY(m_account.setText(db.get(), QStringLiteral("field_lastname_data"), QStringLiteral("admin"),
                                  QStringLiteral("Admin")));
    }
    QVERIFY(m_server.start());

    m_admin = std::make_unique<OrvoSession>();
    QVERIFY(ConnectedSession::connect(*m_admin, m_server,
                                      AppServer::AuthData(TestServer::adminName(), TestServer::adminPassForm())));
}

void tst_OtherUserChanges::logInAnna(WindowFixture& fixture)
{
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("shell.page")));
}

void tst_OtherUserChanges::renameAnna(const QString& firstname, const QString& lastname)
{
    renameUser(QStringLiteral("aberg"), firstname, lastname);
}

// Returns once the server has answered, so a caller can go on to check what the rename causes in
// the window.
void tst_OtherUserChanges::renameUser(const QString& label, const QString& firstname, const QString& lastname)
{
    auto* users = m_admin->createClient<AppServer::UserClient>(OrvoSession::Main);
    QVERIFY(users);
    // The spy has to exist before the request goes out; wait() then runs the event loop until the
    // signal comes, for five seconds at most.
    QSignalSpy answered(users, &AppServer::UserClient::sigSetUserProperties);
    users->setUserProperties(m_account.guid(label),
                             {AppServer::EventData(QStringLiteral("firstname"), firstname),
                              AppServer::EventData(QStringLiteral("lastname"), lastname)});
    QVERIFY(answered.wait());
    users->setDone();
}

void tst_OtherUserChanges::uploadPortraitOfAnna(const QColor& colour)
{
    // The directory and the picture in it are removed when the function returns, so the wait for
    // the answer below also keeps the file in place during the upload.
    QTemporaryDir work;
    const QString path = work.filePath(QStringLiteral("portrait.png"));
    // One plain colour, saved without loss as PNG, keeps the centre pixel the same however the 300
    // x 200 picture is scaled or cropped.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(colour);
    QVERIFY(picture.save(path));

    auto* files = m_admin->createClient<AppServer::FileClient>(OrvoSession::Secondary);
    QVERIFY(files);
    // The module answers on its connection's thread: the answer is taken queued into this one.
    QObject context;
    bool uploaded = false;
    // The context also ends the connection when the function returns, so the lambda can't write to
    // uploaded after that variable is gone.
    connect(files, &AppServer::FileClient::sigFileUploaded, &context, [&uploaded] { uploaded = true; });
    QVERIFY(files->uploadFile(m_account.guid(QStringLiteral("aberg")), QStringLiteral("avatarFull"), path));
    QTRY_VERIFY_WITH_TIMEOUT(uploaded, 20000);
    files->setDone();
}

QQuickItem* tst_OtherUserChanges::placeEditor(WindowFixture& fixture)
{
    QQmlComponent component(&fixture.engine());
    // The source comes from the string; the URL is the base for its relative import, so
    // "framework" resolves to qrc:/OrvoClient/framework.
    component.setData(EditorSource, QUrl(QStringLiteral("qrc:/OrvoClient/EditorHost.qml")));
    // The source uses orvoSession without defining it, so it is created in the root context, where
    // that name is looked up.
    auto* editor = qobject_cast<QQuickItem*>(component.create(fixture.engine().rootContext()));
    if (!editor) {
        qWarning("%s", qPrintable(component.errorString()));
        return nullptr;
    }
    // The QObject parent governs the lifetime, the item parent puts the editor into the window's
    // scene; setting one doesn't set the other.
    editor->setParent(fixture.window()->contentItem());
    editor->setParentItem(fixture.window()->contentItem());
    return editor;
}

void tst_OtherUserChanges::checkAccessibility(WindowFixture& fixture)
{
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
}

void tst_OtherUserChanges::shellFollowsRename()
{
    WindowFixture fixture;
    logInAnna(fixture);
    QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("Anna Berg"));

    renameAnna(QStringLiteral("Anna"), QStringLiteral("Neumann"));
    QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("Anna Neumann"));
    // Restores the name for the other tests and shows that a second change is followed too.
    renameAnna(QStringLiteral("Anna"), QStringLiteral("Berg"));
    QTRY_COMPARE(fixture.text(QStringLiteral("shell.userName")), QStringLiteral("Anna Berg"));
}

void tst_OtherUserChanges::noticeNamesOtherUser()
{
    WindowFixture fixture;
    logInAnna(fixture);
    QQuickItem* editor = placeEditor(fixture);
    QVERIFY(editor);
    auto* dirty = editor->property("dirtyObject").value<DirtyObject*>();
    QVERIFY(dirty);
    QVERIFY(!fixture.isOpen(QStringLiteral("editor.otherModify")));
    QVERIFY(!fixture.isOpen(QStringLiteral("editor.unsaved")));

    // Only a guid is handed over. The notice has to be open at once, while its text is polled
    // because the name may arrive later.
    dirty->processModifyByOtherUser(TestServer::adminGuid());
    QVERIFY(fixture.isOpen(QStringLiteral("editor.otherModify")));
    QTRY_COMPARE(fixture.text(QStringLiteral("editor.otherModify.text")), QStringLiteral("Geändert von Ada Admin · Jetzt"));
    dirty->setToDirty();
    QVERIFY(fixture.isOpen(QStringLiteral("editor.unsaved")));
    QCOMPARE(fixture.text(QStringLiteral("editor.unsaved")), QStringLiteral("Ungespeicherte Änderungen"));
    checkAccessibility(fixture);

    // The host's handler only counts the request and leaves the DirtyObject as it is, so clear()
    // is called separately below.
    fixture.click(QStringLiteral("editor.reload"));
    QCOMPARE(editor->property("reloads").toInt(), 1);

    dirty->clear();
    QVERIFY(!fixture.isOpen(QStringLiteral("editor.otherModify")));
    QVERIFY(!fixture.isOpen(QStringLiteral("editor.unsaved")));
}

// Characters that a text replacement would read as its own patterns go into the notice as they
// are.
void tst_OtherUserChanges::noticeShowsTheNameAsWritten_data()
{
    // The "$" rows are patterns of JavaScript's String.replace, "%2" is a placeholder of
    // QString::arg. Replacing "%1" in "von %1" with "Gina $&", for instance, would give "von Gina
    // %1", because "$&" stands for the matched text.
    QTest::addColumn<QString>("lastname");
    QTest::newRow("$&") << QStringLiteral("$&");
    QTest::newRow("$1 and $$") << QStringLiteral("$1 und $$");
    QTest::newRow("$` and $'") << QStringLiteral("$` und $'");
    QTest::newRow("%2") << QStringLiteral("%2");
}

void tst_OtherUserChanges::noticeShowsTheNameAsWritten()
{
    QFETCH(QString, lastname);
    // Renamed before the login, so the new name is already stored when the window's session
    // starts. Gina is used because the shell tests rely on the name of aberg.
    renameUser(QStringLiteral("gina"), QStringLiteral("Gina"), lastname);
    WindowFixture fixture;
    logInAnna(fixture);
    QQuickItem* editor = placeEditor(fixture);
    QVERIFY(editor);
    auto* dirty = editor->property("dirtyObject").value<DirtyObject*>();
    QVERIFY(dirty);
    dirty->processModifyByOtherUser(m_account.guid(QStringLiteral("gina")));
    // A single arg() doesn't scan the text it inserts, so the row "%2" expects "Geändert von Gina
    // %2 · Jetzt".
    QTRY_COMPARE(fixture.text(QStringLiteral("editor.otherModify.text")),
                 QStringLiteral("Geändert von Gina %1 · Jetzt").arg(lastname));
}

void tst_OtherUserChanges::shellPhotoFollowsNewPortrait()
{
    WindowFixture fixture;
    logInAnna(fixture);
    auto* photo = qobject_cast<ImagePainter*>(fixture.item(QStringLiteral("shell.userPhoto")));
    QVERIFY(photo);
    QVERIFY(photo->round());
    // Decodes the photo's current picture anew on each call, which lets the polling below see a
    // change.
    const auto shown = [photo] {
        return QImage::fromData(QByteArray::fromBase64(photo->asBase64().toLatin1()), "PNG");
    };
    // Without a picture this gives an invalid colour, which equals neither expected one, so the
    // polling goes on.
    const auto centre = [&shown] {
        const QImage image = shown();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    };

    uploadPortraitOfAnna(Qt::green);
    QTRY_COMPARE_WITH_TIMEOUT(centre(), QColor(Qt::green), 20000);
    const QImage round = shown();
    QCOMPARE(round.size(), QSize(32, 32));
    // The corners must be transparent if the photo is cut to a circle: the middle of pixel (0, 0)
    // lies about 21.9 from the centre of the 32 x 32 picture, beyond the radius of 16.
    QCOMPARE(round.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(round.pixelColor(31, 31).alpha(), 0);

    // A second, different colour shows that an existing portrait is replaced; the green one still
    // on display can't satisfy the check.
    uploadPortraitOfAnna(Qt::red);
    QTRY_COMPARE_WITH_TIMEOUT(centre(), QColor(Qt::red), 20000);
    checkAccessibility(fixture);
}

QTEST_MAIN(tst_OtherUserChanges)
#include "tst_otheruserchanges.moc"
