#pragma once

#include "tags/tagserver.h"

#include <QHash>
#include <QJsonArray>
#include <QString>

#include <stdexcept>

namespace AppServer {

class EntityBatch;
class Session;

// The tag store: which tags an object carries, in which order, read and replaced as a whole.
//
// Wire form of an object's tags: a JSON array of {"guid": the tag's guid, "name": its name}.
// Names are compared exactly (case matters); a tag is found by its name, and the oldest live
// tag of a name keeps it: when a save looks a name up, younger tags of that name are renamed
// "name (2)", "name (3)", ... in ascending entity id and count as the same tag when it is
// detached. A tag that loses its last attachment is soft-deleted; its name row stays.
//
// Holds only the session it works for (not owned; it must outlive the store and have its
// database): every statement runs on that session's database, on the session's thread, and
// the session's user is the reader and the writer. Made as a plain value per operation; each
// call keeps its own lookups and takes no lock beyond those of its statements. Opens no
// transaction: see saveTags.
class TagServer::SharedFunctionality
{
public:
    // Raised by saveTags when it refuses the list or a step fails; message() is the reason,
    // for example "Attaching tag 42 failed" (what() gives the same text as UTF-8).
    class Error : public std::runtime_error
    {
    public:
        enum Kind {
            // A statement failed.
            Failed,
            // An element's "guid" names no live tag.
            NotATag,
            // A new tag was needed and the session's user lacks "write_tags".
            NotAllowed,
        };

        explicit Error(const QString& message, Kind kind = Failed);
        QString message() const;
        Kind kind() const { return m_kind; }

    private:
        Kind m_kind;
    };

    explicit SharedFunctionality(Session* session);

    // The object's tags in its tag order (tags without a position first, equal positions by
    // entity id); live tags only. An empty array when the session's user may not read the
    // object (read_context), the guid names no live entity, or the read fails.
    QJsonArray loadTags(const QString& objectGuid) const;
    // loadTags of each object of the batch that names an entity, keyed by its id: one rights
    // check and one statement for all of them. Marks the batch failed when the read fails.
    QHash<qint32, QJsonArray> loadTagsOf(const EntityBatch& objects) const;

    // Makes tags the object's tags, in their order. An element stands for its "name" when that
    // is not empty, else for the cleaned form (cleanHashtag) of the name stored for the tag its
    // "guid" names; elements with neither are ignored. Tags missing under a name are created;
    // tags of names no longer given are detached, and deleted when nothing else carries them.
    // Every tag of the list gets position i of its last element i (an element's own guid is
    // used as given, else that of the tag of its name) and is stamped as modified now by the
    // session's user; positions of tags no longer listed are cleared.
    //
    // The tags it replaces are the ones stored on the object, whatever the user may read. No
    // rights on the object are checked here: that is the caller's part.
    //
    // Refused before anything is written: an element whose non-empty "guid" names no live tag
    // (Error::NotATag). Refused once the names are looked up, which may already have renamed
    // duplicates: a name that needs a new tag while the session's user lacks "write_tags"
    // (Error::NotAllowed).
    //
    // True when done. A failing step raises Error and stops; what it wrote up to then stays,
    // so callers run it inside their transaction and roll back on Error.
    bool saveTags(const QString& objectGuid, const QJsonArray& tags) const;

private:
    Session* m_session;
};

} // namespace AppServer
