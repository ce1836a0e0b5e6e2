#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "NoteGetProperties" of the module "NoteServer": "guids" and "properties" (string lists) in,
// "objects" out: one map per requested note the requester owns (NoteServer::isOwnNote), with
// "guid" and the requested properties of the note bundle; a repeated guid is answered once, and
// a note whose requested properties all read empty is left out, as in the generic read.
// Another user's note, a deleted note and any other entity give nothing, whatever the
// requester's rights (the administrator included). ParameterError when either parameter is
// absent; ExecError without a database.
class NoteGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    NoteGetProperties() = default;

    // "NoteGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
