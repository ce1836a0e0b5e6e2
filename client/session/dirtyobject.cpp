/*
 * Moves a dirty flag up and down a tree of objects. A child's dirtyChanged() reaches
 * onChildDirtyChanged() of its parent, which adjusts the count of dirty children and sets its own
 * flag from it, so a change climbs level by level; cleaning runs from an object down into its
 * children. Both walks over the children use a snapshot of guarded pointers, as signals sent on
 * the way may destroy or connect children.
 */
#include "dirtyobject.h"

#include "othermodify.h"

DirtyObject::DirtyObject(QObject* parent)
    : SessionObject(parent)
    , m_otherModify(new OtherModify(this))
{
}

void DirtyObject::setDirty(bool dirty)
{
    if (dirty != m_dirty) {
        // Stored before the children are cleaned, because their reports call setDirty() here
        // again: with one dirty child the count falls from 1 to 0 and the nested call finds
        // nothing to change.
        m_dirty = dirty;
        if (!dirty) {
            for (const QPointer<DirtyObject>& child : childrenSnapshot()) {
                if (child)
                    child->setDirty(false);
            }
        }
        Q_EMIT dirtyChanged();
    }
    if (dirty)
        Q_EMIT modified();
}

void DirtyObject::setUntouched(bool untouched)
{
    if (untouched == m_untouched)
        return;
    m_untouched = untouched;
    Q_EMIT untouchedChanged();
}

void DirtyObject::clear()
{
    setDirty(false);
    // setDirty(false) does not walk the children of an object that was clean already, and it stops
    // no notice, so each child is cleared as well.
    for (const QPointer<DirtyObject>& child : childrenSnapshot()) {
        if (child)
            child->clear();
    }
    m_otherModify->stop();
}

void DirtyObject::setToDirty()
{
    setDirty(true);
}

void DirtyObject::setToNotDirty()
{
    setDirty(false);
}

void DirtyObject::connectDirtyObject(DirtyObject* other)
{
    if (!other || childEntry(other))
        return;
    m_children.append({other, other->dirty()});
    if (other->dirty())
        ++m_dirtyCount;
    // `this` as context: the connections end with either object.
    connect(other, &DirtyObject::dirtyChanged, this, [this, other] { onChildDirtyChanged(other); });
    connect(other, &QObject::destroyed, this, &DirtyObject::onChildDestroyed);
    connect(other, &DirtyObject::forwardModifiedByOtherUser, this, &DirtyObject::processModifyByOtherUser);
}

void DirtyObject::connectDirtyObjects(const QList<DirtyObject*>& others)
{
    for (DirtyObject* other : others)
        connectDirtyObject(other);
}

void DirtyObject::processModifyByOtherUser(const QString& userGuid)
{
    // Returning here also ends the climb: the parents are not told.
    if (!session())
        return;
    m_otherModify->start(userGuid);
    Q_EMIT forwardModifiedByOtherUser(userGuid);
}

void DirtyObject::onChildDirtyChanged(DirtyObject* child)
{
    // Points into m_children, so it is used only before setDirty() below, whose signals may change
    // that list.
    Child* entry = childEntry(child);
    if (!entry)
        return;
    // A child may report the same state twice while a clean-up passes through it (see
    // setDirty): only a change of its state moves the count.
    if (child->dirty() != entry->counted) {
        entry->counted = child->dirty();
        m_dirtyCount += entry->counted ? 1 : -1;
    }
    // When a second child turns dirty the count goes from 1 to 2: an object dirty already then
    // emits modified() but not dirtyChanged().
    setDirty(m_dirtyCount != 0);
}

void DirtyObject::onChildDestroyed(QObject* child)
{
    // Only the QObject part is left of child here: its own flag is not read.
    for (int i = 0; i < m_children.size(); ++i) {
        if (m_children.at(i).object == child) {
            if (m_children.at(i).counted)
                --m_dirtyCount;
            m_children.remove(i);
            return;
        }
    }
}

DirtyObject::Child* DirtyObject::childEntry(const QObject* child)
{
    for (Child& entry : m_children) {
        if (entry.object == child)
            return &entry;
    }
    return nullptr;
}

QVector<QPointer<DirtyObject>> DirtyObject::childrenSnapshot() const
{
    QVector<QPointer<DirtyObject>> snapshot;
    snapshot.reserve(m_children.size());
    for (const Child& entry : m_children)
        snapshot.append(entry.object);
    return snapshot;
}
