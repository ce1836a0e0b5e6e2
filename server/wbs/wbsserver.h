#pragma once

#include "functions/servermodule.h"

#include <QString>

namespace AppServer {

// The module "WbsServer": loads and saves work-breakdown trees and answers the editor's
// placement questions. A tree is never stored as a document: it is the "child" links of tasks
// and projects, the "branch" links (context: the branch's tag) of projects, and the order data
// of both (wbsserversharedfunctionality.h describes the layout).
//
// Functions, in registration order: WbsLoadTree, WbsSaveTree, WbsCanMove, WbsCanAttach,
// WbsCanDetach.
class WbsServer : public ServerModule
{
    Q_OBJECT

public:
    // Tree loading (wbsserversharedfunctionality.h).
    class SharedFunctionality;

    WbsServer() = default;

    // "WbsServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;
    void registerTriggerHandlers(TriggerProxy* proxy) override;
    void registerSerializationHandlers() override;
};

} // namespace AppServer
