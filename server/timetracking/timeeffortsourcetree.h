#pragma once

#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>

namespace AppServer {

class Session;

// The objects whose efforts the list of one source object takes: the object, then depth first
// its child tasks and, below a project, its child projects after them, each object once where
// the walk first meets it (stored links of older versions may hold cycles). Children come in
// the order the link store lists an entity's links, so the order is the one a walk with one
// link listing per object gives; the links are read with one statement per level of the tree
// instead, as a project of a thousand tasks would otherwise cost two thousand.
//
// Deleted children are left out; the source object itself is walked even when deleted, as
// the link store does not look at the side it lists from. Made per request on the session's
// thread; the session must outlive it.
class TimeEffortSourceTree
{
public:
    explicit TimeEffortSourceTree(Session* session);

    // The entity ids of the walk in its order: nothing for a guid of no entity, the object
    // alone when it is neither a task nor a project. False when a statement failed; the list
    // is then incomplete.
    bool walk(const QString& rootGuid, QVector<qint32>& objects);

private:
    // Reads the children of the tasks and projects of level and gives the ones not met before.
    bool readLevel(const QVector<qint32>& level, QVector<qint32>& next);
    // The depth-first order over the children read.
    QVector<qint32> depthFirst(qint32 root) const;

    Session* m_session = nullptr;
    // Application entity type of every object met.
    QHash<qint32, qint32> m_types;
    // Children per task or project, in walk order, as stored (a child may repeat).
    QHash<qint32, QVector<qint32>> m_children;
};

} // namespace AppServer
