#pragma once

#include "framework/genericmodel.h"
#include "timetracking/timeblockingtask.h"

#include <QJsonArray>
#include <QObject>
#include <QPointer>

class OrvoSession;

// Why the server refused to create or move an effort: the efforts of the same person that the
// new span overlaps, grouped by the task they are recorded on, one TimeBlockingTask per task in
// the order the refusal first names them. Efforts on anything but a task are left out, so a
// report may hold no task at all.
//
// Owned by its TimeEffortBackend, made on the first refusal and refilled by each later one.
// GUI thread.
class TimeEffortBlockingError : public QObject
{
    Q_OBJECT
    /// The blocking tasks (TimeBlockingTask).
    Q_PROPERTY(GenericModelBase* blockingTasks READ blockingTasks CONSTANT FINAL)

public:
    explicit TimeEffortBlockingError(QObject* parent = nullptr);

    GenericModelBase* blockingTasks() const { return m_blockingTasks; }
    GenericModel<TimeBlockingTask>* taskModel() const { return m_blockingTasks; }

    OrvoSession* session() const { return m_session; }
    // Stores the session and empties the report: its tasks belong to the old one.
    void setSession(OrvoSession* session);

    // Rebuilds the tasks from a refusal's "blockingEfforts"; each task then asks for the times
    // of its efforts, the one named last first. Without session the report stays as it was.
    void set(const QJsonArray& blockingEfforts);

private:
    QPointer<OrvoSession> m_session;
    GenericModel<TimeBlockingTask>* m_blockingTasks;
};
