/*
 * Decides which active-task rows are shown and maps a shown row back to its item. Both use the
 * typed source pointer that filterAcceptsRow() finds on first use and keeps.
 */
#include "sectionedactivetasksfilter.h"

#include "tasks/activetaskitem.h"

SectionedActiveTasksFilter::SectionedActiveTasksFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

QObject* SectionedActiveTasksFilter::get(int index) const
{
    return item(index);
}

ActiveTaskItem* SectionedActiveTasksFilter::item(int index) const
{
    if (!m_source || index < 0 || index >= rowCount())
        return nullptr;
    return m_source->item(mapToSource(this->index(index, 0)).row());
}

bool SectionedActiveTasksFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // The source is not set yet at construction, so it is looked up here; with a model of another
    // type the cast gives null and no row passes.
    if (!m_source)
        m_source = dynamic_cast<GenericModel<ActiveTaskItem>*>(sourceModel());
    if (!m_source || sourceRow < 0 || sourceRow >= m_source->rowCount())
        return false;
    const ActiveTaskItem* task = m_source->item(sourceRow);
    if (task->rootProjectName().isEmpty())
        return false;
    return m_filterText.isEmpty() || task->name().contains(m_filterText, Qt::CaseInsensitive);
}
