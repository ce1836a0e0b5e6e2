#pragma once

// The delegates a view has made, found by their objectNames "<prefix><row>" below a root item,
// and where they stand against the view's visible area: for view tests that check a long list
// makes only the rows in view and a margin, and for the benchmarks that time the first frame
// showing a list. Header-only and without Q_OBJECT.

#include <QMap>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include <functional>

// The items named "<prefix><row>" at or below root, by row. Items whose names match are not
// searched further, so a long list costs a walk over its delegates, not over their contents.
inline QMap<int, QQuickItem*> delegatesOf(QQuickItem* root, const QString& prefix)
{
    QMap<int, QQuickItem*> found;
    std::function<void(QQuickItem*)> descend = [&](QQuickItem* item) {
        const QString name = item->objectName();
        if (name.startsWith(prefix)) {
            bool number = false;
            const int row = name.midRef(prefix.size()).toInt(&number);
            if (number) {
                found.insert(row, item);
                return;
            }
        }
        for (QQuickItem* child : item->childItems())
            descend(child);
    };
    if (root)
        descend(root);
    return found;
}

// The first item named name at or below root, searched through the item tree (rows a view or a
// Repeater made included); null for none.
inline QQuickItem* namedItem(QQuickItem* root, const QString& name)
{
    if (!root || root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = namedItem(child, name))
            return found;
    }
    return nullptr;
}

// The item's bounds in the window's coordinates.
inline QRectF sceneBounds(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Whether the delegates of rows 0 .. rows - 1 fill the viewport item along its vertical (or
// horizontal) axis: the first row is made, and the last row is made or a delegate reaches the
// viewport's far edge. An empty list fills any viewport.
inline bool delegatesFill(const QMap<int, QQuickItem*>& delegates, int rows, const QQuickItem* viewport,
                          Qt::Orientation orientation = Qt::Vertical)
{
    if (rows == 0)
        return true;
    if (!viewport || !delegates.contains(0))
        return false;
    if (delegates.contains(rows - 1))
        return true;
    const QRectF view = sceneBounds(viewport);
    for (const QQuickItem* delegate : delegates) {
        const QRectF at = sceneBounds(delegate);
        if (orientation == Qt::Vertical ? at.bottom() >= view.bottom() : at.right() >= view.right())
            return true;
    }
    return false;
}

// The rows whose delegates lie wholly outside the viewport widened by margin pixels above and
// below: a view that makes only what is in view and its margin has none.
inline QList<int> delegatesBeyond(const QMap<int, QQuickItem*>& delegates, const QQuickItem* viewport, qreal margin)
{
    QList<int> beyond;
    const QRectF view = sceneBounds(viewport).adjusted(0, -margin, 0, margin);
    for (auto it = delegates.cbegin(); it != delegates.cend(); ++it) {
        const QRectF at = sceneBounds(it.value());
        if (at.bottom() < view.top() || at.top() > view.bottom())
            beyond.append(it.key());
    }
    return beyond;
}

// The items at or below root that draw themselves through a layer (an offscreen texture made
// and drawn again whenever they change), by objectName or class.
inline QStringList layeredItems(QQuickItem* root)
{
    QStringList layered;
    std::function<void(QQuickItem*)> descend = [&](QQuickItem* item) {
        if (QQmlProperty::read(item, QStringLiteral("layer.enabled")).toBool())
            layered << (item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                     : item->objectName());
        for (QQuickItem* child : item->childItems())
            descend(child);
    };
    if (root)
        descend(root);
    return layered;
}
