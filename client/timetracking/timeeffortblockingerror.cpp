/*
 * Turns the server's list of blocking efforts into a model of tasks. Each refill groups the effort
 * guids by task in one pass, then builds one TimeBlockingTask per group and swaps the new set into
 * the model. Without a session a refill does nothing.
 */
#include "timeeffortblockingerror.h"

#include "schema/applicationids.h"
#include "schema/dbentitycache.h"

#include <QJsonObject>
#include <QMultiHash>
#include <QStringList>
#include <QVector>

TimeEffortBlockingError::TimeEffortBlockingError(QObject* parent)
    : QObject(parent)
    , m_blockingTasks(new GenericModel<TimeBlockingTask>(this))
{
}

void TimeEffortBlockingError::setSession(OrvoSession* session)
{
    m_session = session;
    m_blockingTasks->clear();
}

void TimeEffortBlockingError::set(const QJsonArray& blockingEfforts)
{
    if (!m_session)
        return;
    // The hash keeps no insertion order, so the order of first mention is kept apart: efforts on
    // tasks A, B, A give the order A, B, with two guids under A.
    QStringList taskOrder;
    QMultiHash<QString, QString> effortsByTask;
    for (const QJsonValue& value : blockingEfforts) {
        if (!value.isObject())
            continue;
        const QJsonObject effort = value.toObject();
        const QJsonObject source = effort.value(QLatin1String("srcObj")).toObject();
        // A missing or non-object "srcObj" reads as an empty object, so such an effort is skipped
        // here.
        if (source.isEmpty())
            continue;
        const int type =
            AppServer::DbEntityCache::instance()->entityTypeIdFromName(source.value(QLatin1String("type")).toString());
        if (type != AppServer::EntityTypeIds::Task)
            continue;
        const QString task = source.value(QLatin1String("guid")).toString();
        if (!effortsByTask.contains(task))
            taskOrder.append(task);
        effortsByTask.insert(task, effort.value(QLatin1String("guid")).toString());
    }

    QVector<TimeBlockingTask*> tasks;
    tasks.reserve(taskOrder.size());
    for (const QString& guid : qAsConst(taskOrder)) {
        auto* task = new TimeBlockingTask(this);
        task->setSession(m_session);
        task->setGuid(guid);
        // values() lists the effort inserted last first.
        task->setBlockingEfforts(effortsByTask.values(guid));
        tasks.append(task);
    }
    // The old tasks leave only now, so the model goes from one report to the next without mixing
    // them.
    m_blockingTasks->clear();
    m_blockingTasks->append(tasks);
}
