#include "responsefactory.h"

#include "dispatchresult.h"
#include "payloadcodec.h"
#include "responseprotocol.h"

namespace AppServer {

ResponseProtocol* ResponseFactory::build(DispatchResult* result)
{
    if (!result)
        return nullptr;
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    PayloadCodec::prepare(out);
    out << result->requestGuid << qint32(result->responseCode) << result->message;
    // QMap iterates in ascending key order, which is the order the wire form asks for.
    PayloadCodec::writeEntries(out, result->dataMap.values());
    return PayloadCodec::wrap<ResponseProtocol>(PayloadCodec::compress(raw));
}

} // namespace AppServer
