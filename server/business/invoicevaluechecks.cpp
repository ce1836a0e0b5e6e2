#include "invoicevaluechecks.h"

#include "access/accessvalidator.h"
#include "business/businessserver.h"
#include "business/moneynumber.h"
#include "db/orvosqlquery.h"
#include "relations/entitylinks.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/property.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace AppServer {

const QString LineItemGuidKey = QStringLiteral("guid");
const QString LineItemTasksKey = QStringLiteral("tasks");
const QString LineItemProjectsKey = QStringLiteral("projects");

namespace {

using ValueCheckCode = DispatchResult::ResponseCode;

// The application's entity type of line items.
constexpr qint32 ValueCheckLineItemType = 16;

bool lineItemIsNone(const QVariant& value)
{
    return isNullValue(value) || (value.userType() == QMetaType::QJsonValue && value.toJsonValue().isNull());
}

// Money values are finite numbers (finiteNumber: never a text reading as one); an empty or blank
// text (no value) is allowed, and null where the value is part of a JSON field (a tax's
// percent): a line's own rate and quantity are stored fields, which take no null.
bool lineItemMoneyIsValid(const QVariant& value, bool nullAllowed)
{
    if (lineItemIsNone(value))
        return nullAllowed;
    if (value.userType() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return true;
    double number = 0.0;
    return finiteNumber(value, &number);
}

// Taxes are absent, null, or an array of tax objects whose "percent" is a money value or null.
// A line or business without taxes reads them as an empty object; written back, that is no taxes.
bool lineItemTaxesAreValid(const QVariant& value)
{
    QVariantMap noTaxes;
    if (lineItemIsNone(value) || (lineItemMap(value, &noTaxes) && noTaxes.isEmpty()))
        return true;
    QVariantList taxes;
    if (!lineItemList(value, &taxes))
        return false;
    for (const QVariant& taxValue : qAsConst(taxes)) {
        QVariantMap tax;
        if (!lineItemMap(taxValue, &tax) || !lineItemMoneyIsValid(tax.value(QStringLiteral("percent")), true))
            return false;
    }
    return true;
}

// The guid of a reference or incognito element: a text, or an object's "guid".
QString lineItemElementGuid(const QVariant& element)
{
    QVariantMap map;
    if (lineItemMap(element, &map))
        return map.value(LineItemGuidKey).toString();
    return element.userType() == QMetaType::QString ? element.toString() : QString();
}

// ParameterError unless every guid names a live entity of one of types; then AccessDenied
// unless the requester may read each of them. The server writing for itself (no user) reads
// everything.
ValueCheckCode lineItemCheckTargets(Session* session, const QStringList& guids, const QList<qint32>& types)
{
    Database* db = session->database();
    Utility::SqlUtil util(db);
    DbEntityCache* entities = DbEntityCache::instance();
    for (const QString& guid : guids) {
        if (!util.isLiveEntity(guid) || !types.contains(entities->entityTypeIdFromGuid(guid, db)))
            return DispatchResult::ParameterError;
    }
    if (session->userGuid().isEmpty())
        return DispatchResult::OK;
    AccessValidator* validator = AccessValidator::instance();
    for (const QString& guid : guids) {
        if (!validator->hasContextAccess(session, guid, AccessTypeIds::ReadContext))
            return DispatchResult::AccessDenied;
    }
    return DispatchResult::OK;
}

// The guids of one list of a references value, each once, in order; false when the entry is
// present but no list of guid texts or {"guid"} objects.
bool lineItemReferenceGuids(const QVariantMap& references, const QString& key, QStringList* guids)
{
    const QVariant entry = references.value(key);
    if (lineItemIsNone(entry))
        return true;
    QVariantList list;
    if (!lineItemList(entry, &list))
        return false;
    for (const QVariant& element : qAsConst(list)) {
        const QString guid = lineItemElementGuid(element);
        if (guid.isEmpty())
            return false;
        if (!guids->contains(guid))
            guids->append(guid);
    }
    return true;
}

// Checks one element of a lineItems value against the document's current line items; guids
// collects the element's guid when it has one.
ValueCheckCode lineItemCheckElement(Session* session, const QVariant& element, const QStringList& current,
                                    QStringList* guids)
{
    QVariantMap line;
    if (!lineItemMap(element, &line))
        return DispatchResult::ParameterError;
    const QVariant guidValue = line.value(LineItemGuidKey);
    if (!lineItemIsNone(guidValue)) {
        if (guidValue.userType() != QMetaType::QString)
            return DispatchResult::ParameterError;
        const QString guid = guidValue.toString();
        // Only this document's own lines, each once: any other guid would write into another
        // document's line (or another entity) and enter this document's order.
        if (!guid.isEmpty() && (!current.contains(guid) || guids->contains(guid)))
            return DispatchResult::ParameterError;
        if (!guid.isEmpty())
            guids->append(guid);
    }
    for (const QString& key : {QStringLiteral("rate"), QStringLiteral("quantity")}) {
        if (line.contains(key) && !lineItemMoneyIsValid(line.value(key), false))
            return DispatchResult::ParameterError;
    }
    if (!lineItemTaxesAreValid(line.value(QStringLiteral("taxes"))))
        return DispatchResult::ParameterError;
    const QVariant references = line.value(QStringLiteral("lineItemReferences"));
    if (lineItemIsNone(references))
        return DispatchResult::OK;
    QStringList tasks;
    QStringList projects;
    return lineItemParseReferences(session, references, &tasks, &projects);
}

ValueCheckCode invoiceRelationCheckTarget(Session* session, qint32 entityId, const QVariant& value, qint32 type)
{
    QString target;
    if (!session || !session->database() || !invoiceRelationText(value, &target)
        || DbEntityCache::instance()->guidFromEntityId(entityId, session->database()).isEmpty())
        return DispatchResult::ParameterError;
    if (!target.isEmpty() && !Utility::SqlUtil(session->database()).isLiveEntity(target, type))
        return DispatchResult::ParameterError;
    return DispatchResult::OK;
}

// Whether the invoice or offer already has its number; a failing read counts as numbered, so
// that a business change is refused rather than let through unseen.
bool invoiceRelationIsNumbered(Session* session, qint32 entityId, bool* ok)
{
    OrvoSqlQuery query(session->database());
    query.prepare(QStringLiteral("SELECT field_value  FROM field_invoice_number_data WHERE entity_id = ?"));
    query.addBindValue(entityId);
    *ok = query.exec();
    if (!*ok)
        return true;
    return query.next() && !query.value(0).toString().isEmpty();
}

} // namespace

bool lineItemList(const QVariant& value, QVariantList* list)
{
    switch (value.userType()) {
    case QMetaType::QJsonArray:
        *list = value.toJsonArray().toVariantList();
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        *list = value.toList();
        return true;
    case QMetaType::QJsonValue:
        if (!value.toJsonValue().isArray())
            return false;
        *list = value.toJsonValue().toArray().toVariantList();
        return true;
    default:
        return false;
    }
}

bool lineItemMap(const QVariant& value, QVariantMap* map)
{
    switch (value.userType()) {
    case QMetaType::QJsonObject:
        *map = value.toJsonObject().toVariantMap();
        return true;
    case QMetaType::QVariantMap:
        *map = value.toMap();
        return true;
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        map->clear();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map->insert(it.key(), it.value());
        return true;
    }
    case QMetaType::QJsonValue:
        if (!value.toJsonValue().isObject())
            return false;
        *map = value.toJsonValue().toObject().toVariantMap();
        return true;
    default:
        return false;
    }
}

DispatchResult::ResponseCode lineItemParseReferences(Session* session, const QVariant& value, QStringList* tasks,
                                                     QStringList* projects)
{
    QVariantMap references;
    if (!session || !session->database() || !lineItemMap(value, &references)
        || !lineItemReferenceGuids(references, LineItemTasksKey, tasks)
        || !lineItemReferenceGuids(references, LineItemProjectsKey, projects))
        return DispatchResult::ParameterError;
    const ValueCheckCode taskCode = lineItemCheckTargets(session, *tasks, {EntityTypeIds::Task});
    const ValueCheckCode projectCode = lineItemCheckTargets(session, *projects, {EntityTypeIds::Project});
    // A wrong guid is reported before an unreadable one, whichever list holds it.
    if (taskCode == DispatchResult::ParameterError || projectCode == DispatchResult::ParameterError)
        return DispatchResult::ParameterError;
    return taskCode != DispatchResult::OK ? taskCode : projectCode;
}

DispatchResult::ResponseCode lineItemParseIncognito(Session* session, const QVariant& value, QStringList* guids)
{
    QVariantList list;
    if (!session || !session->database() || !lineItemList(value, &list))
        return DispatchResult::ParameterError;
    for (const QVariant& element : qAsConst(list)) {
        QVariantMap map;
        if (!lineItemMap(element, &map))
            return DispatchResult::ParameterError;
        const QVariant guid = map.value(LineItemGuidKey);
        if (lineItemIsNone(guid) || guid.toString().isEmpty())
            continue;
        if (guid.userType() != QMetaType::QString)
            return DispatchResult::ParameterError;
        if (!guids->contains(guid.toString()))
            guids->append(guid.toString());
    }
    return lineItemCheckTargets(session, *guids, {EntityTypeIds::Task, EntityTypeIds::Project});
}

QVariant invoiceRelationTarget(Session* session, qint32 entityId, qint32 type)
{
    const EntityLinks own(session, entityId);
    if (!own.isValid())
        return QString();
    const QStringList targets = own.fast(LinkTypeIds::Related, {type});
    return targets.isEmpty() ? QString() : targets.first();
}

bool invoiceRelationText(const QVariant& value, QString* text)
{
    // Null is no text: a client that means "none" sends the empty text.
    if (value.userType() != QMetaType::QString)
        return false;
    *text = value.toString();
    return true;
}

bool invoiceNumberWholeId(const QVariant& value, qint64* number)
{
    bool ok = false;
    qint64 whole = 0;
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        whole = value.toLongLong(&ok);
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        ok = std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= std::numeric_limits<int>::max();
        whole = ok ? qint64(d) : 0;
        break;
    }
    default:
        break;
    }
    if (!ok || whole < 0 || whole > std::numeric_limits<int>::max())
        return false;
    *number = whole;
    return true;
}

DispatchResult::ResponseCode checkPropertyLineItems(Session* session, qint32 entityId, const QVariant& value)
{
    const EntityLinks document(session, entityId);
    QVariantList elements;
    if (!document.isValid() || !lineItemList(value, &elements))
        return DispatchResult::ParameterError;
    const QStringList current = document.fast(LinkTypeIds::Child, {ValueCheckLineItemType});
    QStringList guids;
    for (const QVariant& element : qAsConst(elements)) {
        const ValueCheckCode code = lineItemCheckElement(session, element, current, &guids);
        if (code != DispatchResult::OK)
            return code;
    }
    return DispatchResult::OK;
}

DispatchResult::ResponseCode checkPropertyLineItemReferences(Session* session, qint32 entityId,
                                                             const QVariant& value)
{
    Q_UNUSED(entityId)
    QStringList tasks;
    QStringList projects;
    return lineItemParseReferences(session, value, &tasks, &projects);
}

DispatchResult::ResponseCode checkPropertyIncognitoLineItems(Session* session, qint32 entityId,
                                                             const QVariant& value)
{
    Q_UNUSED(entityId)
    QStringList guids;
    return lineItemParseIncognito(session, value, &guids);
}

DispatchResult::ResponseCode checkPropertyCustomerGuid(Session* session, qint32 entityId, const QVariant& value)
{
    return invoiceRelationCheckTarget(session, entityId, value, EntityTypeIds::Customer);
}

DispatchResult::ResponseCode checkPropertyBusinessGuid(Session* session, qint32 entityId, const QVariant& value)
{
    const DispatchResult::ResponseCode code =
        invoiceRelationCheckTarget(session, entityId, value, BusinessServer::BusinessEntityType);
    if (code != DispatchResult::OK)
        return code;
    QString target;
    invoiceRelationText(value, &target);
    if (target == invoiceRelationTarget(session, entityId, BusinessServer::BusinessEntityType).toString())
        return DispatchResult::OK;
    // A numbered document keeps its business, so that the business's counter still lies above
    // every number it handed out.
    bool ok = false;
    if (invoiceRelationIsNumbered(session, entityId, &ok))
        return ok ? DispatchResult::ParameterError : DispatchResult::ExecError;
    return DispatchResult::OK;
}

DispatchResult::ResponseCode checkPropertyNumberOrEmpty(Session* session, qint32 entityId, const QVariant& value)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    if (value.userType() == QMetaType::QString && value.toString().isEmpty())
        return DispatchResult::OK;
    double number = 0.0;
    return finiteNumber(value, &number) ? DispatchResult::OK : DispatchResult::ParameterError;
}

DispatchResult::ResponseCode checkPropertyTaxes(Session* session, qint32 entityId, const QVariant& value)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    return lineItemTaxesAreValid(value) ? DispatchResult::OK : DispatchResult::ParameterError;
}

DispatchResult::ResponseCode checkPropertyInvoiceId(Session* session, qint32 entityId, const QVariant& value)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    qint64 number = 0;
    return invoiceNumberWholeId(value, &number) ? DispatchResult::OK : DispatchResult::ParameterError;
}

DispatchResult::ResponseCode checkPropertyValues(Session* session, qint32 entityId, const QJsonObject& properties,
                                                 std::initializer_list<CheckedProperty> checks)
{
    for (const CheckedProperty& property : checks) {
        const auto value = properties.constFind(QLatin1String(property.name));
        if (value == properties.constEnd())
            continue;
        const ValueCheckCode code = property.check(session, entityId, value->toVariant());
        if (code != DispatchResult::OK)
            return code;
    }
    return DispatchResult::OK;
}

DispatchResult::ResponseCode checkPropertyInvoiceNumber(Session* session, qint32 entityId, const QVariant& value)
{
    Q_UNUSED(session)
    Q_UNUSED(entityId)
    return value.userType() == QMetaType::QString ? DispatchResult::OK : DispatchResult::ParameterError;
}

} // namespace AppServer
