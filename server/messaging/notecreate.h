#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "NoteCreate" of the module "NoteServer": creates a note of the requester, linked from the
// requester (the owner link), with "annotation" as its text when that is present and not
// empty; the text is stored exactly as sent. A new note has no colour.
//
// Answers OK with "guid". Entity, owner link and text are written in one transaction; after
// its commit "NoteCreated" with "guid" goes to the requester's sessions only. ExecError, with
// nothing kept and nothing pushed, when the entity ("Failed to create note") or the owner link
// could not be written or the commit failed.
class NoteCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        NoteCreated = 0,
    };

    NoteCreate() = default;

    // "NoteCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "NoteCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
