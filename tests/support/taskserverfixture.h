#pragma once

// A module of the task account over the wire ("TaskServer" unless the setup names another): a
// real server on 127.0.0.1 with a TaskAccount, one session per user of it (or per session the
// setup names), each listening to the setup's pushes (every task push and the creation of
// messages unless it names others). Rows are read with the sqlite3 shell, apart from the server.
//
// Pushes of one session arrive in order, so a test learns that a request pushed nothing by
// changing a marker entity of the module afterwards (as the administrator): once that push has
// reached a session, every push the request raised for it has reached it too. Header-only.

#include "db/database.h"
#include "support/pushlistener.h"
#include "support/pushlog.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

class TaskServerFixture
{
public:
    static constexpr int Wait = 10000;

    // What the fixture serves; set before start(). The defaults serve the task module.
    struct Setup
    {
        QString module = QStringLiteral("TaskServer");
        // The marker: its entity type, the parent it lies below (none when empty), so that
        // sessions with context rights only hear of it, and the change function and push of it.
        qint32 markerType = TaskAccount::TaskType;
        QString markerParent;
        QString markerChange = QStringLiteral("TaskSetProperties");
        QString markerPush = QStringLiteral("TaskServer;TaskSetProperties;TaskModified");
        // What every session listens to; empty: pushIds().
        QStringList pushIds;
        // Each "user", or "user n" for a further session of it; empty: every user of the account
        // and the extraUsers of start().
        QStringList sessions;
        // The module of the marker's change function; empty: module.
        QString markerModule;
        // Modules of the test's own that every session gets besides the product's.
        TestServer::ModuleFactory modules;
    };

    static QString module() { return QStringLiteral("TaskServer"); }
    // Push ids.
    static QString created() { return QStringLiteral("TaskServer;TaskCreate;TaskCreated"); }
    static QString deleted() { return QStringLiteral("TaskServer;TaskDelete;TaskDeleted"); }
    static QString modified() { return QStringLiteral("TaskServer;TaskSetProperties;TaskModified"); }
    static QString modifiedSubscription()
    {
        return QStringLiteral("TaskServer;TaskSetProperties;TaskModifiedSubscription");
    }
    static QString activeChanged() { return QStringLiteral("TaskServer;TaskSetActive;ActiveStateChanged"); }
    static QString projectChanged() { return QStringLiteral("TaskServer;TaskSetProject;ProjectChanged"); }
    static QString subscriptionChanged()
    {
        return QStringLiteral("TaskServer;TaskSetSubscription;SubscriptionStateChanged");
    }
    static QString mailCreated() { return QStringLiteral("MailServer;MailCreate;MailCreated"); }
    static QStringList pushIds()
    {
        return {created(),     deleted(),        modified(),   modifiedSubscription(), activeChanged(),
                projectChanged(), subscriptionChanged(), mailCreated()};
    }
    // How notices name a user of the account.
    static QString actorText(const QString& user)
    {
        static const QMap<QString, QString> names{{"aberg", "Anna Berg"}, {"gina", "Gina Rauch"},
                                                  {"none", "Nils Ohne"}, {"owner", "Olga Eigen"}};
        return QStringLiteral("%1 (@%2)").arg(names.value(user), user);
    }
    // A well-formed guid that no entity has.
    static QString unknownGuid() { return QStringLiteral("{00000000-0000-4000-8000-00000000beef}"); }

    // Prepares the account (and whatever more adds before the server starts, such as the
    // extraUsers, who log in with TaskAccount::password()), starts the server and connects every
    // user. False, with a warning, when a step failed.
    bool start(const std::function<bool(AppServer::Database*, TaskAccount&)>& more = {},
               const QStringList& extraUsers = {})
    {
        m_users = setup.sessions.isEmpty() ? TaskAccount::users() + extraUsers : setup.sessions;
        m_server = std::make_unique<TestServer>(setup.modules);
        if (!m_server->prepare())
            return false;
        {
            const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(*m_server, account);
            if (!db || !account.addEntity(db.get(), QStringLiteral("marker"), setup.markerType)
                || (!setup.markerParent.isEmpty() && !account.addChild(db.get(), setup.markerParent, "marker"))
                || (more && !more(db.get(), account)))
                return fail("account not prepared");
        }
        if (!m_server->start())
            return fail("server not started");
        m_db.init(path());
        if (!m_db.isOpen())
            return fail("no database");
        for (const QString& user : qAsConst(m_users)) {
            if (!connect(user))
                return fail("user not connected");
        }
        return true;
    }

    void stop()
    {
        m_pushes.clear();
        m_peers.clear();
        m_db.close();
        m_server.reset();
    }

    // Every connected session, the administrator's first unless the setup orders them otherwise.
    QStringList users() const { return m_users; }
    // The user of a session, "aberg" of "aberg 2".
    static QString userOf(const QString& session) { return session.section(QLatin1Char(' '), 0, 0); }
    AppServer::Database* database() { return &m_db; }
    // The running server, for sessions of the test's own (and tests that stop and restart it).
    TestServer& server() { return *m_server; }
    QString path() const { return m_server->server()->config()->m_dbLocation; }
    QString guid(const QString& label) const { return account.guid(label); }

    // The request to the module with labels resolved inside its values.
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        return m_peers.at(session)->ask(setup.module, function, account.resolved(params));
    }

    // A new "open" task labelled label: below the labelled parent (none when empty), created by
    // the labelled creator (the administrator when empty), private when asked.
    bool addTask(const QString& label, const QString& parent, const QString& creator = QString(),
                 bool makePrivate = false)
    {
        return account.addEntity(&m_db, label, TaskAccount::TaskType, creator.isEmpty() ? QString() : guid(creator))
               && (parent.isEmpty() || account.addChild(&m_db, parent, label))
               && (!makePrivate || account.setPrivate(&m_db, label));
    }
    // A link row of the stored option (such as "subscription" or "child") from one labelled
    // entity to another, written past the link store's checks.
    bool addLink(const QString& option, const QString& from, const QString& to)
    {
        return SqlRows::run(&m_db,
                            QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id,"
                                           " field_option_id, field_context_id) SELECT a.entity_id, b.entity_id,"
                                           " o.id, 0 FROM entity_data a, entity_data b, field_relative_options o"
                                           " WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?"),
                            {guid(from), guid(to), option});
    }

    QStringList shell(const QString& sql) const
    {
        bool ok = false;
        const QStringList lines = SqlRows::shell(path(), sql, &ok);
        if (!ok)
            qWarning() << "shell failed for" << sql;
        return lines;
    }
    QString cell(const QString& sql) const { return shell(sql).value(0); }
    // A digest of every row of the file.
    QString snapshot() const { return cell(QStringLiteral(".sha3sum")); }
    // The stored name of the labelled entity, a null text for none. Guids are the server's own
    // braced UUID texts, safe inside the shell's statement.
    QString nameOf(const QString& label) const
    {
        return cell(QStringLiteral("SELECT field_value FROM field_name_data JOIN entity_data USING (entity_id)"
                                   " WHERE guid = '%1'").arg(guid(label)));
    }
    // The number the user sees for the labelled entity ("#12"), 0 for none.
    int displayId(const QString& label) const
    {
        return cell(QStringLiteral("SELECT display_id FROM field_displayid_data JOIN entity_data USING (entity_id)"
                                   " WHERE guid = '%1'").arg(guid(label))).toInt();
    }
    // The stored status name ("open", "paused", ...) of the labelled task or project.
    QString statusOf(const QString& label) const
    {
        return cell(QStringLiteral("SELECT o.field_value FROM field_status_data s JOIN field_status_options o"
                                   " ON o.id = s.field_value_id JOIN entity_data e USING (entity_id)"
                                   " WHERE e.guid = '%1'").arg(guid(label)));
    }
    // Every row of the file, as the shell dumps it.
    QStringList dump() const { return shell(QStringLiteral(".dump")); }
    // The stored links of the option from the labelled entity, as labels, sorted. Guids are
    // the server's own braced UUID texts, safe inside the shell's statement.
    QStringList linksFrom(const QString& label, const QString& option) const
    {
        QStringList labels = account.labels(shell(
            QStringLiteral("SELECT b.guid FROM field_relative_data r JOIN entity_data a ON a.entity_id = r.entity_id"
                           " JOIN entity_data b ON b.entity_id = r.field_value_id"
                           " JOIN field_relative_options o ON o.id = r.field_option_id"
                           " WHERE a.guid = '%1' AND o.field_value = '%2'")
                .arg(guid(label), option)));
        labels.sort();
        return labels;
    }
    // The messages (text, creator label, recipient labels sorted and joined by ",") newer than
    // the entity id from, in creation order.
    QStringList messagesSince(int from) const
    {
        QStringList messages;
        const QStringList rows = shell(
            QStringLiteral("SELECT m.entity_id, c.guid FROM entity_data m JOIN types_entity t ON t.id = m.entity_type"
                           " JOIN entity_data c ON c.entity_id = m.creator WHERE t.entity_type = 'mail'"
                           " AND m.entity_id > %1 ORDER BY m.entity_id").arg(from));
        for (const QString& row : rows) {
            const QString id = row.section(QLatin1Char('|'), 0, 0);
            const QString text = cell(QStringLiteral("SELECT field_value FROM field_explanation_data"
                                                     " WHERE entity_id = %1").arg(id));
            QStringList recipients = account.labels(shell(
                QStringLiteral("SELECT u.guid FROM field_relative_data r JOIN entity_data u ON u.entity_id ="
                               " r.field_value_id JOIN field_relative_options o ON o.id = r.field_option_id"
                               " WHERE r.entity_id = %1 AND o.field_value = 'notification'").arg(id)));
            recipients.sort();
            messages << QStringLiteral("%1 | %2 | %3")
                            .arg(text, account.labelOf(row.section(QLatin1Char('|'), 1)), recipients.join(QLatin1Char(',')));
        }
        return messages;
    }
    int lastEntityId() const { return cell(QStringLiteral("SELECT max(entity_id) FROM entity_data")).toInt(); }

    // Whether a push of id with that "guid" has reached user from index from on.
    bool waitForGuid(const QString& user, int from, const QString& id, const QString& guid)
    {
        return m_pushes.at(user).waitForGuid(from, id, guid, Wait);
    }
    QList<QVariantMap> pushesSince(const QString& user, int from, const QString& id) const
    {
        return m_pushes.at(user).dataSince(from, id);
    }
    PushLog& pushes(const QString& session) { return m_pushes.at(session); }
    const PushLog& pushes(const QString& session) const { return m_pushes.at(session); }
    ServerPeer& peer(const QString& session) { return *m_peers.at(session); }
    // A client module of the session's connection that listens to its pushes; the session is
    // subscribed to them already when the setup's pushIds name them, and listening routes them to
    // the module as well. Null when none was made.
    template <class Client>
    Client* client(const QString& session)
    {
        auto* client = peer(session).session.createClient<Client>(OrvoSession::Main);
        if (client) {
            for (const QString& id : Client::pushIds())
                client->listenToPushEvent(id);
        }
        return client;
    }

    // The count of each user's pushes once the marker change has reached them all, and with it
    // every push that was on its way before.
    QMap<QString, int> settle()
    {
        QMap<QString, int> from;
        for (const QString& user : qAsConst(m_users))
            from.insert(user, m_pushes.at(user).size());
        if (!changeMarker(from))
            qWarning() << "the marker change did not arrive";
        for (const QString& user : qAsConst(m_users))
            from[user] = m_pushes.at(user).size();
        return from;
    }
    // Whether, since from, none of its users received any push but the marker change made now.
    bool nobodyReceivedSince(const QMap<QString, int>& from)
    {
        if (!changeMarker(from))
            return false;
        const QString marker = guid(QStringLiteral("marker"));
        for (const QString& user : from.keys()) {
            const PushLog& log = m_pushes.at(user);
            for (int i = from.value(user); i < log.size(); ++i) {
                if (log.at(i).id != setup.markerPush || log.at(i).data.value(QStringLiteral("guid")).toString() != marker) {
                    qWarning() << user << "received" << log.at(i).id << log.at(i).data;
                    return false;
                }
            }
        }
        return true;
    }

    TaskAccount account;
    Setup setup;

private:
    bool connect(const QString& session)
    {
        const QString user = userOf(session);
        m_peers[session] = ServerPeer::forLogin(*m_server, user, TaskAccount::password());
        ServerPeer* peer = m_peers[session].get();
        if (!peer->waitConnected(Wait))
            return false;
        auto* listener = peer->session.createClient<PushListener>(OrvoSession::Main);
        if (!listener)
            return false;
        m_pushes[session].clear();
        listener->reportPushesTo(&m_context, [this, session](const PushListener::Push& push) {
            m_pushes[session].append(push);
        });
        const QStringList ids = setup.pushIds.isEmpty() ? pushIds() : setup.pushIds;
        for (const QString& id : ids)
            listener->listenToPushEvent(id);
        return subscribeAll(peer->session, ids, Wait);
    }

    // The administrator renames the marker; whether its push reached each user of from after
    // its index there.
    bool changeMarker(const QMap<QString, int>& from)
    {
        const QString marker = guid(QStringLiteral("marker"));
        const QVariantMap object{{"guid", marker}, {"name", QStringLiteral("marker %1").arg(++m_serial)}};
        const QString module = setup.markerModule.isEmpty() ? setup.module : setup.markerModule;
        if (m_peers.at(QStringLiteral("admin"))->ask(module, setup.markerChange, {{"objects", QVariantList{object}}}).code
            != 0)
            return false;
        for (const QString& user : from.keys()) {
            if (!m_pushes.at(user).waitForGuid(from.value(user), setup.markerPush, marker, Wait))
                return false;
        }
        return true;
    }

    static bool fail(const char* what)
    {
        qWarning() << "task server fixture:" << what;
        return false;
    }

    QObject m_context;
    std::unique_ptr<TestServer> m_server;
    std::map<QString, std::unique_ptr<ServerPeer>> m_peers;
    std::map<QString, PushLog> m_pushes;
    AppServer::Database m_db;
    QStringList m_users;
    int m_serial = 0;
};
