#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace AppServer {

class EntityBatch;

// The links of one type from every entity of a batch, read with one statement over the batch's
// id table, for the computed properties that read the links of whole lists.
//
// Each source gets its linked entities as LinkStore::enumerateLinksFast lists them for it
// alone: linked entities that are not deleted, of the given application entity types (any when
// empty), once per stored row, in the order of the index that the single statement walks (a
// forward link by linked entity id and context, descending; a reverse link in the order its
// rows were written). A walk that needs the links of the next level makes an EntityBatch of
// that level's ids and reads again: one statement per level, not per entity.
//
// A failing statement marks the batch as failed (EntityBatch::hasFailed) and reads nothing.
class LinkBatch
{
public:
    struct Linked
    {
        qint32 entityId = 0;
        QString guid;
        // The application's entity type id and the type's name.
        qint32 entityType = 0;
        QString typeName;
        // The context entity of the link: 0 and an empty guid for none.
        qint32 contextId = 0;
        QString contextGuid;
    };
    using Lists = QHash<qint32, QVector<Linked>>;

    // The batch must outlive this object.
    explicit LinkBatch(const EntityBatch& sources);

    // The linked entities per source id; sources without such links are absent.
    Lists read(qint32 linkType, const QList<qint32>& types = {}) const;
    // The sources among whose read(linkType, types) the entity of guid is (compared exactly).
    QSet<qint32> linkingTo(const QString& guid, qint32 linkType, const QList<qint32>& types = {}) const;

private:
    const EntityBatch& m_sources;
};

} // namespace AppServer
