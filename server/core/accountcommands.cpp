/*
 * Answers the hosting side's account commands by moving each one from the calling thread to the
 * server's thread and finishing its result there. A handler takes what it needs from the request,
 * then gives onServerThread() a piece of work that uses the database or calls the server.
 * Completion travels with the posted work, so a result is finished even if the work is dropped.
 * Work that runs takes the result over and must finish it on each of its paths, with setSuccess()
 * before setFinished() when it went well.
 */
#include "accountcommands.h"

#include "server.h"

#include "access/authmodule.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "users/userserver.h"
#include "web/webrequesthandler.h"
#include "web/webrequestserver.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>

#include <cmath>
#include <functional>
#include <memory>

namespace AppServer {

namespace {

constexpr qint32 PublishBundleId = 19;

const QString UpdateInformationPath = QStringLiteral("/orvo/account/updateInformation");
const QString PublishedPath = QStringLiteral("/orvo/published");
const QString InfoPath = QStringLiteral("/account/info");
const QString RemovePath = QStringLiteral("/account/remove");
const QString InstallLoginTokenPath = QStringLiteral("/orvo/user/installLoginToken");

// Users neither deleted nor archived.
const QString ActiveUsers = QStringLiteral(
    "SELECT e.entity_id, e.guid FROM entity_data e"
    " JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'user'"
    " LEFT JOIN field_archived_data a ON a.entity_id = e.entity_id"
    " WHERE e.deleted = 0 AND IFNULL(a.field_value, 0) = 0");

// Finishes the result without success when the work it guards is dropped unrun (the server
// went away before its thread took the posted work).
class Completion
{
public:
    explicit Completion(AsyncResult* result)
        : m_result(result)
    {
    }
    // Runs when the last holder of the shared Completion goes. After take() it does nothing;
    // otherwise it finishes the result, provided the result itself still exists, which the
    // QPointer tells.
    ~Completion()
    {
        if (!m_handedOver && m_result)
            m_result->setFinished();
    }
    AsyncResult* take()
    {
        m_handedOver = true;
        return m_result;
    }

private:
    Q_DISABLE_COPY(Completion)
    QPointer<AsyncResult> m_result;
    bool m_handedOver = false;
};

// Runs work on server's thread; work finishes the result.
void onServerThread(Server* server, AsyncResult* result, std::function<void(Server*, AsyncResult*)> work)
{
    // Shared, because the posted function object may be copied while a Completion may not. If this
    // function returns early below or the posted event is discarded, the last reference goes and
    // the result is finished.
    auto completion = std::make_shared<Completion>(result);
    QPointer<Server> guard(server);
    if (!guard)
        return;
    QMetaObject::invokeMethod(
        server,
        [guard, completion, work = std::move(work)] {
            // take() is called only when the server still exists; otherwise the result stays with
            // completion, whose destructor finishes it.
            if (guard)
                work(guard.data(), completion->take());
        },
        Qt::QueuedConnection);
}

// The braced guid when it names an active user, else empty.
QString activeUserGuid(Database* db, const QString& guid)
{
    // "abc" becomes "{abc}", a guid already in braces stays as it is, and an empty one stays empty
    // so that it is not turned into "{}".
    const QString braced = guid.isEmpty() || guid.startsWith(QLatin1Char('{'))
        ? guid
        : QLatin1Char('{') + guid + QLatin1Char('}');
    if (braced.isEmpty())
        return QString();
    OrvoSqlQuery query(db);
    query.prepare(ActiveUsers + QStringLiteral(" AND e.guid = ? LIMIT 1"));
    query.addBindValue(braced);
    // A failed query counts as no user, the same as a guid that is unknown, deleted or archived.
    return query.exec() && query.next() ? braced : QString();
}

bool hasDatabase(Server* server)
{
    return server->database() && server->database()->isOpen();
}

} // namespace

void AccountCommands::registerCommands(Server* server, WebRequestServer* requestServer)
{
    using Handler = void (*)(Server*, const QJsonObject&, AsyncResult*);
    const QList<QPair<QString, Handler>> commands{
        {UpdateInformationPath, &AccountCommands::updateInformation},
        {PublishedPath, &AccountCommands::published},
        {InfoPath, &AccountCommands::accountInfo},
        {RemovePath, &AccountCommands::accountRemove},
        {InstallLoginTokenPath, &AccountCommands::installLoginToken},
    };
    for (const auto& command : commands) {
        // Copied out of the local list, which is gone by the time a command arrives; the lambda
        // therefore captures the pointer by value.
        const Handler handler = command.second;
        requestServer->registerCommand(command.first, WebRequestHandler::Plain,
                                       [server, handler](QJsonObject request, AsyncResult* result) {
                                           handler(server, request, result);
                                       });
    }
}

void AccountCommands::updateInformation(Server* server, const QJsonObject& request, AsyncResult* result)
{
    qDebug() << UpdateInformationPath << Q_FUNC_INFO;
    // The request is captured by value, since the caller's reference need not outlive this call.
    onServerThread(server, result, [request](Server* server, AsyncResult* result) {
        server->configureAdminAccount(request, result);
    });
}

void AccountCommands::published(Server* server, const QJsonObject& request, AsyncResult* result)
{
    qDebug() << PublishedPath << Q_FUNC_INFO;
    const QString token = request.value(QStringLiteral("token")).toString();
    onServerThread(server, result, [token](Server* server, AsyncResult* result) {
        // An absent token must not find items whose token was cleared to the empty text.
        if (token.isEmpty() || !hasDatabase(server)) {
            result->setFinished();
            return;
        }
        Database* db = server->database();
        qint32 id = 0;
        {
            OrvoSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT entity_id FROM field_publishtoken_data WHERE field_value = ? LIMIT 1"));
            query.addBindValue(token);
            if (query.exec() && query.next())
                id = query.value(0).toInt();
        }
        // An unknown token ends without success and without an error text.
        if (id <= 0) {
            result->setFinished();
            return;
        }
        PropertyAccess access(db, PublishBundleId);
        // Stays invalid when the entity cannot be set, and is then sent as a JSON null; the
        // command still succeeds because the token was found.
        QVariant content;
        if (access.setEntityId(id))
            content = access.readValue(qint32(PropertyIds::PublishedContent));
        result->setJsonResult(QJsonObject{{QStringLiteral("content"), QJsonValue::fromVariant(content)}});
        result->setSuccess();
        result->setFinished();
    });
}

void AccountCommands::accountInfo(Server* server, const QJsonObject&, AsyncResult* result)
{
    qDebug() << InfoPath << Q_FUNC_INFO;
    onServerThread(server, result, [](Server* server, AsyncResult* result) {
        QJsonObject answer;
        bool single = false;
        if (hasDatabase(server)) {
            Database* db = server->database();
            UserServer::SharedFunctionality users(db);
            single = users.isSingleUserAccount();
            if (single) {
                // The administrator is entity 1 of every account.
                OrvoSqlQuery query(db);
                query.prepare(QStringLiteral("SELECT field_value FROM field_name_data WHERE entity_id = 1"));
                answer.insert(QStringLiteral("user"), db->stringQuery(query));
            }
            const QJsonArray names = users.userAccounts();
            if (!names.isEmpty()) {
                QT_WARNING_PUSH
                QT_WARNING_DISABLE_DEPRECATED
                // The hosting side reads Qt's binary JSON form.
                const QByteArray binary = QJsonDocument(QJsonObject{{QStringLiteral("users"), names}}).toBinaryData();
                QT_WARNING_POP
                answer.insert(QStringLiteral("meta"),
                              QString::fromLatin1(CryptoUtil::encryptXORShuffle(binary).toBase64()));
            }
        }
        // Present in every answer: without an open database it is false, "user" and "meta" are
        // left out, and the command still succeeds.
        answer.insert(QStringLiteral("singleUser"), single);
        result->setJsonResult(answer);
        result->setSuccess();
        result->setFinished();
    });
}

void AccountCommands::accountRemove(Server* server, const QJsonObject&, AsyncResult* result)
{
    qDebug() << RemovePath << Q_FUNC_INFO;
    onServerThread(server, result, [](Server* server, AsyncResult* result) {
        server->archiveCurrentAccount(result);
    });
}

void AccountCommands::installLoginToken(Server* server, const QJsonObject& request, AsyncResult* result)
{
    qDebug() << InstallLoginTokenPath << Q_FUNC_INFO;
    const QString guid = request.value(QStringLiteral("guid")).toString();
    const QString token = request.value(QStringLiteral("token")).toString();
    QDateTime expiry;
    // Checked before anything is posted, so an unreadable expiry is answered at once on the
    // calling thread and the work never starts.
    if (!readExpiry(request.value(QStringLiteral("expiry")), &expiry)) {
        qDebug() << "FAIL Unreadable login token expiry" << Q_FUNC_INFO;
        result->setJsonError(QStringLiteral("Unreadable expiry"));
        result->setFinished();
        return;
    }
    onServerThread(server, result, [guid, token, expiry](Server* server, AsyncResult* result) {
        const QString userGuid = hasDatabase(server) ? activeUserGuid(server->database(), guid) : QString();
        if (userGuid.isEmpty() || token.isEmpty()) {
            qDebug() << "FAIL Installing user login token: no active user of this account" << guid;
            result->setJsonError(QStringLiteral("Unknown user"));
            result->setFinished();
            return;
        }
        // Owned here: the inner result is only read for its outcome, and the caller's result is
        // finished separately.
        std::unique_ptr<AsyncResult> inner(AuthModule::installLoginToken(server->database(), userGuid, token, expiry,
                                                                         AuthModule::CommandChannel));
        // installLoginToken finishes before it returns.
        if (inner->isSuccess())
            result->setSuccess();
        else
            qDebug() << "FAIL Installing user login token" << inner->error();
        result->setFinished();
    });
}

// Brings both spellings to whole seconds, then checks the date. The number 1700000000 and the text
// " 1700000000 " both give 2023-11-14 22:13:20 UTC; 1.5, "12.0" and true are refused. *expiry is
// cleared first, so it is invalid after each false return.
bool AccountCommands::readExpiry(const QJsonValue& value, QDateTime* expiry)
{
    *expiry = QDateTime();
    if (value.isUndefined() || value.isNull())
        return true;
    qint64 seconds = 0;
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Beyond 2^53 a double no longer holds every whole number.
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
            return false;
        // Exact: the check above let through only whole numbers that a double holds without
        // rounding.
        seconds = qint64(number);
    } else if (value.isString()) {
        bool ok = false;
        // Surrounding blanks are accepted, but a decimal point, an exponent or a value beyond 64
        // bits makes toLongLong() fail.
        seconds = value.toString().trimmed().toLongLong(&ok, 10);
        if (!ok)
            return false;
    } else {
        return false;
    }
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    // Also catches a value given in milliseconds: 1700000000000 taken as seconds lies far beyond
    // year 9999.
    if (!at.isValid() || at.date().year() < 1 || at.date().year() > 9999)
        return false;
    *expiry = at;
    return true;
}

} // namespace AppServer
