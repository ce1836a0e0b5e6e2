/*
 * Picks the handler for one open or remove operation: the parent's entity type selects a
 * registered factory, and a default handler stands in where that lookup yields nothing.
 */
#include "ifilehandler.h"

#include "defaultfilehandler.h"
#include "filehandler.h"

#include "schema/dbentitycache.h"

namespace AppServer {

IFileHandler::IFileHandler() = default;

IFileHandler::~IFileHandler() = default;

bool IFileHandler::emitsFileOpenDone() const
{
    return false;
}

QSharedPointer<IFileHandler> IFileHandler::create(OpenMode mode, Database* db, const QString& parentGuid,
                                                  const QString& context)
{
    // A guid that names no entity gives type 0, which no application registers a factory for.
    const int entityType = parentGuid.isEmpty() ? 0 : DbEntityCache::instance()->entityTypeIdFromGuid(parentGuid, db);
    if (entityType > 0) {
        if (const FileHandler::Factory factory = FileHandler::instance()->factory(entityType)) {
            // A factory may return null for a mode or context it does not serve; control then
            // drops to the default below.
            if (QSharedPointer<IFileHandler> handler = factory(mode, parentGuid, context))
                return handler;
        }
    }
    return QSharedPointer<IFileHandler>(new DefaultFileHandler);
}

} // namespace AppServer
