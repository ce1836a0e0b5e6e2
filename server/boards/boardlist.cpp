#include "boardlist.h"

#include "access/accessvalidator.h"
#include "boards/boardserver.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqlqueryfilter.h"
#include "foundation/colortext.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/property.h"
#include "session/session.h"

#include <QMap>

#include <algorithm>

namespace AppServer {

namespace {

// Other users' private boards are left out here, as the access filter would: the filter then
// only applies the context rules and looks no board up again.
const QString BoardListSql = QStringLiteral(
    "SELECT guid, ed.entity_id, mod.field_value AS v $ownValues_columns FROM entity_data AS ed"
    " LEFT JOIN field_lastmodifiedtime_private_data AS mod ON mod.entity_id = ed.entity_id"
    " AND mod.writer_id = :userId"
    " LEFT JOIN field_archived_data fad USING (entity_id) $ownValues_joins"
    " WHERE ed.entity_type = :type AND ed.deleted = 0 AND IFNULL(fad.field_value, 0) = :archivedValue"
    " AND (ed.creator = :userId OR NOT EXISTS (SELECT 1 FROM field_private_data AS private"
    " WHERE private.entity_id = ed.entity_id AND private.field_value = 1))"
    " $fullTextSearch_where ORDER BY v DESC");

// Constant text: the search words are bound to :fullTextFilter_name.
const QString BoardListFullTextWhere = QStringLiteral(
    "AND ed.entity_id IN (  SELECT entity_id    FROM field_name_fts   WHERE field_value MATCH :fullTextFilter_name )");

// The values the list statement reads itself, as columns 3 and 4: both tables hold at most one
// row per board and a NOT NULL value, so that NULL means "no row".
const QString OwnValuesColumns = QStringLiteral(", name.field_value, color.field_value");
const QString OwnValuesJoins = QStringLiteral(
    "LEFT JOIN field_name_data AS name ON name.entity_id = ed.entity_id"
    " LEFT JOIN field_color_data AS color ON color.entity_id = ed.entity_id");

const QString GuidKey = QStringLiteral("guid");
const QString NameKey = QStringLiteral("name");
const QString ColorKey = QStringLiteral("color");

// Whether the list statement can answer every property of names itself.
bool ownValuesCover(const QStringList& names)
{
    return !names.isEmpty() && std::all_of(names.cbegin(), names.cend(), [](const QString& name) {
        return name == NameKey || name == ColorKey;
    });
}

} // namespace

QString BoardList::staticSignature()
{
    return QStringLiteral("BoardList");
}

QString BoardList::signature() const
{
    return staticSignature();
}

void BoardList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        // Boards have no display numbers, so a number is a name word like any other.
        const QString matchString = Utility::SqlQueryFilter::makeFTSMatchString(
            request->param(QStringLiteral("filterString")).value.toString());
        const bool archived = request->param(QStringLiteral("archived")).value.toBool();
        const qint32 userId =
            DbEntityCache::instance()->entityIdFromGuid(AccessValidator::requestUserGuid(event), db);

        // One read: the list and the properties of its boards see the same state.
        ReadonlySqlTransaction transaction(db);
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        const QStringList properties = request->param(QStringLiteral("properties")).value.toStringList();
        const Listed listed =
            listBoards(db, userId, archived, matchString, ownValuesCover(properties) ? properties : QStringList());
        const Listed readable = keptOf(listed, AccessValidator::instance()->contextAccessFilterOfVisible(
                                                   session, listed.guids, BoardServer::BoardEntityType,
                                                   AccessTypeIds::ReadContext));
        result->createData(QStringLiteral("objects"))
            .setValue(readable.objects.size() == readable.guids.size()
                          ? readable.objects
                          : objectListWithProperties(request, readable.guids, readable.entityIds,
                                                     BoardServer::BoardBundle));
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

BoardList::Listed BoardList::listBoards(Database* db, qint32 userId, bool archived, const QString& matchString,
                                        const QStringList& ownProperties)
{
    QMap<QString, QString> tokens;
    if (!matchString.isEmpty())
        tokens.insert(QStringLiteral("fullTextSearch_where"), BoardListFullTextWhere);
    const bool ownValues = !ownProperties.isEmpty();
    if (ownValues) {
        tokens.insert(QStringLiteral("ownValues_columns"), OwnValuesColumns);
        tokens.insert(QStringLiteral("ownValues_joins"), OwnValuesJoins);
    }
    OrvoSqlQuery query(db);
    if (!query.prepareReused(BoardListSql, tokens))
        throw DispatchResult::ExecError;
    query.bindValue(QStringLiteral(":type"),
                    DbEntityCache::instance()->dbIdFromEntityType(BoardServer::BoardEntityType, db));
    query.bindValue(QStringLiteral(":userId"), userId);
    query.bindValue(QStringLiteral(":archivedValue"), archived ? 1 : 0);
    if (!matchString.isEmpty())
        query.bindValue(QStringLiteral(":fullTextFilter_name"), matchString);
    if (!query.exec())
        throw DispatchResult::ExecError;
    Listed listed;
    const bool withName = ownProperties.contains(NameKey);
    const bool withColor = ownProperties.contains(ColorKey);
    bool plain = ownValues;
    while (query.next()) {
        listed.guids.append(query.value(0).toString());
        listed.entityIds.append(query.value(1).toInt());
        if (plain)
            plain = appendOwnValues(&listed, query, withName, withColor);
    }
    // A value the property read would take another way: the caller reads them all so.
    if (!plain)
        listed.objects.clear();
    return listed;
}

bool BoardList::appendOwnValues(Listed* listed, const OrvoSqlQuery& row, bool withName, bool withColor)
{
    // As the answer carries them when read through the bundle's properties: a text as such
    // (null as empty), a board without name without the key, no colour as the empty text.
    QVariantMap object;
    const QString guid = listed->guids.constLast();
    object.insert(GuidKey, guid.isNull() ? QStringLiteral("") : guid);
    if (withName) {
        const QVariant name = row.value(3);
        if (!isNullValue(name)) {
            if (name.userType() != QMetaType::QString)
                return false;
            object.insert(NameKey, name.toString().isNull() ? QStringLiteral("") : name.toString());
        }
    }
    if (withColor) {
        const QVariant color = row.value(4);
        object.insert(ColorKey, isNullValue(color) ? QStringLiteral("")
                                                   : colorToHexString(static_cast<QRgb>(color.toLongLong())));
    }
    listed->objects.append(object);
    return true;
}

BoardList::Listed BoardList::keptOf(const Listed& listed, const QStringList& kept)
{
    if (kept.size() == listed.guids.size())
        return listed;
    Listed result;
    const bool withObjects = listed.objects.size() == listed.guids.size();
    int next = 0;
    for (int i = 0; i < listed.guids.size() && next < kept.size(); ++i) {
        if (listed.guids.at(i) != kept.at(next))
            continue;
        result.guids.append(kept.at(next++));
        result.entityIds.append(listed.entityIds.at(i));
        if (withObjects)
            result.objects.append(listed.objects.at(i));
    }
    return result;
}

} // namespace AppServer
