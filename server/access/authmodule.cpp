#include "authmodule.h"

#include "accessvalidator.h"
#include "auththrottle.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "foundation/datetimeutils.h"
#include "protocol/authtoken.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/authcache.h"
#include "session/servercontext.h"
#include "session/session.h"

#include <QDebug>
#include <QThread>
#include <QVariant>

namespace AppServer {

namespace {

const char* const ConsumeSignature = "AuthModule::consumeLoginToken(Database*, QString, QString)";
const char* const InstallSignature =
    "AuthModule::installLoginToken(Database*, QString, QString, QDateTime, InstallTokenMode)";

// Every lookup of a user who may log in: the user type, not deleted, not archived.
const QString LiveUserSelect = QStringLiteral(
    "SELECT e.guid, n.field_value, p.field_value FROM entity_data e"
    " LEFT JOIN field_name_data n ON n.entity_id = e.entity_id"
    " LEFT JOIN field_password_data p ON p.entity_id = e.entity_id"
    " LEFT JOIN field_archived_data a ON a.entity_id = e.entity_id"
    " WHERE e.entity_type = 1 AND e.deleted = 0 AND COALESCE(a.field_value, 0) = 0");

struct LiveUser {
    bool queryOk = false;
    bool found = false;
    QString guid;
    QString name;
    QString storedDigest;
};

LiveUser findLiveUser(Database* db, const QString& condition, const QString& value)
{
    LiveUser user;
    OrvoSqlQuery query(db);
    if (!query.prepareReused(LiveUserSelect + QStringLiteral(" AND ") + condition + QStringLiteral(" LIMIT 1")))
        return user;
    query.addBindValue(value);
    if (!query.exec())
        return user;
    user.queryOk = true;
    if (query.next()) {
        user.found = true;
        user.guid = query.value(0).toString();
        user.name = query.value(1).toString();
        user.storedDigest = query.value(2).toString();
    }
    return user;
}

// Digests are compared without an early exit, so the time taken tells nothing of how much of
// a guess was right.
bool sameDigest(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    ushort diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= a.at(i).unicode() ^ b.at(i).unicode();
    return diff == 0;
}

const QString& emptyPassForm()
{
    static const QString form = CryptoUtil::makePassHash(QString());
    return form;
}

enum class PasswordLogin { Refused, Checked, LocalSecret };

// What the presented password may do before any user is looked up. The empty password is for
// the local owner of the account only: on a headless server any local peer may present its pass
// form; a desktop's embedded server refuses that form from everybody and takes its secret in
// its place, so that no other program on the machine logs in as the owner.
PasswordLogin passwordLogin(Session* session, const QString& password)
{
    const ServerContext* server = session->server();
    if (server && server->requiresLocalLoginSecret()) {
        if (password == emptyPassForm())
            return PasswordLogin::Refused;
        if (session->isPeerLocal() && server->isLocalLoginSecret(password))
            return PasswordLogin::LocalSecret;
        return PasswordLogin::Checked;
    }
    if (password == emptyPassForm() && !session->isPeerLocal())
        return PasswordLogin::Refused;
    return PasswordLogin::Checked;
}

bool isUser(Database* db, qint32 entityId)
{
    return entityId != 0
        && DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, db) == EntityTypeIds::User;
}

// A cached refusal answers as it is. A cached grant is trusted only while the user's stored
// digest is still the one it was granted against; the query also fails for a user deleted or
// archived since. It need not be asked again while nothing has committed since it last
// confirmed the grant: no connection of this process (the commit generation) and no other
// connection to the file, another program's included (the data version).
bool cachedVerdictStands(AuthCache* cache, const AuthToken& cached, Database* db)
{
    if (!cached.isAccessGranted())
        return true;
    if (!db)
        return false;
    // Read before the lookup: a commit that lands while it runs moves a number on, and the
    // next request looks again. The data version first, since reading it may open the
    // connection, which moves the generation on.
    const qint64 dataVersion = db->dataVersion();
    const quint64 generation = Database::commitGeneration();
    if (dataVersion >= 0 && cache->isConfirmedAt(generation, dataVersion))
        return true;
    const QString granted = cache->grantedDigest();
    const LiveUser user = findLiveUser(db, QStringLiteral("e.guid = ?"), cached.userGuid());
    if (!user.found || granted.isEmpty() || !sameDigest(user.storedDigest, granted))
        return false;
    cache->confirmGrant(generation, dataVersion);
    return true;
}

bool deleteLoginToken(Database* db, qint32 entityId)
{
    OrvoSqlQuery query(db);
    if (!query.prepare(QStringLiteral("DELETE FROM field_logintoken_data WHERE entity_id = ?")))
        return false;
    query.addBindValue(entityId);
    return query.exec();
}

} // namespace

AuthModule::AuthModule(QObject* parent)
    : QObject(parent)
{
}

void AuthModule::finishAuth(AuthToken* token)
{
    if (token->isAccessGranted()) {
        token->setLoginRefused(!AccessValidator::instance()->validateAccess(token->userGuid(), AccessTypeIds::Login,
                                                                            databaseOf(token->session())));
    }
    Q_EMIT sigAuthDone(token);
}

void AuthModule::onAuth(AuthToken* token)
{
    if (!token)
        return;
    Session* session = token->session();
    if (!session) {
        token->setAccessDenied();
        finishAuth(token);
        return;
    }
    AuthCache* cache = session->authCache();
    Database* db = session->database();
    const QString name = token->user();
    QString password = token->pass();
    const PasswordLogin login = passwordLogin(session, password);
    if (login == PasswordLogin::LocalSecret)
        password = emptyPassForm();

    if (const AuthToken* cached = cache->cachedToken(); login != PasswordLogin::Refused && cached
        && cached->matchRequested(*token) && cachedVerdictStands(cache, *cached, db)) {
        token->copyAccess(*cached);
        finishAuth(token);
        return;
    }

    token->setAccessDenied();
    QString grantedDigest;
    // Guessing is slowed, never answered: this session's thread waits, nobody else does.
    AuthThrottle* throttle = AuthThrottle::instance();
    if (const int wait = throttle->delayMs(session->peerAddress(), name))
        QThread::msleep(ulong(wait));
    if (db && !name.isEmpty() && login != PasswordLogin::Refused) {
        LiveUser user = findLiveUser(db, QStringLiteral("e.guid = ?"), name);
        if (user.queryOk && !user.found)
            user = findLiveUser(db, QStringLiteral("n.field_value = ?"), name);
        if (user.found) {
            if (consumeLoginToken(db, user.guid, password)) {
                grantedDigest = CryptoUtil::bigShuffleHash(user.guid, password);
            } else if (!user.storedDigest.isEmpty()
                       && sameDigest(CryptoUtil::bigShuffleHash(user.guid, password), user.storedDigest)) {
                grantedDigest = user.storedDigest;
            }
            if (!grantedDigest.isEmpty()) {
                if (!user.name.isEmpty())
                    token->setUser(user.name);
                token->setUserGuid(user.guid);
                token->setAccessGranted();
            }
        }
    }
    if (grantedDigest.isEmpty() && throttle->recordFailure(session->peerAddress(), name)) {
        qDebug().noquote() << "FAIL Authentication refused for peer" << session->peerAddress()
                           << "(further refusals of it within a minute are counted, not logged)";
    }
    cache->setCachedToken(token, grantedDigest);
    finishAuth(token);
}

bool AuthModule::consumeLoginToken(Database* db, const QString& userGuid, const QString& password)
{
    if (!db || userGuid.isEmpty())
        return false;
    SqlTransaction transaction(db);
    if (!transaction.isActive())
        return false;
    const qint32 id = DbEntityCache::instance()->entityIdFromGuid(userGuid, db);
    if (!isUser(db, id)) {
        qDebug() << "FAIL userId" << id << userGuid << "is not of EntityUser" << ConsumeSignature;
        return false;
    }

    QString stored;
    QDateTime expiry;
    {
        OrvoSqlQuery query(db);
        if (!query.prepare(QStringLiteral(
                "SELECT field_value, expiry FROM field_logintoken_data WHERE entity_id = ?"))) {
            qDebug() << "FAIL Could not read logintoken";
            return false;
        }
        query.addBindValue(id);
        if (!query.exec()) {
            qDebug() << "FAIL Could not read logintoken";
            return false;
        }
        if (!query.next())
            return false;
        stored = query.value(0).toString();
        expiry = utcDateTimeFromString(query.value(1).toString());
    }

    // The token is kept only salted with the user's guid, like a password.
    const QString presented = CryptoUtil::bigShuffleHash(userGuid, CryptoUtil::makePassHash(password));
    if (!sameDigest(stored, presented)) {
        qDebug() << "Password doesnt match login token for" << userGuid;
        return false;
    }
    if (expiry.isValid() && expiry < QDateTime::currentDateTimeUtc()) {
        qDebug() << "Password token matched for" << userGuid << "but has expired on" << expiry;
        if (deleteLoginToken(db, id))
            transaction.commit();
        return false;
    }

    {
        OrvoSqlQuery query(db);
        if (!query.prepare(QStringLiteral(
                "INSERT OR REPLACE INTO field_password_data (entity_id, field_value) VALUES (?, ?)"))) {
            qDebug() << "FAIL Unable to replace password";
            return false;
        }
        query.addBindValue(id);
        query.addBindValue(CryptoUtil::bigShuffleHash(userGuid, password));
        if (!query.exec()) {
            qDebug() << "FAIL Unable to replace password";
            return false;
        }
    }
    if (!deleteLoginToken(db, id)) {
        qDebug() << "FAIL Unable to remove login token for user" << userGuid;
        return false;
    }
    qDebug() << "Authorized login through token for" << userGuid;
    return transaction.commit();
}

AsyncResult* AuthModule::installLoginToken(Database* db, const QString& userId, const QString& token,
                                           const QDateTime& expiry, InstallTokenMode mode)
{
    Q_UNUSED(mode)
    auto* result = new AsyncResult;
    const QString guid = userId.isEmpty() || userId.startsWith(QLatin1Char('{'))
        ? userId
        : QLatin1Char('{') + userId + QLatin1Char('}');

    const auto install = [&]() {
        if (!db)
            return false;
        SqlTransaction transaction(db);
        if (!transaction.isActive())
            return false;
        const qint32 id = DbEntityCache::instance()->entityIdFromGuid(guid, db);
        if (!isUser(db, id)) {
            qDebug() << "FAIL userId" << id << "is not of EntityUser" << InstallSignature;
            return false;
        }
        {
            OrvoSqlQuery query(db);
            if (!query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_logintoken_data"
                                              " (entity_id, field_value, expiry) VALUES (?, ?, ?)"))) {
                qDebug() << "FAIL Could not insert logintoken" << InstallSignature;
                return false;
            }
            query.addBindValue(id);
            query.addBindValue(CryptoUtil::bigShuffleHash(guid, token));
            query.addBindValue(expiry.isValid() ? QVariant(utcDateTimeToString(expiry.toUTC())) : QVariant());
            if (!query.exec()) {
                qDebug() << "FAIL Could not insert logintoken" << InstallSignature;
                return false;
            }
        }
        qDebug() << "OK Installed login token" << "<redacted>" << "for" << guid;
        return transaction.commit();
    };

    if (install())
        result->setSuccess();
    result->setFinished();
    return result;
}

} // namespace AppServer
