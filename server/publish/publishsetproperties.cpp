#include "publishsetproperties.h"

#include "protocol/requestevent.h"
#include "publish/publishserversharedfunctionality.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

namespace AppServer {

namespace PublishSetPropertiesDetail {

// A publish entity is its creator's (or the administrator's) to write. Guids of other
// entities pass here; the write skips them.
bool mayWriteObject(RequestEvent* request, const QJsonObject& object)
{
    const QString guid = object.value(QStringLiteral("guid")).toString();
    Session* session = request->session();
    if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, databaseOf(session)) != PublishServer::PublishEntityType)
        return true;
    return PublishServer::SharedFunctionality(session).mayManage(guid);
}

} // namespace PublishSetPropertiesDetail

QString PublishSetProperties::staticSignature()
{
    return QStringLiteral("PublishSetProperties");
}

QString PublishSetProperties::signature() const
{
    return staticSignature();
}

QString PublishSetProperties::eventName(int eventId)
{
    return eventId == PublishModified ? QStringLiteral("PublishModified") : QString();
}

void PublishSetProperties::onDoStuff(ProtocolEvent* event)
{
    processSetProperties(event, PublishServer::PublishBundle, eventName(PublishModified),
                         &PublishSetPropertiesDetail::mayWriteObject);
}

} // namespace AppServer
