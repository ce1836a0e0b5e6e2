#include "actionserversharedfunctionality.h"

#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace AppServer {

namespace ActionStoreDetail {

// An object's action order is its manual order under the option of "related" (not "child",
// whose option keeps the order of the plain link list), in subcontext 0.
constexpr int ActionOrderSubcontext = 0;

const QString GuidKey = QStringLiteral("guid");
const QString NameKey = QStringLiteral("name");
const QString ValueKey = QStringLiteral("value");

int actionOrderOption(Database* db)
{
    return DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Related, db);
}

struct RankedAction
{
    int rank = 0;
    qint32 entityId = 0;
    QString guid;
};

} // namespace ActionStoreDetail

ActionServer::SharedFunctionality::Error::Error(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString ActionServer::SharedFunctionality::Error::message() const
{
    return QString::fromStdString(what());
}

ActionServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

bool ActionServer::SharedFunctionality::toWholeNumber(const QVariant& value, qint64* number)
{
    // Beyond 2^53 a double no longer tells neighbouring whole numbers apart; the limit holds for
    // integers too, because the save form travels as JSON, whose numbers are doubles.
    constexpr qint64 ExactLimit = Q_INT64_C(9007199254740992);
    qint64 whole = 0;
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
        whole = value.toLongLong();
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return false;
        whole = value.toLongLong();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > double(ExactLimit))
            return false;
        whole = static_cast<qint64>(d);
        break;
    }
    default:
        return false;
    }
    if (whole > ExactLimit || whole < -ExactLimit)
        return false;
    if (number)
        *number = whole;
    return true;
}

QString ActionServer::SharedFunctionality::determineSourceObject(const QString& actionGuid) const
{
    if (!databaseOf(m_session) || actionGuid.isEmpty())
        return QString();
    LinkServer::SharedFunctionality links(m_session);
    const QStringList parents = links.enumerateLinksFast(actionGuid, LinkTypeIds::Parent, {});
    return parents.isEmpty() ? QString() : parents.first();
}

QJsonArray ActionServer::SharedFunctionality::loadActions(const QString& objectGuid) const
{
    using namespace ActionStoreDetail;
    QJsonArray actions;
    Database* db = databaseOf(m_session);
    if (!db || objectGuid.isEmpty())
        return actions;
    QStringList children;
    {
        LinkServer::SharedFunctionality links(m_session);
        children = links.enumerateLinksFast(objectGuid, LinkTypeIds::Child, {ActionEntityType});
    }
    // A child linked in two contexts is listed once per link.
    children.removeDuplicates();
    if (children.isEmpty())
        return actions;

    const GenericServer::SharedFunctionality::OrderData order =
        GenericServer::SharedFunctionality(m_session).getOrderData(objectGuid, actionOrderOption(db),
                                                                   ActionOrderSubcontext);
    const QHash<QString, int> ranks = GenericServer::SharedFunctionality::makeHash(order);
    std::vector<RankedAction> ranked;
    ranked.reserve(size_t(children.size()));
    // Ids of guids not met before come with one statement for all of them.
    const QHash<QString, DbEntityCache::CachedProperties> records =
        DbEntityCache::instance()->recordsFromGuids(children, db);
    for (const QString& guid : qAsConst(children))
        ranked.push_back({ranks.value(guid, 0), records.value(guid).entityId, guid});
    std::sort(ranked.begin(), ranked.end(), [](const RankedAction& a, const RankedAction& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.entityId < b.entityId;
    });

    PropertyAccess access(m_session, ActionBundleId, PropertyAccess::Local);
    access.setProperties(QList<qint32>{PropertyIds::Name, PropertyIds::Value});
    QVector<qint32> entityIds;
    entityIds.reserve(int(ranked.size()));
    for (const RankedAction& action : ranked)
        entityIds.append(action.entityId);
    // One statement per property for all actions; a child that is no action is left out.
    const QVector<qint32> checked = access.checkedEntityIds(entityIds);
    QVector<QJsonObject> objects = access.readObjects(entityIds);
    for (int i = 0; i < entityIds.size(); ++i) {
        if (entityIds.at(i) != 0 && checked.at(i) == 0)
            continue;
        // Moved out: a copy shared with the read objects would be copied whole by the insert.
        QJsonObject object = std::move(objects[i]);
        object.insert(GuidKey, ranked[size_t(i)].guid);
        actions.append(object);
    }
    return actions;
}

bool ActionServer::SharedFunctionality::saveActions(const QString& objectGuid, const QJsonArray& actions) const
{
    using namespace ActionStoreDetail;
    Database* db = databaseOf(m_session);
    if (!db)
        throw Error(QStringLiteral("No database"));
    Utility::SqlUtil util(m_session);
    PropertyAccess access(m_session, ActionBundleId, PropertyAccess::Local);

    QStringList order;
    QStringList created;
    QSet<QString> kept;
    for (const QJsonValue& element : actions) {
        const QJsonObject action = element.toObject();
        QString guid = action.value(GuidKey).toString();
        if (guid.isEmpty()) {
            guid = util.createEntity(m_session, ActionEntityType);
            if (guid.isEmpty())
                throw Error(QStringLiteral("Failed to create new action"));
            created.append(guid);
        }
        if (!access.setEntityFromGuid(guid))
            throw Error(QStringLiteral("Failed to set entity from guid."));
        // A value that is no whole number (or none) is stored as 0, "not done".
        qint64 value = 0;
        toWholeNumber(action.value(ValueKey).toVariant(), &value);
        if (!access.writeValue(PropertyIds::Name, action.value(NameKey).toString())
            || !access.writeValue(PropertyIds::Value, value))
            throw Error(QStringLiteral("Failed to write property value"));
        order.append(guid);
        kept.insert(guid);
    }

    // The actions created above are not linked yet, so only earlier ones can be dropped here.
    const QJsonArray current = loadActions(objectGuid);
    for (const QJsonValue& action : current) {
        const QString guid = action.toObject().value(GuidKey).toString();
        if (!kept.contains(guid))
            util.markAsDeleted(guid);
    }

    if (!created.isEmpty()) {
        LinkServer::SharedFunctionality links(m_session);
        const QPair<bool, QStringList> linked = links.addLinks(LinkTypeIds::Child, objectGuid, created);
        if (!linked.first || linked.second.size() != created.size())
            throw Error(QStringLiteral("Failed to link actions"));
    }

    if (!GenericServer::SharedFunctionality(m_session)
             .setOrderData(objectGuid, order, actionOrderOption(db), ActionOrderSubcontext))
        throw Error(QStringLiteral("Failed to set order of actions"));
    return true;
}

} // namespace AppServer
