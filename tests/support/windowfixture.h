#pragma once
// The program's window in a test, as the program builds it: the client's QML registrations, the
// context properties and the default locale of start-up, one OrvoSettings (on a private
// settings folder) and one OrvoSession, and qrc:/OrvoClient/AppWindow.qml. Tests drive it as a
// person would: find controls by objectName, click, type, press keys, and then check what the
// session and the server hold.
//
// Logging in goes through the login page like a user: logInNetwork() types the server, user
// name and password (the in-process TestServer's certificate is trusted for the session, as a
// confirmed certificate would be); logInLocal() types the names for the program's own embedded
// server (useEmbeddedServer()), wired to the session as a desktop run wires it.
//
// A polish loop that the window reports fails the running test (PolishLoopWatch), and so does a
// click on a control that lies beyond the window or under another control (click()).
//
// Header-only and without Q_OBJECT. Needs a QApplication (QTEST_MAIN) and the platform
// "offscreen", or Xvfb for views that draw custom scene-graph items (add_veltrane_test's XVFB).
#include "app/applicationinfo.h"
#include "application/orvoapplication.h"
#include "clientrun.h"
#include "contextproperties.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "embeddedserver.h"
#include "foundation/cryptoutil.h"
#include "qmlregistration.h"
#include "session/orvosession.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "support/builtdictionaries.h"
#include "support/polishloopwatch.h"
#include "update/updateservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

class WindowFixture
{
public:
    // Class names (and their bases) of the controls a person can reach: each needs an
    // objectName and an Accessible.name.
    static QStringList interactiveClasses()
    {
        return { QStringLiteral("QQuickAbstractButton"), QStringLiteral("QQuickTextInput"),
                 QStringLiteral("QQuickTextEdit"),      QStringLiteral("QQuickComboBox"),
                 QStringLiteral("QQuickSpinBox"),       QStringLiteral("QQuickSlider"),
                 QStringLiteral("QQuickRangeSlider"),   QStringLiteral("QQuickDial"),
                 QStringLiteral("QQuickTumbler") };
    }

    // Settings live in a folder of the fixture's own, or in configPath (a later start of the
    // program on the same machine); registrations happen once per process.
    explicit WindowFixture(const QString& configPath = QString())
        : m_configPath(configPath.isEmpty() ? m_config.path() : configPath)
        , m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
    {
        // QSettings keeps the folder it found first: tell it each time.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configPath));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_configPath);
        QCoreApplication::setApplicationName(QStringLiteral("Veltrane"));
        QCoreApplication::setOrganizationName(QStringLiteral("HalvernQuay"));
        PolishLoopWatch::install();
        BuiltDictionaries::use();
        static const bool registered = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            registerObjectTypes();
            registerSemanticTypes();
            return true;
        }();
        Q_UNUSED(registered)
    }

    ~WindowFixture()
    {
        ClientRun::closeWindow(m_engine);
        m_updateService.reset();
        if (m_session && m_session->state() != OrvoSession::NotConnected)
            m_session->shutdown();
        if (m_embedded)
            m_embedded->shutdown(false);
        m_session.reset();
        m_embedded.reset();
        m_settings.reset();
        // Settings saved after the fixture (a desktop session of the test's own) go back to the
        // folder they went to before, not into this fixture's folder after it was removed.
        qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_previousConfigHome.isEmpty() ? QDir::home().filePath(QStringLiteral(".config"))
                                                          : QFile::decodeName(m_previousConfigHome));
    }

    // The program's embedded server on its own thread for Local logins, as a default desktop run
    // has it: started by the session's first local connection, stopped once its last client has
    // gone, the per-run local-login secret. Its account lives in dataDir (kept by the caller, so
    // a later fixture finds it), on a port of the system's choice, with that certificate. Call
    // before open().
    EmbeddedServer& useEmbeddedServer(const QString& dataDir, const QString& certificatePath, const QString& keyPath)
    {
        m_embedded = std::make_unique<EmbeddedServer>(new OrvoApplication);
        AppServer::ServerConfig* config = m_embedded->server()->config();
        config->m_dbLocation = QDir(dataDir).filePath(QStringLiteral("orvo.db3"));
        config->setFilesDirectory(QDir(dataDir).filePath(QStringLiteral("files")));
        config->m_cfgPath = QDir(dataDir).filePath(QStringLiteral("server.cfg"));
        config->m_tlsCertificate = certificatePath;
        config->m_tlsKey = keyPath;
        m_embedded->setStopWhenIdle(true);
        return *m_embedded;
    }
    EmbeddedServer* embeddedServer() const { return m_embedded.get(); }

    QString configPath() const { return m_configPath; }

    // Settings loaded (and the default locale set from them, as start-up does), the session made
    // and the window shown. Call once; prepare() runs before it when given.
    bool open(const std::function<void(OrvoSettings&, OrvoSession&)>& prepare = {})
    {
        // The program enables Network mode at start ("-server"); views read it once.
        ApplicationInfo::instance()->setEnableNetworkMode(true);
        m_settings = std::make_unique<OrvoSettings>();
        m_settings->load();
        m_settings->applyDefaultLocale();
        // Qt's own texts in the settings' language, as the program has them; the translators go
        // with the settings.
        ClientRun::installTranslators(*m_settings);
        m_session = std::make_unique<OrvoSession>(m_settings.get());
        m_session->setSettings(m_settings.get());
        if (m_embedded)
            ClientRun::connectSession(*m_session, *m_embedded);
        if (prepare)
            prepare(*m_settings, *m_session);

        m_engine = std::make_unique<QQmlApplicationEngine>();
        // As the program has it; its server address comes from ServiceConfig::current().
        m_updateService = std::make_unique<UpdateService>();
        m_updateService->setVersion(ApplicationInfo::instance()->version());
        setContextProperties(*m_engine, *m_settings, *m_session, m_updateService.get());
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        if (m_windowSource.isEmpty())
            m_engine->load(QUrl(QStringLiteral("qrc:/OrvoClient/AppWindow.qml")));
        else
            m_engine->loadData(m_windowSource, QUrl(QStringLiteral("qrc:/OrvoClient/TestWindow.qml")));
        if (m_engine->rootObjects().isEmpty())
            return false;
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
        if (!m_window)
            return false;
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window))
            return false;
        // Offscreen windows are active once shown; on a virtual X display without a window
        // manager nothing activates them, and shortcuts (Escape on a dialog) need an active one.
        m_window->requestActivate();
        return QTest::qWaitForWindowActive(m_window);
    }

    // open() with a window of the test's own (QML text of an ApplicationWindow, importing what it
    // shows) in place of AppWindow.qml: for shared controls that no page shows yet.
    bool openWindow(const QByteArray& source)
    {
        m_windowSource = source;
        return open();
    }

    OrvoSettings& settings() { return *m_settings; }
    OrvoSession& session() { return *m_session; }
    // "orvoUpdateService"; exists once open() ran.
    UpdateService& updateService() { return *m_updateService; }
    QQuickWindow* window() const { return m_window; }
    QQmlApplicationEngine& engine() { return *m_engine; }

    // Network mode on the login page against a server on 127.0.0.1:port, trusting its
    // self-signed certificate in the dialog when it is offered (only that certificate); waits
    // for the announced login (waitForLogin()).
    bool logInNetwork(quint16 port, const QSslCertificate& certificate, const QString& user, const QString& password,
                      int timeoutMs = 10000)
    {
        fillNetworkLogin(port, user, password);
        return submitNetworkLogin(certificate, timeoutMs);
    }

    // The login page's fields in Network mode, not yet submitted.
    void fillNetworkLogin(quint16 port, const QString& user, const QString& password)
    {
        if (item(QStringLiteral("login.newAccount")) && item(QStringLiteral("login.newAccount"))->isVisible())
            click(QStringLiteral("login.newAccount"));
        click(QStringLiteral("login.modeNetwork"));
        type(QStringLiteral("login.server"), QStringLiteral("127.0.0.1:%1").arg(port));
        type(QStringLiteral("login.userName"), user);
        type(QStringLiteral("login.password"), password);
    }

    // Enter on the login page as it is filled, then as logInNetwork(): the certificate trusted in
    // its dialog when that is offered (only that certificate), and the wait for the announced login.
    bool submitNetworkLogin(const QSslCertificate& certificate, int timeoutMs = 10000)
    {
        return enterNetworkLogin(certificate, timeoutMs) && waitForLogin(timeoutMs);
    }

    // submitNetworkLogin() up to LoggedIn, which comes before the login is announced.
    bool enterNetworkLogin(const QSslCertificate& certificate, int timeoutMs = 10000)
    {
        QTest::keyClick(m_window, Qt::Key_Return);
        const auto dialogOpen = [this] { return isOpen(QStringLiteral("certificate.dialog")); };
        // Either way on; the final wait below reports a login that did not happen.
        static_cast<void>(QTest::qWaitFor(
            [&] { return m_session->state() == OrvoSession::LoggedIn || dialogOpen(); }, timeoutMs));
        if (dialogOpen()) {
            // Clicked once the dialog has finished opening, and only for the expected certificate.
            const QString expected = QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
            QObject* dialog = object(QStringLiteral("certificate.dialog"));
            if (!QTest::qWaitFor([&] { return dialog->property("opened").toBool(); }, timeoutMs))
                return false;
            if (!QTest::qWaitFor([&] { return text(QStringLiteral("certificate.fingerprint")) == expected; }, timeoutMs)) {
                qWarning("WindowFixture: the dialog shows %s", qPrintable(text(QStringLiteral("certificate.fingerprint"))));
                return false;
            }
            click(QStringLiteral("certificate.trust"));
        }
        return waitForState(OrvoSession::LoggedIn, timeoutMs);
    }

    // A window without the login page (openWindow()): the Network account on 127.0.0.1:port
    // stored with its certificate and password, as a former login left it, and its login
    // started; the caller waits for what it needs (LoggedIn, sigLoggedIn).
    void startStoredLogin(quint16 port, const QSslCertificate& certificate, const QString& user, const QString& password)
    {
        m_settings->connectionMode()->setMode(ConnectionMode::Network);
        m_settings->setCurrentAccount(QJsonObject{ { "url", QStringLiteral("127.0.0.1:%1").arg(port) },
                                                   { "user", user },
                                                   { "certificate", QString::fromLatin1(certificate.toPem()) } });
        m_settings->setPassHash(m_settings->currentAccount(), CryptoUtil::makePassHash(password));
        m_session->setState(OrvoSession::Connecting);
    }

    // Local mode on the login page: a new account with these names (empty names: the stored
    // account as offered), submitted with Enter; waits for the announced login.
    bool logInLocal(const QString& firstName = QString(), const QString& lastName = QString(), int timeoutMs = 20000)
    {
        if (!firstName.isEmpty()) {
            if (item(QStringLiteral("login.newAccount")) && item(QStringLiteral("login.newAccount"))->isVisible())
                click(QStringLiteral("login.newAccount"));
            click(QStringLiteral("login.modeLocal"));
            type(QStringLiteral("login.firstName"), firstName);
            type(QStringLiteral("login.lastName"), lastName);
        }
        QTest::keyClick(m_window, Qt::Key_Return);
        return waitForLogin(timeoutMs);
    }

    bool waitForState(OrvoSession::State state, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_session->state() == state; }, timeoutMs);
    }

    // LoggedIn and announced: the window shows its pages from then on.
    bool waitForLogin(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return m_session->state() == OrvoSession::LoggedIn && m_session->loginAnnounced(); },
                               timeoutMs);
    }

    // Clicks the logout entry and waits until the session has ended.
    bool logOut(int timeoutMs = 10000)
    {
        click(QStringLiteral("shell.logout"));
        return waitForState(OrvoSession::NotConnected, timeoutMs);
    }

    // Any object of that objectName below the window, popups (dialogs) included, which are no
    // items.
    QObject* object(const QString& objectName) const
    {
        if (QQuickItem* found = item(objectName))
            return found;
        // A popup is a QObject child of the item that declares it, and items a Repeater made
        // have no QObject parent in the window: ask each item for its own children.
        QObject* found = nullptr;
        walk([&](QQuickItem* candidate) {
            if (!found)
                found = candidate->findChild<QObject*>(objectName, Qt::FindDirectChildrenOnly);
        });
        if (found)
            return found;
        return m_window ? m_window->findChild<QObject*>(objectName) : nullptr;
    }

    // Whether the item or popup of that name exists and shows.
    bool isOpen(const QString& objectName) const
    {
        QObject* found = object(objectName);
        return found && found->property("visible").toBool();
    }

    // Waits until the popup of that name has finished opening: during its enter transition its
    // controls move and scale, so a click computed then may land on a neighbour.
    bool waitUntilOpened(const QString& objectName, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor(
            [&] {
                QObject* popup = object(objectName);
                return popup && popup->property("opened").toBool();
            },
            timeoutMs);
    }

    // The first item of that objectName anywhere in the window: items, popup contents, delegates.
    // One that shows wins over hidden ones of the same name (a page kept loaded in an area the
    // window does not show).
    QQuickItem* item(const QString& objectName) const
    {
        QQuickItem* found = nullptr;
        QQuickItem* shown = nullptr;
        walk([&](QQuickItem* candidate) {
            if (shown || candidate->objectName() != objectName)
                return;
            if (!found)
                found = candidate;
            if (candidate->isVisible())
                shown = candidate;
        });
        return shown ? shown : found;
    }

    // Every item of the window once, in the order of the visual tree (the overlay with its
    // popups included), then objects that are only QObject children.
    void walk(const std::function<void(QQuickItem*)>& visit) const
    {
        if (!m_window)
            return;
        QSet<QQuickItem*> seen;
        std::function<void(QQuickItem*)> descend = [&](QQuickItem* item) {
            if (!item || seen.contains(item) || !isMade(item))
                return;
            seen.insert(item);
            visit(item);
            for (QQuickItem* child : item->childItems())
                descend(child);
            for (QObject* child : item->children()) {
                if (auto* childItem = qobject_cast<QQuickItem*>(child))
                    descend(childItem);
            }
        };
        descend(m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem() : m_window->contentItem());
    }

    // Lets the window draw two frames. Layouts place their items when the window polishes, just
    // before a frame: an item's place read between a change and that frame is where it was, so a
    // click computed then lands beside it. Frames may be swapped on a render thread; they are
    // counted in this thread.
    void settle() const
    {
        if (!m_window || !m_window->isExposed())
            return;
        // The count lives on the heap: a frame queued before the disconnect is still delivered
        // afterwards, and would write into this call's stack once it has returned.
        const auto swapped = std::make_shared<int>(0);
        const QMetaObject::Connection counting = QObject::connect(
            m_window, &QQuickWindow::frameSwapped, m_window, [swapped] { ++*swapped; }, Qt::QueuedConnection);
        m_window->update();
        static_cast<void>(QTest::qWaitFor(
            [&] {
                if (*swapped == 1)
                    m_window->update();
                return *swapped >= 2;
            },
            2000));
        QObject::disconnect(counting);
    }

    // Clicks the middle of the item once the window has laid it out and no popup is opening or
    // closing; fails the test when there is none or it cannot be clicked.
    void click(const QString& objectName)
    {
        settle();
        waitWhilePopupsMove();
        QQuickItem* target = item(objectName);
        QVERIFY2(target, qPrintable(QStringLiteral("no item ") + objectName));
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(objectName + QStringLiteral(" not clickable")));
        // A person scrolls to a control that the view holds out of sight before clicking it.
        if (!inSight(target))
            reveal(objectName);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        const QPoint at = centre.toPoint();
        QVERIFY2(QRect(QPoint(), m_window->size()).contains(at),
                 qPrintable(QStringLiteral("%1 lies outside the window (at %2, %3 of %4 × %5)")
                                .arg(objectName).arg(at.x()).arg(at.y()).arg(m_window->width()).arg(m_window->height())));
        QQuickItem* hit = mouseTargetAt(m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem()
                                                                                : m_window->contentItem(),
                                        centre);
        // A click that something else covers (a bar pinned over a scrolled page, a neighbour
        // laid over it) would do what that does: the test would go on from a wrong state.
        QVERIFY2(!hit || reaches(hit, target),
                 qPrintable(QStringLiteral("the click on %1 lands on %2").arg(objectName, describe(hit))));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    }

    // Whether the item's middle lies in the window and inside every item above it that clips.
    bool inSight(QQuickItem* item) const
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (!QRectF(QPointF(), m_window->size()).contains(centre))
            return false;
        for (QQuickItem* above = item->parentItem(); above; above = above->parentItem()) {
            if (above->clip() && !above->contains(above->mapFromScene(centre)))
                return false;
        }
        return true;
    }

    // The item a press at that point of the scene reaches first: the topmost one in paint order
    // that takes the left button, inside every clipping item above it. Disabled and hidden items
    // let the press through, and so does the popups' overlay (it keeps a press only for a modal
    // popup, whose own items are then the topmost).
    static QQuickItem* mouseTargetAt(QQuickItem* item, const QPointF& scenePoint)
    {
        if (!item->isVisible() || !item->isEnabled())
            return nullptr;
        // The overlay, and an item that takes the mouse only for its pointer handlers (which let a
        // press they do not want go on to the items below).
        const bool passesOn = item->inherits("QQuickOverlay") || isPlainItem(item);
        const QPointF local = item->mapFromScene(scenePoint);
        if (item->clip() && !item->contains(local))
            return nullptr;
        QList<QQuickItem*> children = item->childItems();
        std::stable_sort(children.begin(), children.end(),
                         [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
        for (auto child = children.crbegin(); child != children.crend(); ++child) {
            if (QQuickItem* hit = mouseTargetAt(*child, scenePoint))
                return hit;
        }
        return !passesOn && (item->acceptedMouseButtons() & Qt::LeftButton) && item->contains(local) ? item : nullptr;
    }

    // Whether the item is a bare Item of QML (its own type or a component made on one), which
    // takes the mouse only through pointer handlers.
    static bool isPlainItem(const QQuickItem* item)
    {
        const QMetaObject* type = item->metaObject();
        while (type && (QByteArray(type->className()).contains("_QMLTYPE_")
                        || QByteArray(type->className()).contains("_QML_")))
            type = type->superClass();
        return type == &QQuickItem::staticMetaObject;
    }

    // Whether a press that hit lands on the target: the target itself, a part of it, the control
    // it is a part of, or the mouse area laid over it beside it.
    static bool reaches(QQuickItem* hit, QQuickItem* target)
    {
        return hit == target || target->isAncestorOf(hit) || hit->isAncestorOf(target)
            || hit->parentItem() == target->parentItem();
    }

    // The item and up to three items it lies in, by objectName or class: for a failure message.
    static QString describe(QQuickItem* item)
    {
        QStringList path;
        for (QQuickItem* at = item; at && path.size() < 4; at = at->parentItem())
            path << (at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : at->objectName());
        return path.join(QLatin1String(" < "));
    }

    // Scrolls the nearest Flickable around the item of that name (a page, a ScrollView) until the
    // item stands in the middle of its view, or as near as the content allows.
    void reveal(const QString& objectName)
    {
        settle();
        QQuickItem* target = item(objectName);
        QVERIFY2(target, qPrintable(QStringLiteral("no item ") + objectName));
        QQuickItem* flickable = target->parentItem();
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        if (!flickable)
            return;
        QQuickItem* content = flickable->property("contentItem").value<QQuickItem*>();
        const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
        const qreal room = flickable->height() - target->height();
        const qreal most = qMax<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
        flickable->setProperty("contentY", qBound<qreal>(0, top - room / 2, most));
        settle();
    }

    // Gives the field the focus, selects what it holds and types text over it.
    void type(const QString& objectName, const QString& text)
    {
        QQuickItem* target = item(objectName);
        QVERIFY2(target, qPrintable(QStringLiteral("no item ") + objectName));
        target->forceActiveFocus();
        QMetaObject::invokeMethod(target, "selectAll");
        if (text.isEmpty())
            QTest::keyClick(m_window, Qt::Key_Delete);
        typeKeys(text);
    }

    // Types text into whatever has the keyboard focus, one key event a character.
    void typeKeys(const QString& text)
    {
        for (const QChar c : text) {
            // QtTest types into widgets only; a window gets each character as a key event.
            const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Press, m_window, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, m_window, key, QString(c), Qt::NoModifier);
        }
    }

    // Waits until no popup of the window is in its enter or exit transition. A modal dialog that
    // fades out still takes every click on the window, so a click right after its confirmation
    // would be lost; a person waits for it to go, and on a fast machine a test might not.
    void waitWhilePopupsMove(int timeoutMs = 5000) const
    {
        const auto moving = [this] {
            bool found = false;
            walk([&](QQuickItem* candidate) {
                for (QObject* child : candidate->children()) {
                    if (!found && child->inherits("QQuickPopup") && child->property("visible").toBool()
                        && !child->property("opened").toBool())
                        found = true;
                }
            });
            return found;
        };
        if (!QTest::qWaitFor([&] { return !moving(); }, timeoutMs))
            qWarning("WindowFixture: a popup is still opening or closing after %d ms", timeoutMs);
    }

    QString text(const QString& objectName) const
    {
        QQuickItem* target = item(objectName);
        return target ? target->property("text").toString() : QString();
    }

    // Visible, reachable controls that lack an objectName or an Accessible.name, described as
    // "class objectName (accessible name) in the nearest named item around it" each; empty when
    // every control can be found by a test and a screen reader.
    QStringList accessibilityFaults() const
    {
        QStringList faults;
        walk([&](QQuickItem* candidate) {
            if (!candidate->isVisible() || !isInteractive(candidate) || isInsideControl(candidate))
                return;
            const QString name = accessibleName(candidate);
            if (candidate->objectName().isEmpty() || name.isEmpty())
                faults << QStringLiteral("%1 \"%2\" (accessible \"%3\") in \"%4\"")
                              .arg(QLatin1String(candidate->metaObject()->className()), candidate->objectName(), name,
                                   namedAncestor(candidate));
        });
        return faults;
    }

    // Visible controls a person cannot read whole: reaching past the window's right edge (the
    // pages scroll up and down, never sideways), or with a text of their own elided.
    QStringList cutOffControls() const
    {
        QStringList faults;
        const qreal right = m_window->width();
        walk([&](QQuickItem* candidate) {
            if (!candidate->isVisible() || !isInteractive(candidate) || isInsideControl(candidate))
                return;
            const QRectF shown = candidate->mapRectToScene(QRectF(0, 0, candidate->width(), candidate->height()));
            bool elided = false;
            std::function<void(QQuickItem*)> texts = [&](QQuickItem* item) {
                elided = elided || (item->isVisible() && item->property("truncated").toBool());
                for (QQuickItem* child : item->childItems())
                    texts(child);
            };
            // The control's own parts: a button's label, a field's hint.
            for (QQuickItem* part : candidate->childItems())
                texts(part);
            if (shown.right() > right + 0.5 || elided)
                faults << QStringLiteral("%1 \"%2\" (%3) ends at %4 of %5%6")
                              .arg(QLatin1String(candidate->metaObject()->className()), candidate->objectName(),
                                   accessibleName(candidate))
                              .arg(shown.right())
                              .arg(right)
                              .arg(elided ? QStringLiteral(", text elided") : QString());
        });
        return faults;
    }

private:
    // Whether the item is made whole. A list makes the rows beyond its visible ones a few
    // bindings at a time between events, already in the item tree: such a row may carry its
    // text before its name, and is judged once it is complete.
    static bool isMade(QQuickItem* item)
    {
        struct Completion : QQuickItem
        {
            using QQuickItem::isComponentComplete;
        };
        return static_cast<Completion*>(item)->isComponentComplete();
    }

    static bool isInteractive(const QQuickItem* item)
    {
        for (const QString& className : interactiveClasses()) {
            if (item->inherits(className.toLatin1().constData()))
                return true;
        }
        return false;
    }

    static QString namedAncestor(const QQuickItem* item)
    {
        for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
            if (!parent->objectName().isEmpty())
                return parent->objectName();
        }
        return QString();
    }

    // The text input inside a combo box or spin box belongs to that control, which carries the
    // names.
    static bool isInsideControl(const QQuickItem* item)
    {
        for (const QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem()) {
            if (parent->inherits("QQuickComboBox") || parent->inherits("QQuickSpinBox"))
                return true;
        }
        return false;
    }

    // The attached Accessible object is a QObject child of its item.
    static QString accessibleName(const QQuickItem* item)
    {
        for (QObject* child : item->children()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                return child->property("name").toString();
        }
        return QString();
    }

    QTemporaryDir m_config;
    QString m_configPath;
    QByteArray m_previousConfigHome;
    std::unique_ptr<OrvoSettings> m_settings;
    std::unique_ptr<EmbeddedServer> m_embedded;
    std::unique_ptr<OrvoSession> m_session;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<UpdateService> m_updateService;
    QByteArray m_windowSource;
    QQuickWindow* m_window = nullptr;
};
