/*
 * Follows first links for many entities in step. Each round of follow moves every open walk one
 * link on by what m_first remembers, then reads the entities not yet known with a single
 * readLevel. m_known and m_first outlive a call, so a later follow builds on them, and a failure,
 * once set, keeps later calls from walking.
 */
#include "linkchains.h"

#include "schema/entitybatch.h"

namespace AppServer {

LinkChains::LinkChains(Session* session, qint32 linkType, const QList<qint32>& types)
    : m_session(session)
    , m_linkType(linkType)
    , m_types(types)
{
}

void LinkChains::readLevel(const EntityBatch& level)
{
    const LinkBatch::Lists lists = LinkBatch(level).read(m_linkType, m_types);
    if (level.hasFailed()) {
        m_failed = true;
        return;
    }
    for (qint32 entityId : level.entityIds()) {
        // Entities without links are marked too, so they are not read again; missing in m_first
        // then means that the chain ends.
        m_known.insert(entityId);
        const auto links = lists.constFind(entityId);
        if (links != lists.cend() && !links->isEmpty())
            m_first.insert(entityId, links->first());
    }
}

QHash<qint32, LinkChains::Chain> LinkChains::follow(const EntityBatch& starts,
                                                    const std::function<bool(const Linked&)>& goesOn)
{
    struct Walk
    {
        qint32 start = 0;
        qint32 current = 0;
        QSet<qint32> seen;
    };
    QHash<qint32, Chain> chains;
    QVector<Walk> open;
    open.reserve(starts.entityIds().size());
    for (qint32 entityId : starts.entityIds())
        open.append({entityId, entityId, {entityId}});
    readLevel(starts);
    while (!open.isEmpty() && !m_failed) {
        QVector<Walk> going;
        QVector<qint32> unknown;
        for (Walk& walk : open) {
            const auto first = m_first.constFind(walk.current);
            // With links A to B and B to A, a walk from A takes B, then finds A in seen and stops,
            // so its chain is just B.
            if (first == m_first.cend() || walk.seen.contains(first->entityId))
                continue;
            chains[walk.start].append(*first);
            if (!goesOn(*first))
                continue;
            walk.current = first->entityId;
            walk.seen.insert(walk.current);
            if (!m_known.contains(walk.current))
                unknown.append(walk.current);
            going.append(std::move(walk));
        }
        open = std::move(going);
        if (!unknown.isEmpty())
            readLevel(EntityBatch(m_session, unknown));
    }
    return chains;
}

} // namespace AppServer
