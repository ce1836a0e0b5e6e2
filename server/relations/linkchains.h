#pragma once

#include "linkbatch.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QVector>
#include <functional>

namespace AppServer {

class EntityBatch;
class Session;

// Chains of first links (an entity's first parent, that parent's first parent, ...) for many
// entities at once: the links of every chain's next entity are read together, one statement per
// level (LinkBatch), and each entity's first link is remembered for the chains that meet it
// again. "First" is the first link LinkBatch lists for the entity, as the single walks take the
// first link the store lists.
//
// For one thread, like the session; made per read of a batch.
class LinkChains
{
public:
    using Linked = LinkBatch::Linked;
    using Chain = QVector<Linked>;

    // Links of linkType to live entities of types (any when empty).
    LinkChains(Session* session, qint32 linkType, const QList<qint32>& types = {});

    // From each entity of starts, the entities its chain meets, in order. A chain ends before
    // an entity without a first link, before one already on the chain or the start itself
    // (stored links of older versions may hold cycles), and after an entity for which goesOn
    // answers false. Starts are keyed by id; the first level reads through starts' own table.
    QHash<qint32, Chain> follow(const EntityBatch& starts, const std::function<bool(const Linked&)>& goesOn);

    // Whether a level's statement failed; the chains are incomplete then.
    bool hasFailed() const { return m_failed; }

private:
    // Reads the first link of each entity of level.
    void readLevel(const EntityBatch& level);

    Session* m_session = nullptr;
    qint32 m_linkType = 0;
    QList<qint32> m_types;
    QHash<qint32, Linked> m_first;
    QSet<qint32> m_known;
    bool m_failed = false;
};

} // namespace AppServer
