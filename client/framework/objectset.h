#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

// A set of objects that does not keep them alive, for QML pages that remember which rows the
// user ticked. An entry stays until removed, also after its object has gone: count counts it,
// toList leaves it out.
//
// GUI thread only.
class ObjectSet : public QObject
{
    Q_OBJECT
    /// Entries, including those whose object has been destroyed since it was added.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit ObjectSet(QObject* parent = nullptr);

    int count() const { return m_objects.size(); }

    // Adding an object again renews its guard (another object may now live at the address).
    Q_INVOKABLE void add(QObject* object);
    Q_INVOKABLE void remove(QObject* object);
    // The living objects, in no defined order.
    Q_INVOKABLE QList<QObject*> toList() const;

Q_SIGNALS:
    void countChanged();

private:
    QHash<QObject*, QPointer<QObject>> m_objects;
};
