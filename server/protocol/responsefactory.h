#pragma once

namespace AppServer {

class DispatchResult;
class ResponseProtocol;

// Builds response payloads from dispatch results, compressed (see PayloadCodec).
class ResponseFactory
{
public:
    // The result's request guid, response code, message, data count and data in ascending
    // name order. The protocol has no parent, holds the whole payload and expects exactly its
    // length; the caller owns it. Null for a null result.
    static ResponseProtocol* build(DispatchResult* result);
};

} // namespace AppServer
