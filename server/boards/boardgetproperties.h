#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "BoardGetProperties" of the module "BoardServer": the generic property read of the board
// bundle. "guids" and "properties" (string lists) in, "objects" out: one map per live board the
// requester may read (read_context), with "guid" and the requested properties; deleted boards,
// other entities and unknown guids give nothing. ParameterError when either parameter is absent.
class BoardGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    BoardGetProperties() = default;

    // "BoardGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
