#pragma once

#include <QDataStream>
#include <QObject>
#include <QString>

namespace AppServer {

// Where a request goes: the server module and the function inside it, plus an event id that
// only the stream form and the authentication token carry.
class EventTarget : public QObject
{
    Q_OBJECT

public:
    explicit EventTarget(QObject* parent = nullptr);
    EventTarget(const QString& moduleName, const QString& functionName, QObject* parent = nullptr);
    // Copies the two names only; a copy starts with a null eventId.
    EventTarget(const EventTarget& other);
    // Copies the two names and keeps the own eventId; assigning a null target changes nothing.
    EventTarget& operator=(const EventTarget& other);

    // Both names null.
    bool isNull() const;

    QString moduleName;
    QString functionName;
    QString eventId;
};

QDataStream& operator<<(QDataStream& stream, const EventTarget& target);
QDataStream& operator>>(QDataStream& stream, EventTarget& target);

} // namespace AppServer
