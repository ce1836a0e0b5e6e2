#pragma once

#include "framework/entitysemantics.h"

#include <QJsonObject>
#include <QString>

class QCborStreamWriter;

// A server object named by guid and entity type, as the index of working copies keeps it (the
// parent of a file, the last writer of a version). The type travels as its registered name.
class LocalFileEntityHandle
{
public:
    QString guid;
    EntitySemantics::EntityType entityType = EntitySemantics::EntityAny;

    // Missing or mistyped members read as an empty guid and type 0.
    static LocalFileEntityHandle fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    // Appends the guid and the type's number, without enclosing array.
    void toCbor(QCborStreamWriter& writer) const;
};
