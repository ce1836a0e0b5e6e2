#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

namespace AppServer {

// Process-wide map between server module names and module ids, shared by every session
// thread. Requests name their module by text; the dispatcher finds modules by number.
// Every operation is safe to call from any thread. Entries are never removed.
class ModulePropMapper
{
public:
    // Created on first use (safe under concurrent first use), destroyed at program exit.
    static ModulePropMapper* instance();

    // Maps a server module's name to its id (ServerModule::name() and id(), as a signed 32-bit
    // value) and back, replacing earlier entries of either.
    void registerModule(const QString& name, qint32 id);
    // 0 for a name never registered.
    int idFromName(const QString& name) const;
    // A null string for an id never registered.
    QString nameFromId(int id) const;

private:
    ModulePropMapper() = default;
    Q_DISABLE_COPY(ModulePropMapper)

    mutable QMutex m_mutex;
    QHash<QString, int> m_idByName;
    QHash<int, QString> m_nameById;
};

} // namespace AppServer
