/*
 * Works on the horizontal or the vertical children of a node, chosen by two helpers that return
 * the list's model and its child vector. begin() thins the list and returns a plan, append() adds
 * at the end, and finish() sorts by the plan's positions through order(), which also works alone
 * with another rank. The model stays between beforeSync and afterSync until finish() runs.
 */
#include "wbschildsync.h"

#include "framework/genericmodelbase.h"
#include "session/linetreenode.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace WbsChildSync {

namespace {

GenericModelBase* modelOf(LineTreeNode* holder, List list)
{
    return list == List::Horizontal ? holder->horizontalNodes() : holder->verticalNodes();
}

const QVector<LineTreeNode*>& childrenOf(const LineTreeNode* holder, List list)
{
    return list == List::Horizontal ? holder->horizontalChildren() : holder->verticalChildren();
}

} // namespace

Plan begin(LineTreeNode* holder, List list, const QStringList& guids)
{
    Q_EMIT modelOf(holder, list)->beforeSync();
    Plan plan;
    // For the guids a, b, a the positions are a = 0 and b = 1. Index 2 fails the comparison
    // further down, so a is listed once.
    for (int i = 0; i < guids.size(); ++i) {
        if (!plan.position.contains(guids.at(i)))
            plan.position.insert(guids.at(i), i);
    }
    QSet<QString> wanted(plan.position.keyBegin(), plan.position.keyEnd());
    QHash<QString, LineTreeNode*> kept;

    // A copy, because the removals below change the holder's own vector during the loop.
    const QVector<LineTreeNode*> snapshot = childrenOf(holder, list);
    // The row in the live list, which advances only past kept children, since a removal pulls the
    // next child into the same row. With x, a, y and only a wanted, x leaves at row 0, a stays at
    // 0 and y leaves at 1.
    int row = 0;
    for (LineTreeNode* child : snapshot) {
        // A second child with the same guid is not wanted any more and leaves too.
        if (wanted.remove(child->guid())) {
            kept.insert(child->guid(), child);
            ++row;
        } else if (list == List::Horizontal) {
            holder->removeHorizontalNodeByIndex(row);
        } else {
            holder->removeVerticalNodeByIndex(row);
        }
    }
    plan.children.reserve(plan.position.size());
    for (int i = 0; i < guids.size(); ++i) {
        const QString& guid = guids.at(i);
        if (plan.position.value(guid) == i)
            plan.children.append({guid, kept.value(guid)});
    }
    return plan;
}

void append(LineTreeNode* holder, List list, LineTreeNode* child)
{
    if (!child)
        return;
    if (list == List::Horizontal)
        holder->addHorizontalNode(child, -1);
    else
        holder->addVerticalNode(child, -1);
}

void finish(LineTreeNode* holder, List list, const Plan& plan)
{
    const QHash<QString, int>& position = plan.position;
    order(holder, list, [&position](const LineTreeNode* child) {
        return position.value(child->guid(), std::numeric_limits<int>::max());
    });
    Q_EMIT modelOf(holder, list)->afterSync();
}

void order(LineTreeNode* holder, List list, const std::function<int(const LineTreeNode*)>& rank)
{
    GenericModelBase* model = modelOf(holder, list);
    // A reference, not a copy: indexOf() below must see the rows as the earlier moves left them.
    const QVector<LineTreeNode*>& children = childrenOf(holder, list);

    QVector<QPair<int, LineTreeNode*>> ranked;
    ranked.reserve(children.size());
    for (LineTreeNode* child : children)
        ranked.append({rank(child), child});
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const QPair<int, LineTreeNode*>& l, const QPair<int, LineTreeNode*>& r) {
                         return l.first < r.first;
                     });

    // Row by row from the top, the child that belongs there is moved up from below: any
    // permutation ends in order, one row move per displaced child.
    for (int row = 0; row < ranked.size(); ++row) {
        LineTreeNode* wanted = ranked.at(row).second;
        // Rows above this one are settled, so the search starts here. For c, a, b to become a, b,
        // c, row 0 takes a from 1, then row 1 takes b from 2.
        const int from = children.indexOf(wanted, row);
        if (from > row)
            model->move(from, row);
    }
    if (!children.isEmpty())
        Q_EMIT model->dataChanged(model->index(0), model->index(children.size() - 1));
}

} // namespace WbsChildSync
