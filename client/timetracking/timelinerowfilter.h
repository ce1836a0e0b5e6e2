#pragma once

#include <QSortFilterProxyModel>

// The timeline rows between minRow and maxRow, both included: the rows the view shows and the
// layout places. A new filter passes row 0 only, until the view sets its bounds.
class TimelineRowFilter : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(uint minRow READ minRow WRITE setMinRow NOTIFY minRowChanged)
    Q_PROPERTY(uint maxRow READ maxRow WRITE setMaxRow NOTIFY maxRowChanged)

public:
    explicit TimelineRowFilter(QObject* parent = nullptr);

    uint minRow() const { return m_minRow; }
    uint maxRow() const { return m_maxRow; }
    // Both re-filter and signal only on a change.
    void setMinRow(uint row);
    void setMaxRow(uint row);

Q_SIGNALS:
    void minRowChanged();
    void maxRowChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    uint m_minRow = 0;
    uint m_maxRow = 0;
};
