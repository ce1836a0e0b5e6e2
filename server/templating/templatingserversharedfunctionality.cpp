/*
 * Runs entity export and import through a Serializer built for each call, and loads and stores
 * template contents by SQL. Both template methods go from guid to entity id through the entity
 * cache and use the same JSON parser, so what storing accepts, loading can read. Storing validates
 * type and content first, then creates or checks the entity and writes the row inside one
 * transaction.
 */
#include "templatingserversharedfunctionality.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "templating/templatingservercache.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>

namespace AppServer {

namespace {

// The join with entity_data means that a content row whose entity has no row there is not found.
const QString LoadTemplateSql = QStringLiteral(
    "SELECT field_template_content_data.field_value  FROM field_template_content_data       JOIN       "
    "entity_data ON entity_data.entity_id = :eid WHERE entity_data.entity_id = "
    "field_template_content_data.entity_id");

const QString StoreTemplateSql = QStringLiteral(
    "INSERT OR REPLACE INTO field_template_content_data (  entity_id,  field_value ) VALUES (  :eid,  :value )");

// The object that text holds; empty when text is not exactly one JSON object.
QJsonObject parseObject(const QByteArray& text, bool* isObject = nullptr)
{
    // For {"a":1} the flag is true; for [1], or for an object followed by other text, it is false.
    // The flag is needed because the valid text {} also returns an empty object.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    const bool ok = error.error == QJsonParseError::NoError && document.isObject();
    if (isObject)
        *isObject = ok;
    return ok ? document.object() : QJsonObject();
}

} // namespace

TemplatingServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

QJsonObject TemplatingServer::SharedFunctionality::exportEntity(const QString& guid, qint32* entityTypeId)
{
    const qint32 typeId = DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(m_session));
    // Set before the export runs, so the caller learns the type even when the returned object is
    // empty.
    if (entityTypeId)
        *entityTypeId = typeId;
    // The serializer works through a pointer to this local document, so the document must outlive
    // the call.
    SerialDocument document(m_session);
    return Serializer(&document, typeId, Serializer::UseDefaultProperties, Serializer::NoInstructions)
        .exportEntity(guid);
}

QString TemplatingServer::SharedFunctionality::importEntity(qint32 entityTypeId, const QJsonObject& content,
                                                            const SerialDocument::PropertySelection& properties,
                                                            const SerialDocument::ModifyInstructions& instructions)
{
    SerialDocument document(m_session);
    return Serializer(&document, entityTypeId, properties, instructions).importEntity(content);
}

QJsonObject TemplatingServer::SharedFunctionality::loadTemplate(const QString& guid)
{
    Database* db = databaseOf(m_session);
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(guid, db);
    // Ids below 1 stand for no entity, so the query is skipped.
    if (entityId < 1)
        return QJsonObject();
    OrvoSqlQuery query(db);
    query.prepare(LoadTemplateSql);
    query.bindValue(QStringLiteral(":eid"), entityId);
    if (!query.exec() || !query.next())
        return QJsonObject();
    return parseObject(query.value(0).toString().toUtf8());
}

QJsonObject TemplatingServer::SharedFunctionality::storeTemplate(QJsonObject templateObject)
{
    Database* db = databaseOf(m_session);
    if (!m_session || !db)
        return QJsonObject();
    const QString type = templateObject.value(QStringLiteral("type")).toString();
    // Type and content are checked before the transaction opens, so refused input never creates an
    // entity. An id of 0 is refused like the -1 for an unknown name.
    if (Cache::instance()->idFromTemplateTypename(type, db) <= 0) {
        qDebug() << "Unknown template type" << type;
        return QJsonObject();
    }
    // Only the text of a JSON object is stored, so loadTemplate always gives back what was put in.
    const QString content = templateObject.value(QStringLiteral("content")).toString();
    // "content" must be a JSON string: a nested object gives an empty text from toString(), which
    // fails the parse. The text is later bound as received, not as reformatted by the parser.
    bool isObject = false;
    parseObject(content.toUtf8(), &isObject);
    if (!isObject) {
        qDebug() << "Template content is not a JSON object";
        return QJsonObject();
    }

    SqlTransaction transaction(db);
    if (!transaction.isActive())
        return QJsonObject();
    Utility::SqlUtil util(m_session);
    QString guid = templateObject.value(QStringLiteral("guid")).toString();
    if (guid.isEmpty()) {
        // Created inside the transaction, so that the entity and its content are committed
        // together.
        guid = util.createEntity(m_session, TemplateEntityType);
        if (guid.isEmpty()) {
            qDebug() << "Failed to create template entity";
            return QJsonObject();
        }
        // The parameter is a copy, so the caller's object stays unchanged and the new guid reaches
        // it only through the return value.
        templateObject.insert(QStringLiteral("guid"), guid);
    } else if (!util.isLiveEntity(guid, TemplateEntityType)) {
        // Never attach content to an object of another type, nor to a removed template.
        qDebug() << "No template entity" << guid;
        return QJsonObject();
    }

    bool written = false;
    {
        // The block destroys the query before commit() runs. The id is looked up here because a
        // new template has its guid only now.
        OrvoSqlQuery query(db);
        query.prepare(StoreTemplateSql);
        query.bindValue(QStringLiteral(":eid"), DbEntityCache::instance()->entityIdFromGuid(guid, db));
        query.bindValue(QStringLiteral(":value"), content);
        written = query.exec();
    }
    // A failed write skips commit() altogether, and a failed commit also returns the empty object,
    // so a returned guid means that the content was committed.
    if (!written || !transaction.commit())
        return QJsonObject();
    return templateObject;
}

} // namespace AppServer
