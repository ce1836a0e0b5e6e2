/*
 * Keeps a status's weights in a hash, where an entity type without an entry weighs 0 and so does
 * not allow the status.
 */
#include "statustype.h"

namespace AppServer {

StatusType::StatusType(qint32 id, const QString& name, const QHash<qint32, qint32>& weights)
    : id(id), name(name), weights(weights)
{
}

void StatusType::addWeightMapping(qint32 entityType, qint32 weight)
{
    weights.insert(entityType, weight);
}

qint32 StatusType::weightByEntityType(qint32 entityType) const
{
    return weights.value(entityType, 0);
}

} // namespace AppServer
