#include "unboundproperty.h"

#include <QDebug>

namespace AppServer {

namespace {

Property::ReadFunction unboundRead(qint32 id, const QString& name, bool declared)
{
    // An empty function marks the direction as undeclared, which differs from a declared one that
    // fails when called.
    if (!declared)
        return Property::ReadFunction();
    // Captures id and name by value, because the function outlives the constructor's reference
    // arguments.
    return [id, name](Session*, qint32 entityId) {
        qDebug() << "[PROPERTY ERROR]" << "No read function bound for" << name << "(" << id << ")"
                 << "entity" << entityId;
        return QVariant();
    };
}

Property::WriteFunction unboundWrite(qint32 id, const QString& name, bool declared)
{
    if (!declared)
        return Property::WriteFunction();
    return [id, name](Session*, qint32 entityId, const QVariant&) {
        qDebug() << "[PROPERTY ERROR]" << "No write function bound for" << name << "(" << id << ")"
                 << "entity" << entityId;
        return false;
    };
}

} // namespace

UnboundProperty::UnboundProperty(qint32 id, const QString& name, bool declaresRead, bool declaresWrite)
    : Property(id, name, unboundRead(id, name, declaresRead), unboundWrite(id, name, declaresWrite))
{
}

UnboundProperty::~UnboundProperty() = default;

} // namespace AppServer
