/*
 * Supplies what the migration runner applies: the template database and the SQL scripts, read from
 * compiled-in resources, and the code steps for changes done in C++. runDbUpdateCode picks a step
 * by target version, and the step functions work directly on the given Database. A step that
 * returns false undoes nothing itself; the rollback is the caller's. Some steps build on earlier
 * ones: the implicit groups made at version 20 receive rights at 21 and 25, and 40 retires those
 * without members. Application ids are translated to the database's own numbers through
 * DbEntityCache and DbRelationCache, which the runner clears before and after each step.
 */
#include "dbupgradesteps.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/sqlutil.h"
#include "schema/statusdb.h"

#include "foundation/datetimeutils.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QUuid>

namespace AppServer {

namespace {

// Application ids (not the database's numbering).
constexpr qint32 ProjectEntity = 8;
constexpr qint32 ActionEntity = 11;
constexpr qint32 InvoiceEntity = 14;
constexpr qint32 ParentLink = 2;
constexpr qint32 RelatedLink = 3;
constexpr qint32 BranchLink = 35;
// Compared by name, not by number: invoicePayDates turns it into the status name that the history
// texts hold.
constexpr qint32 PaidStatus = 13;

// The phase link types with the name of the tag that replaces each of them.
const QList<qint32> PhaseLinkTypes{13, 15, 17, 19, 21};
// Keys are the link type names that enumerateLinks reports, values the tag names written to the
// database, so the values are stored data and not display text. The keys must cover all of
// PhaseLinkTypes, because phasesToBranches skips a link whose type has no entry here.
const QHash<QString, QString>& phaseTagNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("initiation"), QStringLiteral("Einleitung")},
        {QStringLiteral("planning"), QStringLiteral("Planung")},
        {QStringLiteral("implementation"), QStringLiteral("Implementierung")},
        {QStringLiteral("controlling"), QStringLiteral("Kontrolle")},
        {QStringLiteral("closing"), QStringLiteral("Abschluss")},
    };
    return names;
}

// Callers take 0 to mean that no entity has this guid.
qint32 entityIdFromGuid(Database* db, const QString& guid)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = ?"));
    query.addBindValue(guid);
    return db->intQuery(query);
}

// The ids of every statement's rows, column 0; false when the statement fails.
bool intColumn(Database* db, OrvoSqlQuery& query, QList<qint32>& values)
{
    if (!db->exec(query))
        return false;
    // Appends without clearing, so callers pass a fresh list. No rows leave it empty and still
    // count as success.
    while (query.next())
        values << query.value(0).toInt();
    return true;
}

// The user's live implicit groups. Membership is a "group" link from the group to the member;
// the statement only uses columns that exist from version 20 on.
bool implicitGroupsOf(Database* db, qint32 userId, QList<qint32>& groups)
{
    // The subselects find the option ids by name, so the statement does not depend on the
    // database's numbering. A user in no such group gives an empty list and true; false means only
    // that the statement failed. The sorting matters to rightsForUsers, which takes the first
    // group.
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT g.entity_id  FROM field_relative_data r "
        "  JOIN entity_data g ON g.entity_id = r.entity_id AND g.deleted = 0 "
        "  JOIN field_group_type_data t ON t.entity_id = g.entity_id "
        " WHERE r.field_value_id = ? "
        "   AND r.field_option_id = (SELECT id FROM field_relative_options WHERE field_value = 'group') "
        "   AND t.field_value_id = (SELECT id FROM field_group_type_options WHERE field_value = 'implicit') "
        " ORDER BY g.entity_id"));
    query.addBindValue(userId);
    return intColumn(db, query, groups);
}

// Gives the user an implicit group whose only member is the user, unless it has one.
bool ensureImplicitGroup(Database* db, const QString& userGuid)
{
    const qint32 userId = entityIdFromGuid(db, userGuid);
    // An unknown guid fails the step here instead of producing a group whose member is entity 0.
    if (userId == 0)
        return false;
    QList<qint32> groups;
    if (!implicitGroupsOf(db, userId, groups))
        return false;
    // Any live implicit group with the user in it is enough, even one with further members. This
    // also makes a repeated call harmless: the second one finds the group of the first.
    if (!groups.isEmpty())
        return true;

    OrvoSqlQuery create(db);
    create.prepare(QStringLiteral(
        "INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted) "
        "SELECT id, ?, ?, ?, 0  FROM types_entity WHERE entity_type = 'group'"));
    create.addBindValue(AdministratorEntityId);
    create.addBindValue(utcDateTimeToString(QDateTime::currentDateTimeUtc()));
    create.addBindValue(QUuid::createUuid().toString());
    // An INSERT fed by a SELECT succeeds even when the SELECT finds nothing, so a missing 'group'
    // type would show only as 0 affected rows. The two inserts below are checked in the same way
    // for their option names.
    if (!db->exec(create) || create.numRowsAffected() != 1)
        return false;
    // SQLite keeps the last inserted rowid per connection, so it is read before the next insert
    // replaces it.
    const qint32 groupId = create.lastInsertId().toInt();

    OrvoSqlQuery type(db);
    type.prepare(QStringLiteral(
        "INSERT INTO field_group_type_data (entity_id, field_value_id) "
        "SELECT ?, id  FROM field_group_type_options WHERE field_value = 'implicit'"));
    type.addBindValue(groupId);
    if (!db->exec(type) || type.numRowsAffected() != 1)
        return false;

    OrvoSqlQuery member(db);
    // The direction counts: entity_id is the group and field_value_id the user, just as
    // implicitGroupsOf reads them. Written the other way round, the group would not be found again
    // and a later call would make another.
    member.prepare(QStringLiteral(
        "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id) "
        "SELECT ?, ?, id, 0  FROM field_relative_options WHERE field_value = 'group'"));
    member.addBindValue(groupId);
    member.addBindValue(userId);
    return db->exec(member) && member.numRowsAffected() == 1;
}

// Lists the rights that exist when the step runs; options added by a later script are not granted
// by it. An empty options table gives an empty list and true, after which setRights only deletes.
bool allRightIds(Database* db, QList<qint32>& rights)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT id  FROM field_access_rights_options ORDER BY id"));
    return intColumn(db, query, rights);
}

// Replaces the holder's rights by rights. Only used up to version 42, when rights had no
// context yet, so every row of the holder goes.
bool setRights(Database* db, qint32 holderId, const QList<qint32>& rights)
{
    OrvoSqlQuery remove(db);
    // Step 25 writes to groups that step 21 may already have served. Without this delete such a
    // group would get a second row for each right.
    remove.prepare(QStringLiteral("DELETE FROM field_access_rights_data WHERE entity_id = ?"));
    remove.addBindValue(holderId);
    if (!db->exec(remove))
        return false;
    OrvoSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO field_access_rights_data (entity_id, field_value_id) VALUES (?, ?)"));
    for (qint32 right : rights) {
        insert.bindValue(0, holderId);
        insert.bindValue(1, right);
        if (!db->exec(insert))
            return false;
    }
    return true;
}

// Step 20. A database that lists no users fails the step instead of passing as done.
bool implicitUserGroups(Database* db)
{
    const QStringList users = DbUpgradeSteps::listUserGuids(db);
    if (users.isEmpty())
        return false;
    for (const QString& user : users) {
        if (!ensureImplicitGroup(db, user))
            return false;
    }
    return true;
}

// Step 21. Gives every right to each live implicit group that a listed user belongs to. A group
// with two members is written twice with the same result, and a user without a group is passed
// over, unlike in step 25.
bool rightsForImplicitGroups(Database* db)
{
    const QStringList users = DbUpgradeSteps::listUserGuids(db);
    QList<qint32> rights;
    if (users.isEmpty() || !allRightIds(db, rights))
        return false;
    for (const QString& user : users) {
        QList<qint32> groups;
        if (!implicitGroupsOf(db, entityIdFromGuid(db, user), groups))
            return false;
        for (qint32 group : qAsConst(groups)) {
            if (!setRights(db, group, rights))
                return false;
        }
    }
    return true;
}

// A user's own rights live in its (first) implicit group; a user without one fails the step.
bool rightsForUsers(Database* db)
{
    const QStringList users = DbUpgradeSteps::listUserGuids(db);
    QList<qint32> rights;
    if (users.isEmpty() || !allRightIds(db, rights))
        return false;
    for (const QString& user : users) {
        QList<qint32> groups;
        if (!implicitGroupsOf(db, entityIdFromGuid(db, user), groups) || groups.isEmpty())
            return false;
        // The list is sorted by entity id: of groups 40 and 57 only 40 is written, and 57 keeps
        // the rights it has. The check for an empty list must stay ahead of first().
        if (!setRights(db, groups.first(), rights))
            return false;
    }
    return true;
}

// A phase link kept in memory between the reading and the writing part of phasesToBranches.
// project and linked are guids; phase is already the tag name, such as "Planung", not the link
// type name "planning".
struct PhaseLink
{
    QString project;
    QString linked;
    QString phase;
};

// Step 23. Turns the phase links of projects into branch links added with the tag of their phase.
// The order is fixed: the links are read while their rows still exist, missing tags are made
// before the branches that name them, and the old rows go last.
bool phasesToBranches(Database* db)
{
    DbEntityCache* entities = DbEntityCache::instance();
    DbRelationCache* relations = DbRelationCache::instance();

    QStringList projects;
    {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT guid  FROM entity_data WHERE entity_type = :project"));
        // entity_type holds the database's own number, so the application id has to be translated
        // first. The statement does not look at the deleted flag, so soft-deleted projects are
        // listed too.
        query.bindValue(QStringLiteral(":project"), entities->dbIdFromEntityType(ProjectEntity, db));
        if (!db->exec(query))
            return false;
        while (query.next())
            projects << query.value(0).toString();
    }

    QList<PhaseLink> phaseLinks;
    QStringList phaseNames;
    {
        LinkServer::SharedFunctionality links(db);
        for (const QString& project : qAsConst(projects)) {
            LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
            parameters.srcGuid = project;
            parameters.linkTypes = PhaseLinkTypes;
            // The tag lookup below needs the type's name under "linkType", not its number.
            parameters.flags = LinkServer::SharedFunctionality::ResolveLinkType;
            // Every phase link becomes a branch: the rows are deleted wholesale below, so a
            // listing limit would lose the links beyond it.
            parameters.offsetCount = 0;
            const QJsonObject result = links.enumerateLinks(parameters);
            // A result without the "success" key reads as false too, and so ends the step before
            // anything is written.
            if (!result.value(QStringLiteral("success")).toBool())
                return false;
            const QJsonArray rows = result.value(QStringLiteral("links")).toArray();
            for (const QJsonValue& row : rows) {
                const QJsonObject link = row.toObject();
                const QString phase = phaseTagNames().value(link.value(QStringLiteral("linkType")).toString());
                if (phase.isEmpty())
                    continue;
                phaseLinks.append({project, link.value(QStringLiteral("linkedGuid")).toString(), phase});
                // Each name is kept once, so only the tags in use are looked up or made: three
                // planning links and one closing link need two tags.
                if (!phaseNames.contains(phase))
                    phaseNames << phase;
            }
        }
    }

    QHash<QString, QString> tagByName;
    // Without phase links there would be no names to put into the IN list. The loops below then
    // have nothing to do, and only the two deletes remain.
    if (!phaseNames.isEmpty()) {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT guid,       field_name_data.field_value  FROM entity_data "
                                     "      JOIN       field_name_data ON field_value IN (%1) AND "
                                     "field_name_data.entity_id = entity_data.entity_id WHERE entity_type = :tag")
                          .arg(Database::makePlaceholderSequence(QStringLiteral("name"), phaseNames.size())));
        bindPlaceholderSequence(QStringLiteral("name"), phaseNames, &query);
        query.bindValue(QStringLiteral(":tag"), entities->dbIdFromEntityType(EntityTypeIds::Tag, db));
        if (!db->exec(query))
            return false;
        // Should two tags share a name, the one read last is used.
        while (query.next())
            tagByName.insert(query.value(1).toString(), query.value(0).toString());
    }

    for (const QString& phase : qAsConst(phaseNames)) {
        if (tagByName.contains(phase))
            continue;
        Utility::SqlUtil util(db);
        const QString tag = util.createEntity(nullptr, EntityTypeIds::Tag);
        if (tag.isEmpty())
            return false;
        OrvoSqlQuery name(db);
        name.prepare(QStringLiteral("INSERT OR REPLACE INTO field_name_data (entity_id, field_value) VALUES (:id, :value)"));
        // createEntity hands back a guid, while the name table is keyed by the numeric entity id.
        name.bindValue(QStringLiteral(":id"), entityIdFromGuid(db, tag));
        name.bindValue(QStringLiteral(":value"), phase);
        if (!db->exec(name))
            return false;
        // Entered at once, so that every phase in phaseLinks has a tag when the branches are
        // added.
        tagByName.insert(phase, tag);
    }

    {
        LinkServer::SharedFunctionality links(db);
        for (const PhaseLink& link : qAsConst(phaseLinks)) {
            if (!links.addLinks(BranchLink, link.project, {link.linked}, tagByName.value(link.phase)).first)
                return false;
        }
    }

    QList<int> options;
    for (qint32 type : PhaseLinkTypes)
        options << relations->dbIdFromType(type, db);
    // Deletes by link type alone, whatever entity a link starts from. It must follow the adding of
    // the branches, since from here on the old links exist only in phaseLinks.
    OrvoSqlQuery removeLinks(db);
    removeLinks.prepare(QStringLiteral("DELETE FROM field_relative_data      WHERE field_option_id IN (%1)")
                            .arg(Database::makePlaceholderSequence(QStringLiteral("opt"), options.size())));
    bindIntPlaceholderSequence(QStringLiteral("opt"), options, &removeLinks);
    if (!db->exec(removeLinks))
        return false;

    OrvoSqlQuery removeOrder(db);
    removeOrder.prepare(QStringLiteral("DELETE FROM field_order_data      WHERE field_relative_option_id IN (11, 12, 13, 14, 15)"));
    return db->exec(removeOrder);
}

// Step 26. Gives each action one order row whose context is its parent. An action with the order
// values 3 and then 7 keeps 7, because the later row overwrites the earlier in value; with parent
// entity 50 its new row gets context 50, and without a parent context 0.
bool actionOrderByParent(Database* db)
{
    QMap<qint32, qint32> value;
    QHash<qint32, QString> parent;
    {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral(
            "SELECT field_order_data.entity_id,       field_order_data.field_value_id,       entity_data.guid "
            " FROM field_order_data       JOIN       entity_data ON entity_data.entity_type = :actionType AND "
            "                     entity_data.entity_id = field_order_data.entity_id"
            // "Later" is the row written later; without an order it would be whatever order
            // the plan happens to read the rows in.
            " ORDER BY field_order_data.rowid"));
        query.bindValue(QStringLiteral(":actionType"), DbEntityCache::instance()->dbIdFromEntityType(ActionEntity, db));
        if (!db->exec(query))
            return false;
        QList<QPair<qint32, QString>> actions;
        while (query.next()) {
            const qint32 action = query.value(0).toInt();
            value.insert(action, query.value(1).toInt());
            // Holds one entry per order row, so an action with several rows is looked up several
            // times, with the same outcome.
            actions.append({action, query.value(2).toString()});
        }
        LinkServer::SharedFunctionality links(db);
        for (const auto& action : qAsConst(actions)) {
            const QStringList parents = links.enumerateLinksFast(action.second, ParentLink, {});
            // Only the first parent counts. An action without one gets no entry, which the insert
            // loop below sees as an empty guid.
            if (!parents.isEmpty())
                parent.insert(action.first, parents.first());
        }
    }

    // Removes the rows of an action under all contexts. INSERT OR REPLACE alone would leave old
    // rows whose key differs from the new one.
    OrvoSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM field_order_data      WHERE entity_id = ?"));
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        remove.bindValue(0, it.key());
        if (!db->exec(remove))
            return false;
    }

    const qint32 relatedOption = DbRelationCache::instance()->dbIdFromType(RelatedLink, db);
    OrvoSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO field_order_data (    entity_id,    field_value_id,    field_context_id, "
        "   field_relative_option_id,    field_subcontext_id  )  VALUES  (    ?,    ?,    ?,    ?,    0  )"));
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        const QString parentGuid = parent.value(it.key());
        insert.bindValue(0, it.key());
        insert.bindValue(1, it.value());
        insert.bindValue(2, parentGuid.isEmpty() ? 0 : entityIdFromGuid(db, parentGuid));
        insert.bindValue(3, relatedOption);
        if (!db->exec(insert))
            return false;
    }
    return true;
}

// Step 29. Removes repeated links and then has the database refuse them.
bool uniqueLinks(Database* db)
{
    OrvoSqlQuery remove(db);
    remove.prepare(QStringLiteral(
        "DELETE FROM field_relative_data      WHERE ROWID IN( SELECT ROWID   FROM field_relative_data  GROUP BY entity_id, "
        "          field_value_id,           field_option_id,           field_context_id HAVING COUNT( * ) > 1)"));
    // The subselect gives one rowid for each repeated link, so a pass removes one copy of each. A
    // link stored three times is down to two after the first pass and to one after the second; the
    // third pass deletes nothing and ends the loop.
    do {
        if (!db->exec(remove))
            return false;
    } while (remove.numRowsAffected() > 0);

    // SQLite refuses to build a unique index over duplicates, so this has to come after the loop.
    // From then on a plain INSERT of an existing link fails, and INSERT OR REPLACE replaces the
    // row.
    OrvoSqlQuery index(db);
    index.prepare(QStringLiteral("CREATE UNIQUE INDEX UN_field_relative_data ON field_relative_data( entity_id DESC, "
                                 "field_option_id DESC, field_value_id DESC, field_context_id DESC)"));
    return db->exec(index);
}

// Implicit groups left without a live member are soft-deleted; the administrator keeps one.
bool implicitGroupsWithoutMembers(Database* db)
{
    QList<qint32> empty;
    {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral(
            "SELECT g.entity_id  FROM entity_data g "
            "  JOIN field_group_type_data t ON t.entity_id = g.entity_id "
            " WHERE g.deleted = 0 "
            "   AND t.field_value_id = (SELECT id FROM field_group_type_options WHERE field_value = 'implicit') "
            "   AND NOT EXISTS (SELECT 1  FROM field_relative_data r "
            "                     JOIN entity_data m ON m.entity_id = r.field_value_id AND m.deleted = 0 "
            "                    WHERE r.entity_id = g.entity_id "
            "                      AND r.field_option_id = (SELECT id FROM field_relative_options WHERE field_value = 'group'))"));
        if (!intColumn(db, query, empty))
            return false;
    }
    // Only the flag changes: the group's links and rights stay in their tables. The ids were
    // collected beforehand, so the updates do not alter rows that a running SELECT still reads.
    OrvoSqlQuery remove(db);
    remove.prepare(QStringLiteral("UPDATE entity_data   SET deleted = 1 WHERE entity_id = ?"));
    for (qint32 group : qAsConst(empty)) {
        remove.bindValue(0, group);
        if (!db->exec(remove))
            return false;
    }
    const QString admin = AccessValidator::instance()->adminGuid(db);
    // ensureImplicitGroup counts live groups only, so the administrator gets a new one if none is
    // left after the loop. Without an administrator guid the step fails.
    return !admin.isEmpty() && ensureImplicitGroup(db, admin);
}

// Step 42. Takes an invoice's pay date from its status history, a JSON array of objects with
// "status" and "time". If the status was set to paid on the 3rd, reopened, and paid again on the
// 9th, the entry of the 3rd gives the date, provided the array is in that order.
bool invoicePayDates(Database* db)
{
    const QString paid = StatusDb::instance()->statusNameFromId(PaidStatus);
    QList<qint32> invoices;
    {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT entity_id  FROM entity_data WHERE entity_type = ?"));
        query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(InvoiceEntity, db));
        if (!intColumn(db, query, invoices))
            return false;
    }
    for (qint32 invoice : qAsConst(invoices)) {
        QString history;
        {
            OrvoSqlQuery query(db);
            query.prepare(QStringLiteral("SELECT field_value  FROM field_status_history WHERE entity_id = ?"));
            query.addBindValue(invoice);
            if (!db->exec(query) || !query.next())
                continue;
            history = query.value(0).toString();
        }
        // A text that is no JSON array gives an empty array here, so such an invoice keeps
        // whatever pay date it has.
        const QJsonArray changes = QJsonDocument::fromJson(history.toUtf8()).array();
        for (const QJsonValue& change : changes) {
            const QJsonObject object = change.toObject();
            if (object.value(QStringLiteral("status")).toString() != paid)
                continue;
            OrvoSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT OR REPLACE INTO field_paydate_data (  entity_id,  field_value ) VALUES (  ?,  ? )"));
            insert.addBindValue(invoice);
            // The time is copied as text, without parsing or conversion.
            insert.addBindValue(object.value(QStringLiteral("time")).toString());
            if (!db->exec(insert))
                return false;
            // Stops at the first paid entry; without this a later one would overwrite the date.
            break;
        }
    }
    return true;
}

} // namespace

DbUpgradeSteps::~DbUpgradeSteps() = default;

// An empty result means failure: DbUpdate::readTemplate turns it into version 0, and update() then
// runs no step and returns false.
QByteArray DbUpgradeSteps::barebonesDb() const
{
    QFile file(QStringLiteral(":/cfg/res/orvo.db3"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// version is the one the script leads to: 26 opens "25-to-26.sql". A script that cannot be opened
// gives an empty text, which DbUpdate::runStep reports as EmptyScript and which stops the run.
QString DbUpgradeSteps::getDbUpdateSqlScript(int version) const
{
    QFile file(QStringLiteral(":/upgrade-sql/res/upgrade-sql/%1-to-%2.sql").arg(version - 1).arg(version));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    // Drops everything from the first zero byte on, since SQLite ends a statement's text there.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // A UTF-8 byte order mark is no SQL and must not stand before the first statement.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// DbUpdate::runStep calls the code step after the script of the same version, so a step can rely
// on the tables and columns that script made. The version is recorded only after the step returns
// true; a failed step is therefore tried again on the next run.
bool DbUpgradeSteps::runDbUpdateCode(Database* db, int version)
{
    switch (version) {
    case 20:
        return implicitUserGroups(db);
    case 21:
        return rightsForImplicitGroups(db);
    case 23:
        return phasesToBranches(db);
    case 25:
        return rightsForUsers(db);
    case 26:
        return actionOrderByParent(db);
    case 29:
        return uniqueLinks(db);
    case 40:
        return implicitGroupsWithoutMembers(db);
    case 42:
        return invoicePayDates(db);
    // A version without a case needs nothing beyond its script; returning false here would stop
    // the upgrade at it.
    default:
        return true;
    }
}

// Lists users under either name of their type, the current one or "orvouser", so that it works on
// databases from before and after the renaming. Soft-deleted users are included, as the statement
// does not look at the deleted flag. The order by entity id makes the steps treat users in the
// same sequence on each run.
QStringList DbUpgradeSteps::listUserGuids(Database* db)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT guid  FROM entity_data       JOIN       types_entity ON types_entity.entity_type IN "
                                 "(:user, :formerUser) WHERE entity_data.entity_type = types_entity.id ORDER BY entity_data.entity_id"));
    query.bindValue(QStringLiteral(":user"), DbEntityCache::instance()->entityNameFromId(1));
    query.bindValue(QStringLiteral(":formerUser"), QStringLiteral("orvouser"));
    return db->stringListQuery(query);
}

} // namespace AppServer
