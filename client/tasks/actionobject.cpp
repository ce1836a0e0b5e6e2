/*
 * Holds one checklist action whose setters compare first and signal only a real change, which in
 * turn makes the dirty object dirty. Reading server data and resetting go through the same
 * setters, so fromJson and clear put the dirty state right as their last step.
 */
#include "actionobject.h"

#include "session/dirtyobject.h"

ActionObject::ActionObject(QObject* parent)
    : QObject(parent)
    , m_dirtyObject(new DirtyObject(this))
{
    connect(this, &ActionObject::nameChanged, m_dirtyObject, &DirtyObject::setToDirty);
    connect(this, &ActionObject::valueChanged, m_dirtyObject, &DirtyObject::setToDirty);
    connect(this, &ActionObject::statusChanged, m_dirtyObject, &DirtyObject::setToDirty);
}

void ActionObject::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void ActionObject::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void ActionObject::setValue(int value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

void ActionObject::setStatus(ActionObjectSemantics::Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

// The status stays as it was. Setting it dirties the action, so a caller that wants a clean one
// sets the status before this call, not after.
void ActionObject::fromJson(const QJsonObject& object)
{
    setName(object.value(QStringLiteral("name")).toString());
    setValue(object.value(QStringLiteral("value")).toInt(ActionObjectSemantics::EnabledIncomplete));
    m_dirtyObject->setToNotDirty();
}

QJsonObject ActionObject::toJson() const
{
    return QJsonObject{{QStringLiteral("guid"), m_guid},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("value"), m_value}};
}

void ActionObject::clear()
{
    setGuid(QString());
    setName(QString());
    setValue(ActionObjectSemantics::EnabledIncomplete);
    setStatus(ActionObjectSemantics::Status::Add);
    m_dirtyObject->clear();
}
