#pragma once

#include <QHash>
#include <QObject>
#include <QString>

// The project vocabulary: status, priority and finder mode as the client names them, the
// translation from and to the names the server's status and priority registries give them, and
// their German texts, icons and weights. The client's names and the server's differ: the
// server's "pending" is InProgress, and Open shows as "In Planung". QML reaches the values
// through the uncreatable type (ProjectSemantics.Closed) and the rest through
// "orvoProjectSemantics".
//
// The lookup tables are read from the registries once, by the first instance() call: that call
// must come after the application definition is installed, or the tables hold only the empty
// name.
//
// GUI thread only.
class ProjectSemantics : public QObject
{
    Q_OBJECT
    /// The icon of a project wherever projects are shown.
    Q_PROPERTY(QString projectIcon READ projectIcon CONSTANT)
    Q_PROPERTY(QString createProjectIcon READ createProjectIcon CONSTANT)
    Q_PROPERTY(QString attachProjectIcon READ attachProjectIcon CONSTANT)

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

    // How a project list searches: the projects matching its filters, or those relevant to the
    // user now.
    enum FinderMode
    {
        ClassicFinder = 0,
        RelevantFinder = 1
    };
    Q_ENUM(FinderMode)

    static ProjectSemantics* instance();

    QString projectIcon() const { return QStringLiteral("community/graph"); }
    QString createProjectIcon() const { return QStringLiteral("community/plus"); }
    QString attachProjectIcon() const { return QStringLiteral("community/attachment"); }

    // The server's name, asked of its registry on every call; empty for None and for a value
    // that is not exactly one status (a mask of several).
    Q_INVOKABLE static QString valueFromStatus(ProjectSemantics::Status status);
    // Empty for Unknown and values outside Low to Critical.
    Q_INVOKABLE static QString valueFromPriority(ProjectSemantics::Priority priority);

    // Exact, case-sensitive; None for any other text, the empty one included.
    Q_INVOKABLE ProjectSemantics::Status statusFromValue(const QString& value) const;
    // Icon name in the control library's set; empty for None and values that are no one status.
    Q_INVOKABLE QString iconSourceFromStatus(ProjectSemantics::Status status) const;
    // "In Planung", ...; empty for None and values that are no one status.
    Q_INVOKABLE QString statusText(ProjectSemantics::Status status) const;
    // Exact; Unknown for any other text.
    Q_INVOKABLE ProjectSemantics::Priority priorityFromValue(const QString& value) const;
    // "Niedrig", ...; empty for Unknown and values outside Low to Critical.
    Q_INVOKABLE QString priorityText(ProjectSemantics::Priority priority) const;
    // The real priorities, for indicators drawn in as many steps.
    Q_INVOKABLE int priorityCount() const { return 4; }
    // The registry's weight of the priority with this id; 0 where it has none.
    Q_INVOKABLE int priorityWeight(ProjectSemantics::Priority priority) const;

private:
    ProjectSemantics();

    QHash<QString, Status> m_statusByValue;
    QHash<QString, Priority> m_priorityByValue;
};
