/*
 * Brings a project or task subtree in line with a JSON document through a stack of small steps.
 * Reading a node's children only pushes a step; that step sorts the child objects into lists and
 * pushes more steps, one list and one child at a time. Because the last step pushed runs first,
 * the code pushes what must happen later before what must happen sooner. Steps hold their nodes
 * through QPointer and return early when the node has gone. The caller queues the children to read
 * and then calls run until it returns true, or runToEnd.
 */
#include "wbslinetreereader.h"

#include "framework/entitysemantics.h"
#include "projects/jsonwbslinetreeprojectnode.h"
#include "projects/jsonwbslinetreetasknode.h"
#include "projects/wbschildsync.h"
#include "projects/wbslinetreebranchnode.h"
#include "projects/wbslinetreeprojectnode.h"
#include "projects/wbslinetreetasknode.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using WbsChildSync::List;

// Decides the class of a child that has to be made. An existing child of the other class is left
// unread.
enum class Kind
{
    Task,
    Project
};

// One child list being brought up to date, a child per step.
struct ListRead
{
    QPointer<LineTreeNode> holder;
    List list = List::Vertical;
    Kind kind = Kind::Task;
    // Pairs of guid and node in the wanted order; a null node means the child has still to be
    // made.
    WbsChildSync::Plan plan;
    // Objects by guid. The lists of one project share the same hash, so it can hold more than this
    // list names.
    QHash<QString, QJsonObject> objects;
};

// What a project's children name of one branch, in the document's order.
struct BranchChildren
{
    QStringList tasks;
    QStringList projects;
};

QString guidOf(const QJsonObject& object)
{
    return object.value(QStringLiteral("guid")).toString();
}

EntitySemantics::EntityType typeOf(const QJsonObject& object)
{
    return EntitySemantics::entityTypeFromString(object.value(QStringLiteral("entityType")).toString());
}

// True when there is at least one such task and every one has the flag.
bool allTasks(const QVector<const LineTreeNode*>& tasks, bool (WbsLineTreeNode::*flag)() const)
{
    // all_of is true for an empty range, so without this check a project with no tasks would count
    // as covered.
    if (tasks.isEmpty())
        return false;
    return std::all_of(tasks.begin(), tasks.end(), [flag](const LineTreeNode* node) {
        // The cast is unchecked and relies on setCoverage collecting task nodes only.
        return (static_cast<const WbsLineTreeNode*>(node)->*flag)();
    });
}

// Covered when every task directly below the project and its branches is.
void setCoverage(WbsLineTreeProjectNode* project)
{
    // Only direct tasks count, not their subtasks or the tasks of sub-projects. With three tasks
    // of which two are invoiced, the project is not invoiced.
    QVector<const LineTreeNode*> tasks;
    for (const LineTreeNode* node : project->verticalChildren()) {
        if (qobject_cast<const WbsLineTreeTaskNode*>(node))
            tasks.append(node);
    }
    for (const LineTreeNode* node : project->horizontalChildren()) {
        if (!qobject_cast<const WbsLineTreeBranchNode*>(node))
            continue;
        for (const LineTreeNode* child : node->verticalChildren()) {
            if (qobject_cast<const WbsLineTreeTaskNode*>(child))
                tasks.append(child);
        }
    }
    project->setInvoiced(allTasks(tasks, &WbsLineTreeNode::invoiced));
    project->setOffered(allTasks(tasks, &WbsLineTreeNode::offered));
}

} // namespace

// The steps of one list: each reads the child at index and leaves the next index below the
// child's own subtree, so the subtree is read first.
class WbsLineTreeReader::Lists
{
public:
    static void start(WbsLineTreeReader* reader, LineTreeNode* node, List list, Kind kind, const QStringList& guids,
                      const QHash<QString, QJsonObject>& objects)
    {
        QPointer<LineTreeNode> holder(node);
        // The plan is made when the step runs, not when it is queued, so it starts from the
        // children the holder has at that moment.
        reader->push([reader, holder, list, kind, guids, objects] {
            if (!holder)
                return;
            // Shared, because the steps for the single children work on the same plan one after
            // the other.
            auto read = std::make_shared<ListRead>();
            read->holder = holder;
            read->list = list;
            read->kind = kind;
            read->plan = WbsChildSync::begin(holder, list, guids);
            read->objects = objects;
            readFrom(reader, read, 0);
        });
    }

private:
    static void readFrom(WbsLineTreeReader* reader, const std::shared_ptr<ListRead>& read, int index)
    {
        if (!read->holder)
            return;
        // A list of two children takes indexes 0 and 1, and index 2 finishes it, after the last
        // child's subtree was read.
        if (index >= read->plan.children.size()) {
            WbsChildSync::finish(read->holder, read->list, read->plan);
            return;
        }
        // The next sibling is pushed before this child is read. The child's own steps then lie on
        // top of it: for A and B, all of A's subtree runs before B.
        reader->push([reader, read, index] { readFrom(reader, read, index + 1); });
        readChild(reader, *read, index);
    }

    static void readChild(WbsLineTreeReader* reader, const ListRead& read, int index)
    {
        const QString& guid = read.plan.children.at(index).first;
        LineTreeNode* child = read.plan.children.at(index).second;
        const QJsonObject object = read.objects.value(guid);
        const bool made = !child;
        if (made) {
            if (read.kind == Kind::Task)
                child = new WbsLineTreeTaskNode(read.holder);
            else
                child = new WbsLineTreeProjectNode(read.holder);
            // A new child is joined to the holder's dirty state and given its guid first, then its
            // values are read, and only then is it appended. Its children follow in later steps,
            // when it already stands in the list.
            read.holder->dirtyObject()->connectDirtyObject(child->dirtyObject());
            child->setGuid(guid);
        }
        // A child that cannot be read stays as it is; its read's warnings tell why.
        if (auto* task = qobject_cast<WbsLineTreeTaskNode*>(child); task && read.kind == Kind::Task) {
            JsonWbsLineTreeTaskNode(task, &reader->m_metaInfo).readValues(object);
            // Unchecked below the first level: a wrong child deeper down logs a warning and ends
            // its list, but leaves ok() as it is.
            reader->readTaskChildren(task, object, false);
        } else if (auto* project = qobject_cast<WbsLineTreeProjectNode*>(child); project && read.kind == Kind::Project) {
            JsonWbsLineTreeProjectNode(project, &reader->m_metaInfo).readValues(object);
            reader->readProjectChildren(project, object);
        }
        if (made)
            WbsChildSync::append(read.holder, read.list, child);
    }
};

WbsLineTreeReader::WbsLineTreeReader(const JsonWbsMetaInfo& metaInfo)
    : m_metaInfo(metaInfo)
{
}

void WbsLineTreeReader::readTaskChildren(WbsLineTreeTaskNode* node, const QJsonObject& object, bool checked)
{
    QPointer<WbsLineTreeTaskNode> holder(node);
    // The steps keep a plain pointer to this reader, so it must stay where it is, neither copied
    // nor moved, while steps wait.
    push([this, holder, object, checked] {
        if (!holder)
            return;
        QStringList guids;
        QHash<QString, QJsonObject> objects;
        for (const QJsonValue& value : object.value(QStringLiteral("children")).toArray()) {
            const QJsonObject child = value.toObject();
            // The first child that is not a task ends the list. Task A, project P, task B gives
            // only A; B is not listed.
            if (typeOf(child) != EntitySemantics::EntityTask) {
                qWarning() << Q_FUNC_INFO << "Only tasks can be task children.";
                if (checked) {
                    qWarning() << Q_FUNC_INFO << "Task not read.";
                    m_ok = false;
                }
                break;
            }
            guids.append(guidOf(child));
            // A guid that comes twice keeps the later object.
            objects.insert(guids.last(), child);
        }
        Lists::start(this, holder, List::Vertical, Kind::Task, guids, objects);
    });
}

void WbsLineTreeReader::readProjectChildren(WbsLineTreeProjectNode* node, const QJsonObject& object)
{
    QPointer<WbsLineTreeProjectNode> holder(node);
    push([this, holder, object] {
        if (!holder)
            return;
        WbsLineTreeProjectNode* project = holder;
        QStringList branchNames;
        QHash<QString, BranchChildren> branches;
        QHash<QString, QJsonObject> objects;
        for (const QJsonValue& value : object.value(QStringLiteral("children")).toArray()) {
            const QJsonObject child = value.toObject();
            const QString branch = child.value(QStringLiteral("branch")).toString();
            // Must be asked before the lookup below, which inserts the branch. The separate name
            // list keeps the order of first appearance, which the hash does not: branches x, y, x
            // give x, y.
            if (!branches.contains(branch))
                branchNames.append(branch);
            BranchChildren& lists = branches[branch];
            const QString guid = guidOf(child);
            switch (typeOf(child)) {
            case EntitySemantics::EntityTask:
                lists.tasks.append(guid);
                break;
            case EntitySemantics::EntityProject:
                lists.projects.append(guid);
                break;
            // A child of another type is in no list and so is not read, but its branch still
            // counts as named and stays.
            default:
                break;
            }
            objects.insert(guid, child);
        }

        // A copy, because removeBranch changes the project's list during the loop.
        const QVector<LineTreeNode*> existing = project->horizontalChildren();
        for (LineTreeNode* node : existing) {
            auto* branch = qobject_cast<WbsLineTreeBranchNode*>(node);
            if (branch && !branches.contains(branch->branchName()))
                project->removeBranch(branch);
        }
        // A project without children still has the unnamed branch, with empty lists.
        if (branchNames.isEmpty())
            branchNames.append(QString());

        QVector<WbsLineTreeBranchNode*> named;
        for (const QString& name : qAsConst(branchNames)) {
            WbsLineTreeBranchNode* branch = project->existingBranchNode(name);
            if (branch)
                branch->setGuid(project->guid());
            else
                branch = project->branchNode(name);
            branch->setEmptyNode(name.isEmpty());
            // The branch now stands in the server's order; a save must not send it as moved again.
            branch->setNodesMoved(false);
            named.append(branch);
        }

        // Runs once every branch's lists were read.
        push([holder, branchNames] {
            if (!holder)
                return;
            // New branches are appended wherever the document puts them, so the order is set here.
            // The key is the position in branchNames; nodes without one get the largest int and
            // rank last.
            WbsChildSync::order(holder, List::Horizontal, [&branchNames](const LineTreeNode* node) {
                auto* branch = qobject_cast<const WbsLineTreeBranchNode*>(node);
                const int position = branch ? branchNames.indexOf(branch->branchName()) : -1;
                return position < 0 ? std::numeric_limits<int>::max() : position;
            });
            // Needs the flags of the tasks, hence after all lists.
            setCoverage(holder);
        });
        // Each branch's sub-projects, then its tasks, the first branch first.
        for (int i = named.size() - 1; i >= 0; --i) {
            const BranchChildren lists = branches.value(branchNames.at(i));
            Lists::start(this, named.at(i), List::Vertical, Kind::Task, lists.tasks, objects);
            Lists::start(this, named.at(i), List::Horizontal, Kind::Project, lists.projects, objects);
        }
    });
}

bool WbsLineTreeReader::run(int maxSteps, qint64 maxNs)
{
    QElapsedTimer clock;
    clock.start();
    for (int ran = 0; !m_steps.empty(); ++ran) {
        // Time is checked only after a first step, so even a maxNs of 0 makes progress, and a
        // slice can overrun by the length of one step. With three single steps waiting, maxSteps 2
        // returns false and 3 returns true, as the empty stack is noticed first.
        if (ran >= maxSteps || (ran > 0 && clock.nsecsElapsed() >= maxNs))
            return false;
        // Taken off the stack before it runs, because the step pushes new ones: the vector may
        // reallocate, and a later pop would drop the wrong step.
        const Step step = std::move(m_steps.back());
        m_steps.pop_back();
        step();
    }
    return true;
}

void WbsLineTreeReader::runToEnd()
{
    run(std::numeric_limits<int>::max(), std::numeric_limits<qint64>::max());
}
