#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The project vocabulary: status and priority as the client names them, and the translation from
// the names the server's status and priority registries give them. The client's names and the
// server's differ: the server's "pending" is InProgress. QML reaches the values through the
// uncreatable type (ProjectSemantics.Closed).
//
// The tables are read from the registries once, by the first instance() call: that call must
// come after the application definition is installed, or the tables hold only the empty name.
//
// GUI thread only.
class ProjectSemantics : public QObject
{
    Q_OBJECT

public:
    // Single bits, so that a set of statuses is a mask.
    enum Status
    {
        None = 0,
        Open = 1,
        InProgress = 2,
        Paused = 4,
        Closed = 8,
        Deprecated = 16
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

    static ProjectSemantics* instance();

    // Exact, case-sensitive; None for any other text, the empty one included.
    Q_INVOKABLE ProjectSemantics::Status statusFromValue(const QString& value) const;
    // Exact; Unknown for any other text.
    Q_INVOKABLE ProjectSemantics::Priority priorityFromValue(const QString& value) const;
    // The registry's name of a single status; empty for None and for a mask of several.
    Q_INVOKABLE QString valueFromStatus(ProjectSemantics::Status status) const;
    // The registry's name; empty for Unknown.
    Q_INVOKABLE QString valueFromPriority(ProjectSemantics::Priority priority) const;

private:
    ProjectSemantics();

    QHash<QString, Status> m_statusByValue;
    QHash<QString, Priority> m_priorityByValue;
};
