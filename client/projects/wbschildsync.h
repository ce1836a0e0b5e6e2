#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class LineTreeNode;

// Brings one child list of a work-breakdown node into the state a document gives it, keeping
// the node objects (and with them the views' delegates) of the children that stay.
//
// A sync comes in three parts, so that a large list need not be brought up to date in one go:
// begin() lets the children that are not wanted any more leave and tells, in the document's
// order, which guids keep their child and which need a new one; the caller then updates each
// kept child and makes and appends each new one, at its own pace; finish() puts the list into
// the document's order.
namespace WbsChildSync {

enum class List
{
    Vertical,
    Horizontal
};

struct Plan
{
    // Each wanted guid once, in the order of its first occurrence, with its kept child (null
    // when the child is to be made).
    QVector<QPair<QString, QPointer<LineTreeNode>>> children;
    // The first occurrence of each guid.
    QHash<QString, int> position;
};

// Children whose guid is not in guids leave (deleted later); a second child with the same guid
// leaves too. Emits beforeSync, which finish() balances with afterSync.
Plan begin(LineTreeNode* holder, List list, const QStringList& guids);
// Appends a new child made with the holder as parent; a null child adds nothing.
void append(LineTreeNode* holder, List list, LineTreeNode* child);
// Puts the list into the order of the plan's guids (children the plan does not know last).
void finish(LineTreeNode* holder, List list, const Plan& plan);

// Puts the list into the stable order of rank by single row moves, so views keep every row's
// delegate; then announces a data change of every row.
void order(LineTreeNode* holder, List list, const std::function<int(const LineTreeNode*)>& rank);

} // namespace WbsChildSync
