#pragma once

#include <QHash>
#include <QRecursiveMutex>
#include <QString>

namespace AppServer {

class Database;

// The application's group types and their options in the database
// (field_group_type_options), which number the same names differently: the two meet by name
// only.
//
// Threads: any thread; the option ids are cached by database file (accounts may number their
// options differently) under the object's own lock, which is never held while a statement
// runs (a thread inside a transaction may ask while another resolves a type).
class GroupSemantics
{
public:
    enum GroupType {
        None = 0,
        Implicit = 1,
        Role = 2,
        Chat = 3,
    };

    // Created on first use; lives until program exit.
    static GroupSemantics* instance();

    // "implicit", "role", "chat"; empty for any other value.
    static QString dbNameFromType(GroupType type);
    // The type of an option name, compared exactly; None for any other text.
    static GroupType typeFromDbName(const QString& name);
    // Whether groups of the type are meant to carry a name (role groups).
    static bool typeRequiresName(GroupType type);

    // The option id of the type's name in db; 0 when the database has none (not cached, so
    // the next call asks again).
    int dbIdFromType(GroupType type, Database* db);
    // Forgets the option ids of every file.
    void clearDatabaseState();
    // Forgets the option ids of one file; whoever opens a database, perhaps a new file under
    // the same path, calls it for that file.
    void clearDatabaseState(const QString& file);

private:
    GroupSemantics() = default;
    Q_DISABLE_COPY(GroupSemantics)

    QRecursiveMutex m_cacheMutex;
    // Database file to group type to option id.
    QHash<QString, QHash<int, int>> m_optionIdsByFile;
};

} // namespace AppServer
