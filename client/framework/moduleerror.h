#pragma once

namespace AppServer {
class ClientModule;
}
class AsyncResult;

// Carries a client module's failures into the result of the request it sends: the response
// code of a refusal, -1 for a time-out. The module's answer lives only while it emits
// sigError, so the code is read there, in the module's thread, and handed to the result's
// thread; it arrives before the module's end. Finishing the result stays with the caller
// (usually on the module's destruction, which follows every answer).
namespace ModuleError {
void forwardTo(AppServer::ClientModule* module, AsyncResult* result);
}
