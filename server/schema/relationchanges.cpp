/*
 * Hands each report straight to the installed listener, on the caller's thread.
 */
#include "relationchanges.h"

namespace AppServer {

RelationChanges* RelationChanges::instance()
{
    static RelationChanges changes;
    return &changes;
}

void RelationChanges::reportLinks(Database* db, qint32 linkType, const QString& srcGuid,
                                  const QStringList& targets) const
{
    // Calling an empty std::function throws std::bad_function_call, so the listener is tested
    // first.
    if (linksChanged && !targets.isEmpty())
        linksChanged(db, linkType, srcGuid, targets);
}

void RelationChanges::reportDeleted(Database* db, const QString& guid) const
{
    if (entityDeleted)
        entityDeleted(db, guid);
}

} // namespace AppServer
