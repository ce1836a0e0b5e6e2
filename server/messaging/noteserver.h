#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>
#include <QStringList>

namespace AppServer {

class Session;

// The module "NoteServer": each user's private notes. A note is an entity of type "note" with
// a text ("annotation") and a colour ("color"), created by its owner and linked from the owner
// by a "related" link (the owner link). Only the owner reads, lists, changes or deletes a
// note; creations and deletions are announced to the owner's sessions only.
class NoteServer : public ServerModule
{
    Q_OBJECT

public:
    // The application's entity type and property bundle of notes.
    static constexpr qint32 NoteEntityType = EntityTypeIds::Note;
    static constexpr qint32 NoteBundle = BundleIds::Note;

    NoteServer() = default;

    // "NoteServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;

    // Whether guid names a live note that userGuid created and holds the owner link to. A link
    // that someone else added later makes nobody an owner. Runs on the session's database.
    static bool isOwnNote(Session* session, const QString& userGuid, const QString& guid);
    // The live notes of userGuid (created by the user and linked from the user), unordered,
    // at most limit of them (0: all). False when the listing failed.
    static bool listOwnNotes(Session* session, const QString& userGuid, qint32 limit, QStringList* guids);
};

} // namespace AppServer
