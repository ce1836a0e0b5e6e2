#pragma once

#include "framework/genericmodel.h"

#include <QSortFilterProxyModel>
#include <QString>

class ActiveTaskItem;

// The active-task rows a view shows: those already filled from the server (an unfilled row has
// no root project name, not even the blank of tasks outside every project), and of them those
// whose name contains the filter text, case aside. Keeps the source order.
//
// GUI thread only.
class SectionedActiveTasksFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SectionedActiveTasksFilter(QObject* parent = nullptr);

    QString filterText() const { return m_filterText; }
    // Does not filter again; the owner invalidates.
    void setFilterText(const QString& text) { m_filterText = text; }

    // The item of the row; null outside the rows or before the first filtering found the source.
    Q_INVOKABLE QObject* get(int index) const;
    ActiveTaskItem* item(int index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    mutable GenericModel<ActiveTaskItem>* m_source = nullptr;
    QString m_filterText;
};
