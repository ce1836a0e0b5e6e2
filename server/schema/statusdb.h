#pragma once

#include "statustype.h"
#include "typeregistry.h"

#include <QList>
#include <QString>

namespace AppServer {

// Process-wide registry of the declared statuses, filled once at start-up from the application
// definition and read afterwards from every thread without locks (see TypeRegistry). Empty
// until the first set; deletes its types at process exit.
class StatusDb
{
public:
    static StatusDb* instance();

    // Takes ownership of the newly allocated types and deletes the previous ones.
    void setStatusTypes(QList<StatusType*> types);
    // In the order set.
    const QList<StatusType*>& statusTypes() const;

    // Null, a null text or 0 when unknown; names compare exactly.
    StatusType* statusFromId(qint32 id) const;
    StatusType* statusFromName(const QString& name) const;
    QString statusNameFromId(qint32 id) const;
    qint32 statusIdFromName(const QString& name) const;

private:
    StatusDb() = default;
    ~StatusDb() = default;
    Q_DISABLE_COPY(StatusDb)

    TypeRegistry<StatusType> m_registry;
};

} // namespace AppServer
