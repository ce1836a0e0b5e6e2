#pragma once

#include "prioritytype.h"
#include "typeregistry.h"

#include <QList>
#include <QString>

namespace AppServer {

// Process-wide registry of the declared priorities, filled once at start-up from the application
// definition and read afterwards from every thread without locks (see TypeRegistry). Empty
// until the first set; deletes its types at process exit.
class PriorityDb
{
public:
    static PriorityDb* instance();

    // Takes ownership of the newly allocated types and deletes the previous ones.
    void setPriorityTypes(QList<PriorityType*> types);
    // In the order set.
    const QList<PriorityType*>& priorityTypes() const;

    // Null, a null text or 0 when unknown; names compare exactly.
    PriorityType* priorityFromId(qint32 id) const;
    PriorityType* priorityFromName(const QString& name) const;
    QString priorityNameFromId(qint32 id) const;
    qint32 priorityIdFromName(const QString& name) const;

private:
    PriorityDb() = default;
    ~PriorityDb() = default;
    Q_DISABLE_COPY(PriorityDb)

    TypeRegistry<PriorityType> m_registry;
};

} // namespace AppServer
