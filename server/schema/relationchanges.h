#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace AppServer {

class Database;

// The process-wide hook through which what the server derives from links and from the entities
// they reach (a calendar's cached iCalendar text, say) learns that they changed, whichever
// function changed them: the link store reports every link row it wrote or deleted, and
// SqlUtil::markAsDeleted every soft delete (a deleted entity drops out of every listing of
// links). Rows written past both (raw SQL) are not reported.
//
// Reports come on the thread that made the change, inside its transaction or savepoint and
// before that commits, so what a listener writes on db commits or rolls back with the change.
// A listener keeps to the given database, opens no transaction of its own and fails quietly:
// the change it hears of goes on.
//
// Threads: installed on the main thread before the server listens and afterwards only read,
// without a lock, by every session thread at once; listeners must be safe to call concurrently.
class RelationChanges
{
public:
    // Links of linkType (the application's link type id) from srcGuid to each of targets were
    // written or removed.
    using LinksChanged =
        std::function<void(Database* db, qint32 linkType, const QString& srcGuid, const QStringList& targets)>;
    // guid was soft-deleted.
    using EntityDeleted = std::function<void(Database* db, const QString& guid)>;

    RelationChanges() = default;

    // The object of the process, made on first use without listeners; lives until exit.
    static RelationChanges* instance();

    // Call the installed listener, if any; nothing for an empty list of targets.
    void reportLinks(Database* db, qint32 linkType, const QString& srcGuid, const QStringList& targets) const;
    void reportDeleted(Database* db, const QString& guid) const;

    // Empty while nothing is installed.
    LinksChanged linksChanged;
    EntityDeleted entityDeleted;
};

} // namespace AppServer
