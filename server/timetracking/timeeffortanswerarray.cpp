#include "timeeffortanswerarray.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantMap>

namespace AppServer {

namespace {

// Converted references by their two texts; only maps of exactly "guid" and "entityType", both
// texts, are taken as references, so that an object of another shape is never mistaken for one.
class ReferenceCache
{
public:
    // Null when the map is no reference.
    const QJsonObject* find(const QVariantMap& map)
    {
        static const QString guidKey = QStringLiteral("guid");
        static const QString typeKey = QStringLiteral("entityType");
        if (map.size() != 2)
            return nullptr;
        const auto guid = map.constFind(guidKey);
        const auto type = map.constFind(typeKey);
        if (guid == map.cend() || type == map.cend() || guid->userType() != QMetaType::QString
            || type->userType() != QMetaType::QString)
            return nullptr;
        const QString& guidText = *static_cast<const QString*>(guid->constData());
        const QString& typeText = *static_cast<const QString*>(type->constData());
        // Guids and type names hold no NUL, so the joined key names one pair only.
        const QString key = guidText + QChar(0) + typeText;
        auto known = m_objects.find(key);
        if (known == m_objects.end())
            known = m_objects.insert(key, QJsonObject{{guidKey, guidText}, {typeKey, typeText}});
        return &known.value();
    }

private:
    QHash<QString, QJsonObject> m_objects;
};

QJsonValue effortValue(const QVariant& value, ReferenceCache& references)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return QJsonValue(*static_cast<const QString*>(value.constData()));
    case QMetaType::QVariantMap:
        if (const QJsonObject* reference = references.find(*static_cast<const QVariantMap*>(value.constData())))
            return *reference;
        break;
    default:
        break;
    }
    return QJsonValue::fromVariant(value);
}

} // namespace

QJsonArray TimeEffortAnswerArray::fromList(const QVariantList& efforts)
{
    ReferenceCache references;
    QJsonArray array;
    for (const QVariant& effort : efforts) {
        if (effort.userType() != QMetaType::QVariantMap) {
            array.append(QJsonValue::fromVariant(effort));
            continue;
        }
        const QVariantMap& map = *static_cast<const QVariantMap*>(effort.constData());
        // The map's keys come sorted, as the object keeps them: each insert appends.
        QJsonObject object;
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            object.insert(entry.key(), effortValue(entry.value(), references));
        array.append(object);
    }
    return array;
}

} // namespace AppServer
