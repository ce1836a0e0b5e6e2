#include "timeeffortgetproperties.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "session/session.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

#include <QJsonArray>
#include <QJsonObject>

namespace AppServer {

namespace {

const QString EffortPropertiesOwnerSql = QStringLiteral(
    "SELECT owner.guid FROM entity_data AS effort JOIN entity_data AS owner ON owner.entity_id = effort.creator "
    "WHERE effort.guid = ?");

} // namespace

QString TimeEffortGetProperties::staticSignature()
{
    return QStringLiteral("TimeEffortGetProperties");
}

QString TimeEffortGetProperties::signature() const
{
    return staticSignature();
}

QStringList TimeEffortGetProperties::visibleEfforts(Session* session, const QString& requester,
                                                    const QStringList& guids)
{
    Database* db = databaseOf(session);
    if (!db)
        return {};
    QJsonArray efforts;
    {
        ReadonlySqlTransaction transaction(db);
        if (!transaction.isActive())
            return {};
        TimeEffortServer::SharedFunctionality shared(session);
        for (const QString& guid : guids) {
            if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, db) != TimeEffortServer::TimeEffortEntityType)
                continue;
            OrvoSqlQuery owner(db);
            owner.prepare(EffortPropertiesOwnerSql);
            owner.addBindValue(guid);
            const QString ownerGuid = owner.exec() && owner.next() ? owner.value(0).toString() : QString();
            efforts.append(QJsonObject{{QStringLiteral("guid"), guid},
                                       {QStringLiteral("creator"), QJsonObject{{QStringLiteral("guid"), ownerGuid}}},
                                       {QStringLiteral("context"),
                                        QJsonObject{{QStringLiteral("guid"), shared.determineSourceObject(guid)}}}});
        }
        efforts = shared.readableEfforts(requester, efforts, QString());
    }
    QStringList visible;
    for (const QJsonValue& effort : qAsConst(efforts))
        visible.append(effort.toObject().value(QStringLiteral("guid")).toString());
    return visible;
}

void TimeEffortGetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    // The generic read filters by context rights, which efforts (no context objects) always
    // pass; so the guids are narrowed to the visible efforts first. An absent "guids" stays
    // absent (the shared empty parameter is never written) and answers ParameterError there.
    EventData& guids = request->param(QStringLiteral("guids"));
    if (guids.value.isValid())
        guids.setValue(visibleEfforts(event->session(), AccessValidator::requestUserGuid(event),
                                     guids.value.toStringList()));
    // The generic read drops deleted entities and those of other types (the bundle's type check).
    processGetProperties(event, TimeEffortServer::TimeEffortBundle);
}

} // namespace AppServer
