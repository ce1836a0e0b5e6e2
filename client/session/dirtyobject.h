#pragma once

#include "session/sessionobject.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

class OtherModify;

// The unsaved-changes state of an editor or editable list: whether the user changed something
// not yet saved (dirty), whether it still shows a new, never-stored object (untouched), and
// whether another user changed the same object meanwhile (otherModify).
//
// Dirty objects form trees: an editor connects those of its parts to its own, so that it is
// dirty while any part is, a save or reload that cleans it cleans every part, and another
// user's change noticed by a part rises to the editor. A parent does not own its children and
// forgets each one that is destroyed.
//
// GUI thread only; all connections are direct.
class DirtyObject : public SessionObject
{
    Q_OBJECT
    /// The object itself, for delegates.
    Q_PROPERTY(DirtyObject* object READ object CONSTANT FINAL)
    /// Another user's change of the same object; the same object for this one's life.
    Q_PROPERTY(OtherModify* otherModify READ otherModify CONSTANT FINAL)
    /// Changes not saved yet, here or in a connected part.
    Q_PROPERTY(bool dirty READ dirty NOTIFY dirtyChanged FINAL)
    /// Shows a new object that was never stored.
    Q_PROPERTY(bool untouched READ untouched NOTIFY untouchedChanged FINAL)

public:
    explicit DirtyObject(QObject* parent = nullptr);

    DirtyObject* object() { return this; }
    OtherModify* otherModify() const { return m_otherModify; }
    bool dirty() const { return m_dirty; }
    bool untouched() const { return m_untouched; }
    // How many connected children count as dirty. A child destroyed while dirty stops counting,
    // but does not make this object clean.
    int dirtyCount() const { return m_dirtyCount; }

    // A change of value emits dirtyChanged(), and turning clean cleans every child first; true
    // emits modified() also when the object was dirty already.
    void setDirty(bool dirty);
    // Editors set true when the guid they show is null, false otherwise.
    void setUntouched(bool untouched);
    // Clean here and in every child (recursively), and no notice of another user's change any
    // more. untouched stays.
    Q_INVOKABLE void clear();

    // Makes other a child: this object is dirty while other is, and another user's change
    // noticed by other rises to this one. Null and children connected already are ignored.
    Q_INVOKABLE void connectDirtyObject(DirtyObject* other);
    void connectDirtyObjects(const QList<DirtyObject*>& others);

public Q_SLOTS:
    void setToDirty();
    void setToNotDirty();
    // A push showed that the user userGuid changed the object: starts the notice here and
    // forwards it to the parent. Without a session nothing happens.
    void processModifyByOtherUser(const QString& userGuid);

Q_SIGNALS:
    void dirtyChanged();
    void untouchedChanged();
    // The user changed something (also while dirty already).
    void modified();
    void forwardModifiedByOtherUser(const QString& userGuid);

private:
    struct Child
    {
        DirtyObject* object;
        // As last counted in dirtyCount.
        bool counted;
    };

    void onChildDirtyChanged(DirtyObject* child);
    void onChildDestroyed(QObject* child);
    Child* childEntry(const QObject* child);
    // The children now, safe to walk while handlers run.
    QVector<QPointer<DirtyObject>> childrenSnapshot() const;

    OtherModify* m_otherModify = nullptr;
    bool m_untouched = true;
    bool m_dirty = false;
    QVector<Child> m_children;
    int m_dirtyCount = 0;
};
