#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "NoteList" of the module "NoteServer": the requester's notes (NoteServer::listOwnNotes), at
// most 1,000, in no fixed order. Answers OK with "notes": one map per note with "guid" and the
// note bundle's properties named by the optional "properties" (string list). ExecError when the
// listing failed.
class NoteList : public ServerFunction
{
    Q_OBJECT

public:
    // Notes per answer.
    static constexpr qint32 MaxNotes = 1000;

    NoteList() = default;

    // "NoteList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
