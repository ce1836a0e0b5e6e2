#include "publishbuildurl.h"

#include "protocol/requestevent.h"
#include "session/servercontext.h"
#include "session/session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace AppServer {

namespace PublishBuildUrlDetail {

constexpr int CompressionLevel = 8;

} // namespace PublishBuildUrlDetail

QString PublishBuildUrl::staticSignature()
{
    return QStringLiteral("PublishBuildUrl");
}

QString PublishBuildUrl::signature() const
{
    return staticSignature();
}

QString PublishBuildUrl::buildUrl(const QString& host, const QString& accountId, const QString& type,
                                  const QString& token)
{
    // QJsonDocument writes the keys sorted, so "accountId" precedes "token".
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("accountId"), accountId}, {QStringLiteral("token"), token}})
            .toJson(QJsonDocument::Compact);
    const QByteArray payload =
        qCompress(json, PublishBuildUrlDetail::CompressionLevel).toBase64(QByteArray::Base64UrlEncoding);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The host may carry a port ("host:port").
    url.setAuthority(host);
    url.setPath(QStringLiteral("/orvo/published/%1/%2").arg(type, QString::fromLatin1(payload)), QUrl::DecodedMode);
    return url.toString();
}

void PublishBuildUrl::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    const QString type = getStringParameter(QStringLiteral("type"), request, result);
    const QString token = type.isNull() ? QString() : getStringParameter(QStringLiteral("token"), request, result);
    if (type.isNull() || token.isNull()) {
        result->setResponseCode(DispatchResult::ParameterError);
    } else {
        Session* session = event->session();
        const ServerContext* server = session ? session->server() : nullptr;
        if (!server) {
            result->setResponseCode(DispatchResult::ExecError);
        } else {
            // Only a server of an account (started with an account id) is reached by the web host
            // that resolves links; an account of its own (a desktop's, a company's server) has no
            // link that anyone could open.
            const QString accountId = server->accountId();
            result->createData(QStringLiteral("url"))
                .setValue(accountId.isEmpty() ? QString() : buildUrl(server->publishHost(), accountId, type, token));
            result->setResponseCode(DispatchResult::OK);
        }
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
