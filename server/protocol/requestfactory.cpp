/*
 * Serialises a request, compresses it and wraps it in a RequestProtocol; build() only makes a new
 * guid first.
 */
#include "requestfactory.h"

#include "payloadcodec.h"
#include "requestprotocol.h"

#include <QUuid>

namespace AppServer {

RequestProtocol* RequestFactory::build(const EventTarget& target, const AuthData& auth,
                                       const QList<EventData>& params, QString& guid)
{
    guid = QUuid::createUuid().toString(QUuid::WithBraces);
    return buildWithGuid(guid, target, auth, params);
}

RequestProtocol* RequestFactory::buildWithGuid(const QString& guid, const EventTarget& target,
                                               const AuthData& auth, const QList<EventData>& params)
{
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    PayloadCodec::prepare(out);
    // RequestEvent reads this head in the same order, and parseRest() reads over it again to reach
    // the parameters, so the order must match there.
    out << guid << target << auth;
    PayloadCodec::writeEntries(out, params);
    return PayloadCodec::wrap<RequestProtocol>(PayloadCodec::compress(raw));
}

} // namespace AppServer
