#pragma once

#include <QDataStream>
#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

namespace AppServer {

// One named value of a request, response or push. Values are always stored normalised (see
// setValue), so no date-time and no JSON array or object ever travels inside one.
class EventData
{
public:
    EventData() = default;
    EventData(const QString& name, const QVariant& value);

    // Stores value normalised: a JSON array becomes a QVariantList, a JSON object a
    // QVariantMap, a date-time its UTC text "yyyy-MM-dd hh:mm:ss"; anything else as it is.
    void setValue(const QVariant& value);

    // One entry per member, in the object's key order; values stay QJsonValue.
    static QList<EventData> fromJsonObject(const QJsonObject& object);

    // Lets values of the registered user type of that name be read from the wire (with its
    // registered stream operators, which must be safe on bytes from a peer). Every other user
    // type marks the stream corrupt. Call before connections run; any thread.
    static void allowWireUserType(const QByteArray& typeName);
    static bool isWireUserTypeAllowed(const QByteArray& typeName);

    QString name;
    QVariant value;
};

QDataStream& operator<<(QDataStream& stream, const EventData& data);
// Reads the name and a value, which is normalised on reading.
QDataStream& operator>>(QDataStream& stream, EventData& data);
QDebug operator<<(QDebug debug, const EventData& data);

} // namespace AppServer
