/*
 * Converts a handle to and from its JSON form, where the type travels by name, and into the CBOR
 * items fed to the index hash, where it travels as a number.
 */
#include "localfileentityhandle.h"

#include <QCborStreamWriter>

LocalFileEntityHandle LocalFileEntityHandle::fromJson(const QJsonObject& object)
{
    LocalFileEntityHandle handle;
    handle.guid = object.value(QLatin1String("guid")).toString();
    handle.entityType = EntitySemantics::entityTypeFromString(object.value(QLatin1String("entityType")).toString());
    return handle;
}

QJsonObject LocalFileEntityHandle::toJson() const
{
    return { { QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(entityType) },
             { QStringLiteral("guid"), guid } };
}

void LocalFileEntityHandle::toCbor(QCborStreamWriter& writer) const
{
    writer.append(guid);
    writer.append(qint64(entityType));
}
