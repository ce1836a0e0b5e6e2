#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class Session;

// "NoteDelete" of the module "NoteServer": deletes the note "guid" of the requester for good:
// its text, colour, owner link, modification stamps and entity row, all in one transaction.
// After the commit "NoteDeleted" with "guid" goes to the requester's sessions only.
//
// Answers OK without data. ParameterError "Missing guid" when "guid" is absent, "Wrong entity
// type." when it names no note (an empty guid too); AccessDenied when the note is not the
// requester's own (NoteServer::isOwnNote), also a note deleted before (the entity cache still
// knows its type); ExecError, with nothing deleted and nothing pushed, when a statement or the
// commit failed.
class NoteDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        NoteDeleted = 0,
    };

    NoteDelete() = default;

    // "NoteDelete".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "NoteDeleted"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // Deletes every row of the note inside the caller's transaction; false when one failed.
    static bool deleteNoteRows(Session* session, const QString& ownerGuid, const QString& guid);
};

} // namespace AppServer
