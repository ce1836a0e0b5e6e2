/*
 * Runs the publish requests of the views and turns the client's signals into AsyncResults. Load,
 * save and buildUrl follow one pattern: they create the result, let startRequest supply a client
 * tied to it, connect the answer signal, send the request and call setDone. Without a client the
 * result comes back already finished and nothing is sent. The answer to a load also replaces the
 * stored record list, which a login empties again.
 */
#include "publishbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/textutils.h"
#include "framework/requestoutcome.h"
#include "publish/publish.h"
#include "publish/publishclient.h"

#include <QDebug>

#include <memory>

using AppServer::PublishClient;

PublishBackend::PublishBackend(QObject* parent)
    : SessionObject(parent)
{
}

void PublishBackend::setPublishers(const QJsonArray& publishers)
{
    // An answer equal to the stored list stops here, so it raises no publishersChanged and the
    // views do no needless work.
    if (publishers == m_publishers)
        return;
    m_publishers = publishers;
    Q_EMIT publishersChanged();
}

void PublishBackend::clear()
{
    setPublishers(QJsonArray());
}

void PublishBackend::onSessionChanged()
{
    // Records of another login must not stay on show.
    connect(session(), &OrvoSession::sigLoggedIn, this, &PublishBackend::clear);
    // The connection above misses a login that has already happened, so that case is handled
    // directly.
    if (session()->isLoggedIn())
        clear();
}

PublishClient* PublishBackend::startRequest(AsyncResult* result)
{
    PublishClient* client = session() ? session()->createClient<PublishClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        qWarning() << Q_FUNC_INFO << (session() ? "Could not create client." : "Session not set.");
        // Callers pass this result on as it is: finished, without success.
        result->setFinished();
        return nullptr;
    }
    // The backend stays busy as long as the result object exists, not just until the answer
    // arrives.
    busyObject()->busyDuringObjectLifetime(result);
    RequestOutcome::failOnRefusal(client, result);
    return client;
}

AsyncResult* PublishBackend::load(const QJsonArray& guids)
{
    auto* result = new AsyncResult(this);
    PublishClient* client = startRequest(result);
    if (!client)
        return result;
    // The result is the context of the connection: once it is deleted, a late answer no longer
    // reaches the lambda and its captured pointer.
    connect(client, &PublishClient::sigGetPublishProperties, result,
            [this, result](const QJsonArray& objects) { onLoaded(objects, result); });
    client->getPublishProperties(jsonArrayToStringList(guids), {QStringLiteral("creator"), QStringLiteral("publishToken"),
                                                                QStringLiteral("publishedContent")});
    client->setDone();
    return result;
}

void PublishBackend::onLoaded(const QJsonArray& objects, AsyncResult* result)
{
    QJsonArray records;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const Publish record = Publish::fromJson(object);
        // Entries that yield no guid are dropped: of three objects with one lacking a guid, two
        // records remain.
        if (record.guid().isEmpty())
            continue;
        records.append(record.toJson());
        // The content is the published object itself: its size tells enough.
        qDebug() << Q_FUNC_INFO << record.guid() << "content length"
                 << object.value(QStringLiteral("publishedContent")).toString().size();
    }
    setPublishers(records);
    // The list is replaced before success is set, so a handler of the result finds publishers
    // already up to date.
    result->setJsonResult(m_publishers);
    result->setSuccess();
}

AsyncResult* PublishBackend::save(const QJsonObject& jpublish)
{
    auto* result = new AsyncResult(this);
    PublishClient* client = startRequest(result);
    if (!client)
        return result;
    connect(client, &PublishClient::sigSaved, result, [result](const QJsonObject& saved) {
        result->setJsonResult(saved);
        result->setSuccess();
    });
    client->save(jpublish);
    client->setDone();
    return result;
}

AsyncResult* PublishBackend::buildUrl(const QString& type, const QString& token)
{
    auto* result = new AsyncResult(this);
    // Shared by both lambdas: the answer handler may swap the text, and the finish handler shows
    // whichever stands at the end.
    const auto reason = std::make_shared<QString>(tr("Fehler: Link konnte nicht abgerufen werden."));
    // Connected first, so that every way the request ends without a link leaves the text to show
    // before anyone hears of the end: an empty link is no answer a user can act on.
    connect(result, &AsyncResult::finishedChanged, result, [result, reason] {
        if (!result->isSuccess())
            result->setResult(*reason);
    });
    PublishClient* client = startRequest(result);
    if (!client)
        return result;
    connect(client, &PublishClient::sigBuildUrl, result, [result, reason](const QString& url) {
        // The server gives no link for an account that no one else reaches (a local one).
        if (url.isEmpty()) {
            *reason = tr("Dieses Konto ist ein lokales Konto: Niemand außer dir kann einen Link darauf öffnen.");
            // Success stays unset, so the finish handler puts the account text into the result,
            // while the error code lets a caller tell this case from a failed request.
            result->setError(QString::fromLatin1(LocalAccountError));
            return;
        }
        result->setResult(url);
        result->setSuccess();
    });
    client->buildUrl(type, token);
    client->setDone();
    return result;
}

QJsonObject PublishBackend::makePublish() const
{
    Publish record;
    record.autoGuid();
    record.autoToken();
    return record.toJson();
}
