#pragma once

#include "classtype.h"
#include "typeregistry.h"

#include <QList>
#include <QString>

namespace AppServer {

// Process-wide registry of the declared class types, filled once at start-up from the application
// definition and read afterwards from every thread without locks (see TypeRegistry). Empty
// until the first set; deletes its types at process exit.
class ClassTypeDb
{
public:
    static ClassTypeDb* instance();

    // Takes ownership of the newly allocated types and deletes the previous ones.
    void setClassTypes(QList<ClassType*> types);
    // In the order set.
    const QList<ClassType*>& classTypes() const;

    // Null, a null text or 0 when unknown; names compare exactly.
    ClassType* classFromId(qint32 id) const;
    ClassType* classFromName(const QString& name) const;
    QString classNameFromId(qint32 id) const;
    qint32 classIdFromName(const QString& name) const;

private:
    ClassTypeDb() = default;
    ~ClassTypeDb() = default;
    Q_DISABLE_COPY(ClassTypeDb)

    TypeRegistry<ClassType> m_registry;
};

} // namespace AppServer
