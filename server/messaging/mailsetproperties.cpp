/*
 * Lets users change a message's read state or annotation by handing two callbacks to
 * processSetProperties. One decides from an object's keys and the requester's relation to the
 * message whether the write is allowed; the other announces the modified message. Both build a
 * store on the request's session and take the message's guid from the object itself.
 */
#include "mailsetproperties.h"

#include "access/accessvalidator.h"
#include "messaging/mailserversharedfunctionality.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"

#include <QJsonObject>

namespace AppServer {

namespace MailSetPropertiesDetail {

using Store = MailServer::SharedFunctionality;

const QString GuidKey = QStringLiteral("guid");
const QString MailReadKey = QStringLiteral("mailRead");
const QString AnnotationKey = QStringLiteral("annotation");

// Whether the requester may write every property the object carries.
bool mayWrite(RequestEvent* request, const QJsonObject& object)
{
    const Store store(request->session());
    const QString guid = object.value(GuidKey).toString();
    if (!store.isLiveMail(guid))
        return false;
    const QString requester = AccessValidator::requestUserGuid(request);
    // The guid only identifies the message, so it is not judged as a property: an object with
    // "guid" and "mailRead" leaves just "mailRead" to check.
    QStringList names = object.keys();
    names.removeAll(GuidKey);
    if (names.isEmpty())
        return store.mayReadMail(requester, guid);
    // One refused name refuses the whole object: sending "mailRead" and "annotation" together
    // requires being both a recipient and the creator.
    for (const QString& name : qAsConst(names)) {
        if (name == MailReadKey) {
            // Read state is kept per recipient, so a creator who is not also a recipient is
            // refused.
            if (!store.recipientsOf(guid).contains(requester))
                return false;
        } else if (name == AnnotationKey) {
            // When the message was created by an object, such as a task, no user's guid matches
            // and nobody may annotate it.
            if (store.creatorOf(guid) != requester)
                return false;
        } else {
            // Unknown names are refused, so a new property needs its own branch here before anyone
            // can write it.
            return false;
        }
    }
    return true;
}

} // namespace MailSetPropertiesDetail

QString MailSetProperties::staticSignature()
{
    return QStringLiteral("MailSetProperties");
}

QString MailSetProperties::signature() const
{
    return staticSignature();
}

QString MailSetProperties::eventName(int eventId)
{
    return eventId == MailModified ? QStringLiteral("MailModified") : QString();
}

void MailSetProperties::onDoStuff(ProtocolEvent* event)
{
    const PushFunc push = [](RequestEvent* request, const QJsonObject& object) {
        const QString guid = object.value(MailSetPropertiesDetail::GuidKey).toString();
        const QList<EventData> data{
            EventData(MailSetPropertiesDetail::GuidKey, guid),
            EventData(QStringLiteral("requestUserGuid"), AccessValidator::requestUserGuid(request)),
        };
        PushProtocol* modified = PushFactory::build(eventName(MailModified), request, data);
        // The requester is not filtered out, so a recipient who marks the message read is
        // addressed too; "requestUserGuid" tells receivers who made the change.
        modified->setRecipients(MailServer::SharedFunctionality(request->session()).concernedUsers(guid));
        queuePush(modified, PushToSubscribers);
    };
    processSetProperties(event, MailServer::SharedFunctionality::MailBundleId, push, &MailSetPropertiesDetail::mayWrite);
}

} // namespace AppServer
