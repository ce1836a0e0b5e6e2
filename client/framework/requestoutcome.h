#pragma once

#include <functional>

class AsyncResult;

namespace AppServer {
class ClientModule;
}

// How a client module's request ends for an AsyncResult that waits for the server's
// confirmation: a refusal sets the answer's response code as the result's error, a request
// without an answer in time sets ResponseText::Timeout, and either finishes the result without
// success. A module that goes without any of these (a lost connection) finishes it too, unless
// the caller finishes the result later itself (finishWithModule false). The caller sets success
// (and finishes) on the confirming answer; that must come before the module is released, as the
// module's answers do.
//
// GUI thread; the module answers through queued signals.
class RequestOutcome
{
public:
    static void failOnRefusal(AppServer::ClientModule* module, AsyncResult* result, bool finishWithModule = true);

    // Records a refusal or time-out of the module's requests as result's error; finishing it is
    // left to the caller.
    static void recordFailures(AppServer::ClientModule* module, AsyncResult* result);

    // For a stage of several requests on one module, each confirmed by its own answer: the stage
    // finishes once the module is gone, successful when `expected` confirmations came and no
    // request failed. A module that went without any answer (its connection ended) fails the
    // stage like a time-out. Returns what counts one confirmation.
    static std::function<void()> awaitConfirmations(AppServer::ClientModule* module, AsyncResult* stage,
                                                    int expected);
};
