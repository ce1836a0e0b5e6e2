/*
 * Keeps only the rows whose file is in the middle of a transfer.
 */
#include "busyfilesfilter.h"

#include "session/transfers/orvofile.h"
#include "framework/genericmodelbase.h"

BusyFilesFilter::BusyFilesFilter(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}

// With a total of 100, a busy file passes at 1 to 99 done, not at 0 or 100; a null file never
// does.
bool BusyFilesFilter::isFileBusy(const OrvoFile* file)
{
    return file && file->busyObject()->isBusy() && file->xferDone() > 0 && file->xferDone() < file->xferTotal();
}

bool BusyFilesFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    Q_UNUSED(sourceParent)
    const auto* rows = qobject_cast<const GenericModelBase*>(sourceModel());
    // A source that is no GenericModelBase, or none at all, shows no rows.
    if (!rows || sourceRow < 0 || sourceRow >= rows->rowCount())
        return false;
    return isFileBusy(qobject_cast<const OrvoFile*>(rows->at(sourceRow)));
}
