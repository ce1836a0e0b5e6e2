#pragma once

#include "genericmodelbase.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMetaProperty>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <limits>

// A list model over item objects of one QObject class T, whose roles are T's meta-properties:
// property index i is role Qt::UserRole + i, so role 256 is always "objectName" and T's own
// properties follow in declaration order. A delegate reads model.guid, model.name, ... and the
// item itself through the role "object" (item classes declare a constant property "object").
//
// The model owns every item in its list, whatever the item's QObject parent: an item that leaves
// the list, and every item when the model goes, is released with deleteLater, so a delegate
// still bound to it never reads a dangling pointer during the same event.
//
// Backends change the list only through append, insert, removeAt, clear, setCount and syncByKey.
//
// GUI thread only. T's constructor takes the parent QObject*.
template<class T>
class GenericModel : public GenericModelBase
{
public:
    // T's role tables, built once per T on first use (thread-safe static) and kept until exit;
    // models hold implicitly shared copies.
    class CachedRoles
    {
    public:
        static const CachedRoles& instance()
        {
            static const CachedRoles roles;
            return roles;
        }

        QHash<int, QByteArray> byNumber;
        QHash<QByteArray, int> byName;

    private:
        CachedRoles()
        {
            const QMetaObject& meta = T::staticMetaObject;
            for (int i = 0; i < meta.propertyCount(); ++i) {
                const QByteArray name(meta.property(i).name());
                byNumber.insert(Qt::UserRole + i, name);
                byName.insert(name, Qt::UserRole + i);
            }
        }
    };

    explicit GenericModel(QObject* parent = nullptr)
        : GenericModelBase(parent)
        , m_rolesByNumber(CachedRoles::instance().byNumber)
        , m_rolesByName(CachedRoles::instance().byName)
    {
    }

    ~GenericModel() override
    {
        for (T* item : qAsConst(m_items))
            item->deleteLater();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A row has no rows of its own: a tree view must not nest the list under every row.
        return parent.isValid() ? 0 : m_items.size();
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        const int row = index.row();
        if (row < 0 || row >= m_items.size())
            return QVariant();
        const auto name = m_rolesByNumber.constFind(role);
        if (name == m_rolesByNumber.constEnd())
            return QVariant();
        return m_items.at(row)->property(name->constData());
    }

    // False, without writing, for an invalid index, a row outside the list or a role that is
    // not one of T's properties.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override
    {
        if (!index.isValid() || index.model() != this || index.row() >= m_items.size())
            return false;
        const auto name = m_rolesByNumber.constFind(role);
        if (name == m_rolesByNumber.constEnd())
            return false;
        m_items.at(index.row())->setProperty(name->constData(), value);
        Q_EMIT dataChanged(index, index, {});
        return true;
    }

    // count <= 0 removes nothing and succeeds. A range not wholly inside the list announces
    // nothing and fails.
    bool removeRows(int first, int count, const QModelIndex& = QModelIndex()) override
    {
        if (count <= 0)
            return true;
        if (first < 0 || first > m_items.size() - count)
            return false;
        beginRemoveRows(QModelIndex(), first, first + count - 1);
        for (int row = first; row < first + count; ++row)
            m_items.at(row)->deleteLater();
        m_items.erase(m_items.begin() + first, m_items.begin() + first + count);
        endRemoveRows();
        Q_EMIT countChanged();
        return true;
    }

    QHash<int, QByteArray> roleNames() const override { return m_rolesByNumber; }

    // Drops the tail or appends items made with the model as their parent; existing items stay.
    void setCount(int count) override
    {
        const int current = m_items.size();
        if (count < 0 || count == current)
            return;
        if (count < current) {
            removeRows(count, current - count);
            return;
        }
        beginInsertRows(QModelIndex(), current, count - 1);
        m_items.reserve(count);
        for (int row = current; row < count; ++row)
            m_items.append(new T(this));
        endInsertRows();
        Q_EMIT countChanged();
    }

    // The item ends at index to; the count does not change.
    void moveRow(int from, int to) override
    {
        const int count = m_items.size();
        if (from == to || from < 0 || to < 0 || from >= count || to >= count)
            return;
        const int destination = from < to ? to + 1 : to;
        if (!beginMoveRows(QModelIndex(), from, from, QModelIndex(), destination))
            return;
        T* item = m_items.takeAt(from);
        m_items.insert(to, item);
        endMoveRows();
    }

    void resetModel() override
    {
        beginResetModel();
        endResetModel();
        Q_EMIT countChanged();
    }

    QObject* at(int index) const override { return item(index); }

    // Typed at(): null outside the list.
    T* item(int index) const { return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr; }

    const QVector<T*>& items() const { return m_items; }

    // The model owns item from here on.
    void append(T* item)
    {
        const int row = m_items.size();
        beginInsertRows(QModelIndex(), row, row);
        m_items.append(item);
        endInsertRows();
        Q_EMIT countChanged();
    }

    // All items in order as one insertion; an empty list announces nothing. The model owns the
    // items from here on.
    void append(const QVector<T*>& items)
    {
        if (items.isEmpty())
            return;
        const int first = m_items.size();
        beginInsertRows(QModelIndex(), first, first + items.size() - 1);
        m_items.append(items);
        endInsertRows();
        Q_EMIT countChanged();
    }

    // row must lie in 0 .. count; the model owns item from here on.
    void insert(int row, T* item)
    {
        Q_ASSERT(row >= 0 && row <= m_items.size());
        beginInsertRows(QModelIndex(), row, row);
        m_items.insert(row, item);
        endInsertRows();
        Q_EMIT countChanged();
    }

    // row must lie inside the list.
    void removeAt(int row) { removeRows(row, 1); }

    // A rebuild of thousands of items announced as one reset: between beginBulkReset() and
    // endBulkReset() the owner edits bulkItems() without per-item notices (views must not read the
    // model meanwhile); endBulkReset() emits countChanged(). A model no view has seen yet may also
    // be filled through bulkItems() without the brackets. Items the owner takes out of the list
    // are the owner's to release.
    void beginBulkReset() { beginResetModel(); }
    QVector<T*>& bulkItems() { return m_items; }
    void endBulkReset()
    {
        endResetModel();
        Q_EMIT countChanged();
    }
    // Every row re-read by the views, after the owner reordered bulkItems().
    void notifyAllRowsChanged()
    {
        for (int i = 0; i < m_items.size(); ++i)
            Q_EMIT dataChanged(index(i), index(i), {});
    }

    void clear()
    {
        beginResetModel();
        for (T* item : qAsConst(m_items))
            item->deleteLater();
        m_items.clear();
        endResetModel();
        Q_EMIT countChanged();
    }

    // The role of T's property name; 0 when T has no such property.
    int roleFromName(const QByteArray& name) const { return m_rolesByName.value(name, 0); }

    // Reloads the list from a server answer without recreating the rows that stay, so delegates
    // keep their state: items whose key ("guid") is still listed are refilled in place, the
    // others released, new keys appended as items from make(key), and the list then put into
    // the order of keys. Signals: beforeSync, the removals, one insertion of the new items, one
    // dataChanged per row (the rows were reordered without move signals), afterSync.
    //
    // keys are expected to be unique; a repeated key ends at the place of its last occurrence
    // and keeps one item. A key without an object in objects is filled with an empty object.
    // fill(T*, const QJsonObject&) writes the answer's values; make(const QString&) returns a
    // new item with its key set.
    template<class Fill, class Make>
    void syncByKey(const QStringList& keys, const QHash<QString, QJsonObject>& objects, Fill fill, Make make)
    {
        Q_EMIT beforeSync();

        QHash<QString, int> position;
        position.reserve(keys.size());
        for (const QString& key : keys)
            position.insert(key, position.size());
        QSet<QString> pending(position.keyBegin(), position.keyEnd());

        const QVector<T*> snapshot = m_items;
        int row = 0;
        for (T* item : snapshot) {
            const QString key = keyOf(item);
            if (pending.remove(key)) {
                fill(item, objects.value(key));
                ++row;
            } else {
                removeAt(row);
            }
        }

        // In answer order, so new items are made in a predictable order, and inserted at once: a
        // column of a thousand new rows is one insertion for its views, not a thousand.
        QVector<T*> made;
        for (const QString& key : keys) {
            if (!pending.remove(key))
                continue;
            T* item = make(key);
            fill(item, objects.value(key));
            made.append(item);
        }
        append(made);

        // Each key read once: a sort that asked the items would read a property per comparison.
        QVector<QPair<int, T*>> ordered;
        ordered.reserve(m_items.size());
        for (T* item : qAsConst(m_items))
            ordered.append({position.value(keyOf(item), std::numeric_limits<int>::max()), item});
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const QPair<int, T*>& l, const QPair<int, T*>& r) { return l.first < r.first; });
        for (int i = 0; i < ordered.size(); ++i)
            m_items[i] = ordered.at(i).second;

        for (int i = 0; i < m_items.size(); ++i)
            Q_EMIT dataChanged(index(i), index(i), {});

        Q_EMIT afterSync();
    }

private:
    // The property looked up once per T: a reload reads the key of every row twice.
    static QString keyOf(const T* item)
    {
        static const QMetaProperty guid = T::staticMetaObject.property(T::staticMetaObject.indexOfProperty("guid"));
        return guid.read(item).toString();
    }

    QVector<T*> m_items;
    QHash<int, QByteArray> m_rolesByNumber;
    QHash<QByteArray, int> m_rolesByName;
};
