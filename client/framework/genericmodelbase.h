#pragma once

#include <QAbstractListModel>

// What QML and untyped code see of every list model of the client: the row count (also
// writable, for models that QML sizes), row objects by index, moves and a re-read of all rows.
// The typed model (GenericModel<T>) fills these in; on its own the base is an empty list.
//
// beforeSync and afterSync bracket a bulk update (GenericModel::syncByKey): views store their
// selection on the first and restore it on the second.
//
// GUI thread only.
class GenericModelBase : public QAbstractListModel
{
    Q_OBJECT
    /// The number of rows; writing it appends fresh rows or drops the tail.
    Q_PROPERTY(int count READ rowCount WRITE setCount NOTIFY countChanged)

public:
    explicit GenericModelBase(QObject* parent = nullptr);

    // Empty list in the base; the parent index is an item of a flat list, so it has no rows.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A negative count or the current one changes nothing.
    virtual void setCount(int count);
    // Indices outside the list, or from == to, change nothing.
    virtual void moveRow(int from, int to);
    // Views re-read every row; the items stay.
    virtual void resetModel();
    // The row object, owned by the model; null outside 0 .. count - 1.
    virtual QObject* at(int index) const;

    // from == to moves nothing.
    Q_INVOKABLE void move(int from, int to);

public Q_SLOTS:
    // Null for a negative index, otherwise at(index).
    QObject* get(int index) const;
    void reset();

Q_SIGNALS:
    void countChanged();
    void beforeSync();
    void afterSync();
};
