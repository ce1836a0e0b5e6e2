#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

namespace AppServer {

// One status; the name is what "field_status_options" stores. The weights map entity type ids
// to ranks: a status is valid for an entity type exactly when its weight there is above 0,
// and the weight is its place when lists of that type sort by status (equal weights sort
// as equal).
class StatusType
{
public:
    // The weights are copied.
    StatusType(qint32 id, const QString& name, const QHash<qint32, qint32>& weights = {});

    // Inserts the pair, or replaces the weight of an entity type that already has one.
    void addWeightMapping(qint32 entityType, qint32 weight);
    // 0 for an entity type without entry.
    qint32 weightByEntityType(qint32 entityType) const;

    qint32 id = 0;
    QString name;
    QHash<qint32, qint32> weights;
};

} // namespace AppServer
