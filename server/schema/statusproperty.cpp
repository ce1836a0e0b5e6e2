/*
 * Stores an entity's status as an option and logs each change in a JSON history. writeStatus()
 * normalises the value, skips unchanged ones, checks name and weight, then changes the option and
 * appends the history inside one savepoint.
 */
#include "statusproperty.h"

#include "db/database.h"
#include "db/sqlsavepoint.h"
#include "dbentitycache.h"
#include "foundation/datetimeutils.h"
#include "session/session.h"
#include "statusdb.h"

#include <QDateTime>
#include <QDebug>
#include <QVariantMap>

namespace AppServer {

StatusProperty::StatusProperty(qint32 id, const QString& name)
    : OptionProperty(id, name, QStringLiteral("status"))
    , m_history(0, QStringLiteral("statusHistory"), QStringLiteral("field_status_history"),
                FieldValueProperty::Json)
{
    using namespace std::placeholders;
    // Both functions bind this, so they may be called only while the property exists.
    setFunctions(std::bind(&OptionProperty::readOption, this, _1, _2),
                 std::bind(&StatusProperty::writeStatus, this, _1, _2, _3));
}

StatusProperty::~StatusProperty() = default;

bool StatusProperty::writeStatus(Session* session, qint32 entityId, const QVariant& value) const
{
    Database* db = session ? session->database() : nullptr;
    if (!db || entityId < 1)
        return false;
    // Every form of null ends as an empty name, just like an empty text, and leads to
    // removeOption() below.
    const bool isNull = !value.isValid() || value.isNull() || value.userType() == QMetaType::Nullptr;
    if (!isNull && value.userType() != QMetaType::QString)
        return false;
    const QString name = isNull ? QString() : value.toString();

    // Comes before the validity checks, so saving the current status again succeeds even if its
    // weight is no longer above 0.
    if (readOption(session, entityId).toString() == name)
        return true;

    qint32 optionId = 0;
    if (!name.isEmpty()) {
        const StatusType* status = StatusDb::instance()->statusFromName(name);
        if (!status) {
            qDebug() << "status" << name << "unknown";
            return false;
        }
        const qint32 entityTypeId = DbEntityCache::instance()->entityTypeIdFromEntityId(entityId, db);
        // With weights {3: 20} a status passes for type 3 and is refused for type 4, whose weight
        // reads as 0.
        if (status->weightByEntityType(entityTypeId) <= 0) {
            qDebug() << "status" << name << "not supported for entity type" << entityTypeId;
            return false;
        }
        optionId = this->optionId(session, name);
        if (optionId < 1)
            return false;
    }

    SqlSavepoint savepoint(db);
    if (!savepoint.isActive())
        return false;
    const bool changed = optionId > 0 ? storeOption(session, entityId, optionId) : removeOption(session, entityId);
    // Leaving before commit() keeps neither the option change nor the history entry.
    if (!changed || !appendHistory(session, entityId, name))
        return false;
    return savepoint.commit();
}

bool StatusProperty::appendHistory(Session* session, qint32 entityId, const QString& status) const
{
    // A history that is no array (never written, or damaged) starts anew.
    const QVariant stored = m_history.readFieldValueJson(session, entityId);
    QVariantList history = stored.userType() == QMetaType::QVariantList ? stored.toList() : QVariantList();
    // A removal is recorded too, with an empty status text.
    history.append(QVariantMap{
        {QStringLiteral("status"), status},
        {QStringLiteral("time"), utcDateTimeToString(QDateTime::currentDateTimeUtc())},
        {QStringLiteral("user"), session->userGuid()},
    });
    return m_history.writeFieldValueJson(session, entityId, history);
}

} // namespace AppServer
