#pragma once

#include <QString>

namespace AppServer {

class Session;

// A board's revision: a text that changes whenever anything a board save writes changes, so a
// save made on an older board can be told apart and refused. It is the SHA-1 (hexadecimal) of
// the board's name, description, icon, colour and archived flag, and of its columns in order,
// each with its values and the guids of its cards in order. The cards' own values (a task's name)
// are not part of it: the board does not store them.
//
// A read that fails gives a revision no reader was given, so a save naming one is refused as if
// the board had changed, and the client reads the board again.
//
// Runs on the session's thread, within or outside the caller's transaction.
class BoardRevision
{
public:
    // Empty for a guid that names no live board.
    static QString of(Session* session, const QString& boardGuid);
};

} // namespace AppServer
