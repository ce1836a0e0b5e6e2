#pragma once

#include <QSortFilterProxyModel>

class OrvoFile;

// The rows of a file list whose file is moving bytes right now, for the transfer dialog. A file
// counts once its transfer has moved a byte and until the last one: a job still waiting in the
// queue shows nothing to follow.
//
// GUI thread only.
class BusyFilesFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit BusyFilesFilter(QObject* parent = nullptr);

    // Busy, with bytes moved and bytes to go; false for null.
    static bool isFileBusy(const OrvoFile* file);

    // The list re-checks its rows at the start and the end of a transfer, which no row change
    // announces.
    void recheck() { invalidateFilter(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
