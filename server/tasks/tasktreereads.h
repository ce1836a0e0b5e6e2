#pragma once

#include "tasks/entitytreeserialization.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace AppServer {

class Session;

// What the export of task trees reads of each task: whether the document's user may read it,
// its child tasks in export order, its efforts and enabled actions, its references and its
// other selected values. Trees are read level by level, all tasks of a level together (one
// statement per kind of value for the level rather than one per task); a task that no level read
// holds (one of a small level, of a level whose statement failed, or below the depth limit) is
// read on its own when asked for, with the same answer.
//
// Made per export on the document's thread; it reads the state of the moment and writes nothing.
class TaskTreeReads
{
public:
    // Time efforts hang at their task by links of this type.
    static constexpr qint32 EffortEntityType = 9;
    static constexpr qint32 EffortLinkType = 23;

    struct Task
    {
        // Live, a task, and readable for the session's user (read_context).
        bool readable = false;
        // The child tasks in the stored child order, those it does not list after them in link
        // order, each once.
        QStringList children;
        QStringList efforts;
        // The enabled actions (value 0 or more) in link order.
        QStringList actions;
        EntityTreeSerialization::References references;
        // The selected properties other than the links and references, as
        // Serializer::exportProperties gives them.
        QJsonObject values;
    };

    // names: the selected properties of every task ("childTasks", "efforts", "actions" and the
    // references among them say which links are read). session is not owned.
    TaskTreeReads(Session* session, const QSet<QString>& names);

    // Reads the tasks of roots and of their trees, down to maxDepth levels below them.
    void readTrees(const QStringList& roots, int maxDepth);
    // The task of guid; read on its own when no level read holds it.
    Task task(const QString& guid);

private:
    // Reads the tasks of guids together and keeps them; false, keeping nothing, when a statement
    // failed.
    bool readLevel(const QStringList& guids);
    // The guids not yet kept, each once, in order.
    QStringList unknown(const QStringList& guids) const;
    Task readOne(const QString& guid) const;
    QStringList enabledActions(const QStringList& actions) const;
    static QStringList exportOrder(QStringList children, const QStringList& order);

    Session* m_session = nullptr;
    QSet<QString> m_names;
    QStringList m_valueNames;
    bool m_children = false;
    bool m_efforts = false;
    bool m_actions = false;
    QHash<QString, Task> m_tasks;
};

} // namespace AppServer
