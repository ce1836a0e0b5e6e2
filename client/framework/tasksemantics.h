#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The task vocabulary: status, priority, type and finder mode as the client names them, the
// translation from and to the names the server's status and priority registries give them, and
// their German texts, icons and weights. The session's task records keep these values, so the
// vocabulary stands below the session, in the framework. QML reaches the values through the
// uncreatable type (TaskSemantics.Closed) and the rest through "orvoTaskSemantics".
//
// The tables are read from the registries once, by the first instance() call: that call must
// come after the application definition is installed, or the tables hold only the empty name.
//
// GUI thread only.
class OpenTask;

class TaskSemantics : public QObject
{
    Q_OBJECT
    /// The icon of a task wherever tasks are shown.
    Q_PROPERTY(QString taskIcon READ taskIcon CONSTANT)
    /// The action that makes a task of a message, a note or a page.
    Q_PROPERTY(QString createTaskIcon READ createTaskIcon CONSTANT)
    Q_PROPERTY(QString attachTaskIcon READ attachTaskIcon CONSTANT)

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

    // How a task list searches: the tasks matching its filters, or those relevant to the user now.
    enum FinderMode
    {
        UnconfiguredFinder = 0,
        ClassicFinder = 1,
        RelevantFinder = 2
    };
    Q_ENUM(FinderMode)

    enum Type
    {
        Task = 0,
        Defect = 1,
        Feature = 2,
        Story = 3,
        Epic = 4
    };
    Q_ENUM(Type)

    static TaskSemantics* instance();

    QString taskIcon() const { return QStringLiteral("community/cube"); }
    QString createTaskIcon() const { return QStringLiteral("community/plus"); }
    QString attachTaskIcon() const { return QStringLiteral("community/attachment"); }

    // The server's name, asked of its registry on every call; empty for None and for a value that
    // is not exactly one status (a mask of several).
    Q_INVOKABLE static QString valueFromStatus(TaskSemantics::Status status);
    // Empty for Unknown and values outside Low to Critical.
    Q_INVOKABLE static QString valueFromPriority(TaskSemantics::Priority priority);

    // Exact, case-sensitive; None for any other text, the empty one included.
    Q_INVOKABLE TaskSemantics::Status statusFromValue(const QString& value) const;
    // Icon name in the control library's set; empty for None and values that are no one status.
    Q_INVOKABLE QString iconSourceFromStatus(TaskSemantics::Status status) const;
    // "Offen", ...; "Keine Änderung" for None, empty for values that are no one status.
    Q_INVOKABLE QString statusText(TaskSemantics::Status status) const;
    // Exact; Unknown for any other text.
    Q_INVOKABLE TaskSemantics::Priority priorityFromValue(const QString& value) const;
    // "Niedrig", ...; empty for Unknown and values outside Low to Critical.
    Q_INVOKABLE QString priorityText(TaskSemantics::Priority priority) const;
    // The real priorities, for indicators drawn in as many steps.
    Q_INVOKABLE int priorityCount() const { return 4; }
    // The registry's weight of the priority with this id; 0 where it has none.
    Q_INVOKABLE int priorityWeight(TaskSemantics::Priority priority) const;
    // A new task editor owned by parent; a distinct one on every call. Null until the tasks area
    // installed its factory.
    Q_INVOKABLE OpenTask* makeOpenTask(QObject* parent) const;

    // The editor stands above this vocabulary, so the tasks area hands in how to make one when
    // its QML types are registered. Null removes it.
    using OpenTaskFactory = OpenTask* (*)(QObject* parent);
    static void setOpenTaskFactory(OpenTaskFactory factory);

private:
    TaskSemantics();

    QHash<QString, Status> m_statusByValue;
    QHash<QString, Priority> m_priorityByValue;
    static OpenTaskFactory s_openTaskFactory;
};
