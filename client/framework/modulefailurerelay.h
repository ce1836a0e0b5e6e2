#pragma once

#include <QObject>

namespace AppServer {
class ClientModule;
}

// Hands the refusals and time-outs of a client module's requests to receivers in other threads
// as plain response codes (ResponseText::Timeout for a request that got no answer in time), so
// a view can word them with ResponseText.
//
// The module runs in its connection's thread and emits sigError with a DispatchResult that
// lives only during that emission; a queued receiver would read a freed object. The relay reads
// the code in the module's thread and emits failed() from there, which reaches receivers of
// other threads queued, in order with the module's other signals.
//
// The relay lives in the module's thread and goes with the module.
class ModuleFailureRelay : public QObject
{
    Q_OBJECT

public:
    // A relay for module's failures; null for a null module. Connect to failed() at once.
    static ModuleFailureRelay* attach(AppServer::ClientModule* module);

Q_SIGNALS:
    void failed(int code);

private:
    ModuleFailureRelay() = default;
};
