#pragma once

// The session-wide caches end to end: a real server on 127.0.0.1 with the task account (see
// TaskAccount, plus whatever the test adds before it starts) and client sessions (OrvoSession in
// Network mode, logged in through the state machine) of its users. The server counts the
// requests of its user, business, customer and file modules (property loads, downloads, ...) by
// function, requesting user and named guid, and serves "FailNext" (FailNextFunction) in the
// module "CacheTestFaults".
//
// Call usePrivateUserFolders() in initTestCase. Header-only and without Q_OBJECT.

#include "business/businessserver.h"
#include "connection/clientdispatchproxy.h"
#include "business/customerserver.h"
#include "connection/clientmodule.h"
#include "files/fileserver.h"
#include "foundation/cryptoutil.h"
#include "protocol/requestevent.h"
#include "session/orvosession.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "support/servercaughtup.h"
#include "support/failnextfunction.h"
#include "support/sessionevents.h"
#include "support/taskaccount.h"
#include "support/testmodule.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "files/fileclient.h"
#include "session/usercache.h"
#include "support/picturefixture.h"
#include "support/toeventdata.h"
#include "users/userclient.h"
#include "users/userserver.h"

#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace CacheSessions {

constexpr int Wait = 15000;

// Requests of one function by requesting user and named guid (each of "guids", and "guid");
// filled in the server's session threads.
class RequestCounter
{
public:
    void add(const QString& function, const QString& user, const QStringList& guids)
    {
        QMutexLocker locker(&m_mutex);
        for (const QString& guid : guids)
            ++m_counts[key(function, user, guid)];
    }
    int count(const QString& function, const QString& user, const QString& guid) const
    {
        QMutexLocker locker(&m_mutex);
        return m_counts.value(key(function, user, guid));
    }

private:
    static QString key(const QString& function, const QString& user, const QString& guid)
    {
        return function + QLatin1Char('|') + user + QLatin1Char('|') + guid;
    }

    mutable QMutex m_mutex;
    QHash<QString, int> m_counts;
};

// A product module that counts each request before it runs it; made in place of the product's
// own (a test module of the same name takes that one's place in the session).
template<class Module>
class CountingModule : public Module
{
public:
    explicit CountingModule(RequestCounter* counter)
        : m_counter(counter)
    {
    }

    void onProcess(AppServer::ProtocolEvent* event) override
    {
        if (auto* request = qobject_cast<AppServer::RequestEvent*>(event))
            m_counter->add(request->target().functionName, request->authData().user,
                           request->param(QStringLiteral("guids")).value.toStringList()
                               + request->param(QStringLiteral("guid")).value.toStringList());
        Module::onProcess(event);
    }

private:
    RequestCounter* m_counter;
};

// One user's desktop: local settings and a session logging in to the server in Network mode.
struct Desktop
{
    Desktop()
    {
        session.setSettings(&settings);
        settings.connectionMode()->setMode(ConnectionMode::Network);
    }

    // What the server sees as the requesting user of the session's modules.
    QString user() const { return session.authData()->user; }

    // The pushes the session's caches follow; a login waits until the server delivers them.
    static QStringList cachePushes()
    {
        return { QStringLiteral("UserServer;UserSetProperties;UserModified"),
                 QStringLiteral("FileServer;FileOpen;FileModified"),
                 QStringLiteral("FileServer;FileDelete;FileDeleted"),
                 QStringLiteral("BusinessServer;BusinessSetProperties;BusinessModified"),
                 QStringLiteral("CustomerServer;CustomerSetProperties;CustomerModified") };
    }

    bool subscribed() const
    {
        const AppServer::ClientDispatchProxy* proxy = session.dispatchProxy(OrvoSession::Main);
        const QStringList ids = cachePushes();
        return std::all_of(ids.cbegin(), ids.cend(), [proxy](const QString& id) { return proxy->isSubscribed(id); });
    }

    // Announced, and the caches' pushes subscribed at the server.
    bool login()
    {
        const int before = events.count(QStringLiteral("sigLoggedIn"));
        session.setState(OrvoSession::Connecting);
        return QTest::qWaitFor([&] { return events.count(QStringLiteral("sigLoggedIn")) > before && subscribed(); },
                               Wait)
               && serverCaughtUp(session, Wait);
    }

    bool logout()
    {
        session.setState(OrvoSession::Logout);
        return QTest::qWaitFor([this] { return session.state() == OrvoSession::NotConnected; }, Wait);
    }

    // A module of the session on its main connection (secondary: file streams): send(module)
    // sends one request; true once done() turned true within Wait. The module is released
    // afterwards, since an upload still needs it once its request has been answered.
    template<class T>
    bool request(const std::function<void(T*)>& send, const std::function<bool()>& done,
                 OrvoSession::ClientType type = OrvoSession::Main)
    {
        T* module = session.template createClient<T>(type);
        if (!module)
            return false;
        send(module);
        const bool finished = QTest::qWaitFor(done, Wait);
        module->setDone();
        return finished;
    }

    OrvoSettings settings;
    OrvoSession session;
    SessionEvents events{&session};
};

class Fixture
{
public:
    static QString faultModule() { return QStringLiteral("CacheTestFaults"); }

    // Prepares the account (and what more adds), starts the server. False, with a warning, when
    // a step failed.
    bool start(const std::function<bool(AppServer::Database*, TaskAccount&)>& more = {})
    {
        RequestCounter* counter = &requests;
        server = std::make_unique<TestServer>([counter](QList<AppServer::ServerModule*>& modules) {
            modules.append(new CountingModule<AppServer::UserServer>(counter));
            modules.append(new CountingModule<AppServer::BusinessServer>(counter));
            modules.append(new CountingModule<AppServer::CustomerServer>(counter));
            modules.append(new CountingModule<AppServer::FileServer>(counter));
            modules.append(new TestModule(faultModule(), {new FailNextFunction}));
        });
        if (!server->prepare())
            return false;
        m_db.reset();
        {
            const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(*server, account);
            if (!db || (more && !more(db.get(), account))) {
                qWarning("CacheSessions: account not prepared");
                return false;
            }
        }
        if (!server->start())
            return false;
        m_db = std::make_unique<AppServer::Database>();
        m_db->init(server->server()->config()->m_dbLocation);
        return m_db->isOpen();
    }

    // The account's database, apart from the server's connections.
    AppServer::Database* database() const { return m_db.get(); }

    // A desktop of the labelled user ("admin" or a user of the account), logged in; null when
    // the login was not announced within Wait.
    std::unique_ptr<Desktop> login(const QString& label)
    {
        std::unique_ptr<Desktop> desktop = prepare(label);
        if (!desktop->login())
            return nullptr;
        return desktop;
    }

    // A desktop set up to log in as the labelled user, not logged in yet.
    std::unique_ptr<Desktop> prepare(const QString& label)
    {
        auto desktop = std::make_unique<Desktop>();
        const QString password = label == QLatin1String("admin") ? TestServer::adminPassword() : TaskAccount::password();
        const QJsonObject account{ { "url", QStringLiteral("127.0.0.1:%1").arg(server->port()) },
                                   { "user", label },
                                   { "certificate", QString::fromLatin1(server->certificate().certificate().toPem()) } };
        desktop->settings.setCurrentAccount(account);
        desktop->settings.setPassHash(desktop->settings.currentAccount(), CryptoUtil::makePassHash(password));
        return desktop;
    }

    // Stops the server and starts it again on its port: the sessions lose their connections and
    // reconnect.
    bool restart()
    {
        server->server()->config()->m_port = server->port();
        if (!server->stop())
            return false;
        server->server()->start();
        return server->server()->running();
    }

    QString guid(const QString& label) const { return account.guid(label); }

    // As by: saves values on the labelled user through the real client module.
    bool saveUser(Desktop& by, const QString& label, const QVariantMap& values)
    {
        bool saved = false;
        QObject context;
        const bool done = by.request<AppServer::UserClient>(
            [&](AppServer::UserClient* module) {
                QObject::connect(module, &AppServer::UserClient::sigSetUserProperties, &context,
                                 [&saved] { saved = true; });
                module->setUserProperties(guid(label), toEventData(values));
            },
            [&saved] { return saved; });
        if (!done)
            qWarning("CacheSessions: user %s not saved", qPrintable(label));
        return done;
    }

    // As by (the administrator): uploads bytes as the "avatarFull" picture of owner, replacing
    // the one there; the server derives the portrait and thumbnail and announces all three.
    bool uploadPicture(Desktop& by, const QString& owner, const QByteArray& bytes)
    {
        QFile source(m_work.filePath(QStringLiteral("upload.png")));
        if (!source.open(QIODevice::WriteOnly) || source.write(bytes) != bytes.size())
            return false;
        source.close();
        const QString overwrite = pictureFile(owner, PictureFixture::Full);
        bool uploaded = false;
        QObject context;
        return by.request<AppServer::FileClient>(
            [&](AppServer::FileClient* module) {
                QObject::connect(module, &AppServer::FileClient::sigFileUploaded, &context,
                                 [&uploaded] { uploaded = true; });
                module->uploadFile(owner, PictureFixture::Full, source.fileName(), overwrite);
            },
            [&uploaded] { return uploaded; }, OrvoSession::Secondary);
    }

    // A picture made by ImageMagick's convert from arguments (the name's suffix chooses the
    // format).
    QByteArray makePicture(const QStringList& arguments, const QString& name)
    {
        return PictureFixture::makePicture(m_work, arguments, name);
    }

    // The guid of owner's live file in that context; empty for none.
    QString pictureFile(const QString& owner, const QString& context) const
    {
        for (const QString& file : PictureFixture::filesOf(m_db.get(), owner)) {
            if (file.section(QLatin1Char(' '), 0, 0) == context)
                return file.section(QLatin1Char(' '), 1);
        }
        return QString();
    }

    bool deleteFile(Desktop& by, const QString& fileGuid)
    {
        bool deleted = false;
        QObject context;
        return by.request<AppServer::FileClient>(
            [&](AppServer::FileClient* module) {
                QObject::connect(module, &AppServer::FileClient::sigFileDeleted, &context,
                                 [&deleted] { deleted = true; });
                module->deleteFile(fileGuid);
            },
            [&deleted] { return deleted; });
    }

    // Once this returns, every push that admin's saves raised before has reached observer and
    // every load those pushes started there has been answered: a last change of the marker user
    // "none", whose record the observer's user cache holds, arrives after them on the same
    // connection.
    bool settle(Desktop& admin, Desktop& observer)
    {
        const QSharedPointer<SharedUserData> marker =
            observer.session.userCache()->aquire(guid(QStringLiteral("none")), true);
        const QString email = QStringLiteral("mark%1@example.org").arg(++m_marks);
        return saveUser(admin, QStringLiteral("none"), { { QStringLiteral("email"), email } })
            && QTest::qWaitFor([&] { return marker->email() == email; }, Wait);
    }

    // Before the server goes.
    void stop()
    {
        m_db.reset();
        server.reset();
    }

    RequestCounter requests;
    TaskAccount account;
    std::unique_ptr<TestServer> server;

private:
    std::unique_ptr<AppServer::Database> m_db;
    QTemporaryDir m_work;
    int m_marks = 0;
};

} // namespace CacheSessions
