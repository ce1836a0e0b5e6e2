#pragma once

#include <QObject>

// The vocabulary of the timeline: what an event on a row stands for (TimelineSemantics.TimeEffort
// in QML).
class TimelineSemantics : public QObject
{
    Q_OBJECT

public:
    enum class RelatedType
    {
        // An empty event.
        None = 0,
        // A bar: one recorded time effort.
        TimeEffort = 1,
        // A point: the estimated start of a task.
        EstimatedStartDate = 2,
        // A point: the due date of a task.
        DueDate = 3,
        // Declared for the planned length of a task; nothing produces it yet.
        EstimatedDuration = 4
    };
    Q_ENUM(RelatedType)

    // The one instance, made on first use (thread-safe), never deleted.
    static TimelineSemantics* instance();

private:
    TimelineSemantics() = default;
};
