#pragma once

#include "actiontype.h"
#include "typeregistry.h"

#include <QList>
#include <QString>

namespace AppServer {

// Process-wide registry of the declared action types, filled once at start-up from the application
// definition and read afterwards from every thread without locks (see TypeRegistry). Empty
// until the first set; deletes its types at process exit.
class ActionTypeDb
{
public:
    static ActionTypeDb* instance();

    // Takes ownership of the newly allocated types and deletes the previous ones.
    void setActionTypes(QList<ActionType*> types);
    // In the order set.
    const QList<ActionType*>& actionTypes() const;

    // Null, a null text or 0 when unknown; names compare exactly.
    ActionType* actionFromId(qint32 id) const;
    ActionType* actionFromName(const QString& name) const;
    QString actionNameFromId(qint32 id) const;
    qint32 actionIdFromName(const QString& name) const;

private:
    ActionTypeDb() = default;
    ~ActionTypeDb() = default;
    Q_DISABLE_COPY(ActionTypeDb)

    TypeRegistry<ActionType> m_registry;
};

} // namespace AppServer
