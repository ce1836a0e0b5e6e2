#include "groupserver.h"

#include "groupsemantics.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QJsonObject>
#include <QStringList>

namespace AppServer {

namespace {

// LIKE treats "%" and "_" as wildcards; a filter text matches only itself.
QString likePattern(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

void GroupServer::createFunctions()
{
}

GroupServer::SharedFunctionality::SharedFunctionality(Database* db)
    : m_db(db)
{
}

GroupServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_db(session ? session->database() : nullptr)
{
}

QJsonArray GroupServer::SharedFunctionality::enumerateGroups(const QList<int>& types, int flags,
                                                             const QString& memberGuid,
                                                             const QString& nameFilter)
{
    QStringList typeNames;
    for (int type : types) {
        const QString name = QString::fromLatin1(GroupSemantics::groupTypeName(type));
        if (!name.isEmpty() && !typeNames.contains(name))
            typeNames.append(name);
    }
    if (!m_db || typeNames.isEmpty())
        return {};

    qint32 memberId = 0;
    if (!memberGuid.isEmpty()) {
        memberId = DbEntityCache::instance()->entityIdFromGuid(memberGuid, m_db);
        if (memberId == 0)
            return {};
    }

    QMap<QString, QString> tokens;
    tokens.insert(QStringLiteral("types"), Database::makePlaceholderSequence(QStringLiteral("types"), typeNames.size()));
    tokens.insert(QStringLiteral("member"), memberId != 0
                      ? QStringLiteral(" AND EXISTS (SELECT 1 FROM field_relative_data r"
                                       " JOIN field_relative_options ro ON ro.id = r.field_option_id"
                                       " WHERE ro.field_value = 'group' AND r.entity_id = g.entity_id"
                                       " AND r.field_value_id = :member)")
                      : QString());
    tokens.insert(QStringLiteral("name"), !nameFilter.isEmpty()
                      ? QStringLiteral(" AND EXISTS (SELECT 1 FROM field_name_data n WHERE n.entity_id = g.entity_id"
                                       " AND n.field_value LIKE :name ESCAPE '\\')")
                      : QString());

    QList<qint32> ids;
    QStringList guids;
    {
        OrvoSqlQuery query(m_db);
        if (!query.prepare(QStringLiteral("SELECT g.entity_id, g.guid FROM entity_data g"
                                          " JOIN types_entity t ON t.id = g.entity_type AND t.entity_type = 'group'"
                                          " JOIN field_group_type_data gt ON gt.entity_id = g.entity_id"
                                          " JOIN field_group_type_options gto ON gto.id = gt.field_value_id"
                                          " WHERE g.deleted = 0 AND gto.field_value IN ($types)$member$name"
                                          " ORDER BY g.entity_id"),
                           tokens))
            return {};
        bindPlaceholderSequence(QStringLiteral("types"), typeNames, &query);
        if (memberId != 0)
            query.bindValue(QStringLiteral(":member"), memberId);
        if (!nameFilter.isEmpty())
            query.bindValue(QStringLiteral(":name"), likePattern(nameFilter));
        if (!query.exec())
            return {};
        while (query.next()) {
            ids.append(query.value(0).toInt());
            guids.append(query.value(1).toString());
        }
    }

    QJsonArray groups;
    for (int i = 0; i < ids.size(); ++i) {
        QJsonObject group{{QStringLiteral("guid"), guids.at(i)}};
        if (flags & ListMembers)
            group.insert(QStringLiteral("members"), members(ids.at(i)));
        groups.append(group);
    }
    return groups;
}

QJsonArray GroupServer::SharedFunctionality::members(qint32 groupId)
{
    OrvoSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT m.guid FROM field_relative_data r"
                                 " JOIN field_relative_options ro ON ro.id = r.field_option_id"
                                 " JOIN entity_data m ON m.entity_id = r.field_value_id"
                                 " WHERE ro.field_value = 'group' AND r.entity_id = ? AND m.deleted = 0"
                                 " ORDER BY m.entity_id"));
    query.addBindValue(groupId);
    QJsonArray guids;
    if (!query.exec())
        return guids;
    while (query.next())
        guids.append(query.value(0).toString());
    return guids;
}

} // namespace AppServer
