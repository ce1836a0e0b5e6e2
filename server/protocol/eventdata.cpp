#include "eventdata.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include "foundation/datetimeutils.h"

#include <QDateTime>
#include <QDebugStateSaver>
#include <QJsonArray>
#include <QJsonValue>
#include <QMetaType>

#include <memory>
#include <utility>

namespace AppServer {

namespace {

// Nesting of lists and maps inside one value. Deeper values are refused, so a small payload
// cannot exhaust the stack of the reading thread. A work-breakdown tree sent as nested maps
// takes two levels per tree level (a node's map and its "children" list) and a few more at the
// top and the leaves, so every tree the tree functions accept (256 levels) fits well. 1,024 is
// also the nesting Qt's JSON reader allows, and reading that deep takes a small part of a
// thread's stack.
constexpr int MaxValueDepth = 1024;

// Value types read from the wire with Qt's own stream operators. Each of them consumes only
// bytes that are present (strings and byte arrays grow with the data) and needs no GUI: a
// QPixmap, for instance, cannot even be constructed in the server, and Qt's readers of vector
// types reserve the element count that the stream claims. Lists and maps are read here.
bool isPlainWireType(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QUrl:
    case QMetaType::QUuid:
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonDocument:
    case QMetaType::QColor:
        return true;
    default:
        return false;
    }
}

// Qt keeps a variant's null flag apart from its value and writes it to the stream; only a
// variant constructed from the bare type carries it (with a default value), as on the writing
// side.
QVariant makeVariant(int type, const void* value, bool isNull)
{
    return isNull ? QVariant(static_cast<QVariant::Type>(type)) : QVariant(type, value);
}

bool failCorrupt(QDataStream& stream)
{
    stream.setStatus(QDataStream::ReadCorruptData);
    return false;
}

bool readVariant(QDataStream& stream, QVariant& out, int depth);


// A text, the most frequent value by far (a list answer carries tens of thousands), read
// straight into its variant instead of being created, copied and destroyed through its meta
// type: the same bytes and the same failures as readPlain.
bool readText(QDataStream& stream, bool isNull, QVariant& out)
{
    QString text;
    stream >> text;
    if (stream.status() != QDataStream::Ok)
        return false;
    out = isNull ? QVariant(QVariant::String) : QVariant(std::move(text));
    return true;
}

bool readPlain(QDataStream& stream, int type, bool isNull, QVariant& out)
{
    const auto destroy = [type](void* value) { QMetaType::destroy(type, value); };
    std::unique_ptr<void, decltype(destroy)> value(QMetaType::create(type), destroy);
    if (!value || !QMetaType::load(stream, type, value.get()))
        return failCorrupt(stream);
    if (stream.status() != QDataStream::Ok)
        return false;
    out = makeVariant(type, value.get(), isNull);
    return true;
}

QMutex& wireUserTypesMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<QByteArray>& wireUserTypes()
{
    static QSet<QByteArray> names;
    return names;
}

// A user type travels as its name after the null flag, then its value.
bool readUserType(QDataStream& stream, bool isNull, QVariant& out)
{
    QByteArray name;
    stream >> name;
    if (stream.status() != QDataStream::Ok)
        return false;
    // The name is written with its terminating NUL.
    if (name.endsWith('\0'))
        name.chop(1);
    if (!EventData::isWireUserTypeAllowed(name))
        return failCorrupt(stream);
    const int type = QMetaType::type(name.constData());
    if (type == QMetaType::UnknownType)
        return failCorrupt(stream);
    return readPlain(stream, type, isNull, out);
}

template <typename Item>
bool readItems(QDataStream& stream, QList<Item>& items)
{
    quint32 count = 0;
    stream >> count;
    // No reserve(count): the count is the peer's claim; the loop ends with the data.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        Item item;
        stream >> item;
        items.append(item);
    }
    return stream.status() == QDataStream::Ok;
}

bool readList(QDataStream& stream, QVariantList& list, int depth)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QVariant item;
        if (!readVariant(stream, item, depth + 1))
            return false;
        list.append(item);
    }
    return stream.status() == QDataStream::Ok;
}

template <typename Map>
bool readMap(QDataStream& stream, Map& map, int depth)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString key;
        stream >> key;
        QVariant item;
        if (stream.status() != QDataStream::Ok || !readVariant(stream, item, depth + 1))
            return false;
        // Qt's own reader keeps duplicates as a multi-map whose lookup finds the last one;
        // keeping only the last one looks the same to every reader of the map.
        map.insert(key, item);
    }
    return stream.status() == QDataStream::Ok;
}

// Reads a value in the form QVariant::save writes it from stream version 5.0 on (type id,
// null flag, value), for the plain types above and the variant containers. Anything else (user
// types, GUI types, vector types, nested variants) marks the stream corrupt.
bool readVariant(QDataStream& stream, QVariant& out, int depth)
{
    out = QVariant();
    quint32 type = 0;
    qint8 isNull = 0;
    stream >> type >> isNull;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (type == QMetaType::UnknownType)
        return true;
    if (type == QMetaType::QString)
        return readText(stream, isNull != 0, out);
    if (isPlainWireType(int(type)))
        return readPlain(stream, int(type), isNull != 0, out);
    if (type == QMetaType::User)
        return readUserType(stream, isNull != 0, out);
    if (depth >= MaxValueDepth)
        return failCorrupt(stream);

    switch (type) {
    case QMetaType::QVariantList: {
        QVariantList list;
        if (!readList(stream, list, depth))
            return false;
        out = makeVariant(int(type), &list, isNull != 0);
        return true;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        if (!readMap(stream, map, depth))
            return false;
        out = makeVariant(int(type), &map, isNull != 0);
        return true;
    }
    case QMetaType::QVariantHash: {
        QVariantHash hash;
        if (!readMap(stream, hash, depth))
            return false;
        out = makeVariant(int(type), &hash, isNull != 0);
        return true;
    }
    case QMetaType::QStringList: {
        QStringList list;
        if (!readItems(stream, list))
            return false;
        out = makeVariant(int(type), &list, isNull != 0);
        return true;
    }
    case QMetaType::QByteArrayList: {
        QByteArrayList list;
        if (!readItems(stream, list))
            return false;
        out = makeVariant(int(type), &list, isNull != 0);
        return true;
    }
    default:
        return failCorrupt(stream);
    }
}

} // namespace

void EventData::allowWireUserType(const QByteArray& typeName)
{
    QMutexLocker locker(&wireUserTypesMutex());
    wireUserTypes().insert(typeName);
}

bool EventData::isWireUserTypeAllowed(const QByteArray& typeName)
{
    QMutexLocker locker(&wireUserTypesMutex());
    return wireUserTypes().contains(typeName);
}

EventData::EventData(const QString& name, const QVariant& value)
    : name(name)
{
    setValue(value);
}

void EventData::setValue(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QJsonArray:
        this->value = value.toJsonArray().toVariantList();
        break;
    case QMetaType::QJsonObject:
        this->value = value.toJsonObject().toVariantMap();
        break;
    case QMetaType::QDateTime:
        this->value = utcDateTimeToString(value.toDateTime().toUTC());
        break;
    default:
        this->value = value;
        break;
    }
}

QList<EventData> EventData::fromJsonObject(const QJsonObject& object)
{
    QList<EventData> entries;
    entries.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        entries.append(EventData(it.key(), QVariant::fromValue(it.value())));
    return entries;
}

QDataStream& operator<<(QDataStream& stream, const EventData& data)
{
    stream << data.name << data.value;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, EventData& data)
{
    data = EventData();
    if (stream.status() != QDataStream::Ok)
        return stream;
    QString name;
    stream >> name;
    QVariant value;
    if (stream.status() != QDataStream::Ok || !readVariant(stream, value, 0))
        return stream;
    data.name = name;
    data.setValue(value);
    return stream;
}

QDebug operator<<(QDebug debug, const EventData& data)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "AppServer::EventData {\n"
                              << "  name: " << data.name << "\n"
                              << "  value: " << data.value << "\n"
                              << "}\n";
    return debug;
}

} // namespace AppServer
