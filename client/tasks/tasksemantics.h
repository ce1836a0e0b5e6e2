#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The task vocabulary: status and priority as the client names them, and the translation from
// the names the server's status and priority registries give them. QML reaches the values
// through the uncreatable type (TaskSemantics.Closed).
//
// The tables are read from the registries once, by the first instance() call: that call must
// come after the application definition is installed, or the tables hold only the empty name.
//
// GUI thread only.
class TaskSemantics : public QObject
{
    Q_OBJECT

public:
    // Single bits, so that a set of statuses is a mask.
    enum Status
    {
        None = 0,
        Open = 1,
        InProgress = 2,
        ForReview = 4,
        Paused = 8,
        Closed = 16,
        Deferred = 32,
        Deprecated = 64
    };
    Q_ENUM(Status)

    enum Priority
    {
        Unknown = 0,
        Low = 1,
        Normal = 2,
        High = 3,
        Critical = 4
    };
    Q_ENUM(Priority)

    static TaskSemantics* instance();

    // The server's name of a single status, asked of the status registry at each call; empty for
    // None and for masks of several statuses.
    Q_INVOKABLE static QString valueFromStatus(TaskSemantics::Status status);

    // Exact, case-sensitive; None for any other text, the empty one included.
    Q_INVOKABLE TaskSemantics::Status statusFromValue(const QString& value) const;
    // Exact; Unknown for any other text.
    Q_INVOKABLE TaskSemantics::Priority priorityFromValue(const QString& value) const;

private:
    TaskSemantics();

    QHash<QString, Status> m_statusByValue;
    QHash<QString, Priority> m_priorityByValue;
};
