/*
 * Writes the properties of invoices or offers by wrapping the generic property write in two
 * callbacks. The request is first checked for access and rid of the other kind's keys. Then the
 * callback before each write refuses bad objects and marks those that turn pending, and the one
 * after it numbers the marked ones and announces the change. Both share the set toNumber, a local
 * captured by reference, so the generic write has to finish with them before onDoStuff returns.
 */
#include "invoicesetproperties.h"

#include "access/accessvalidator.h"
#include "business/invoiceserver.h"
#include "business/invoicestatustrigger.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "session/session.h"

#include <QSet>
#include <QVariantList>

namespace AppServer {

namespace InvoiceSetPropertiesDetail {

// The request's objects without the keys that only the other kind's bundle holds. An absent
// "objects" stays absent, so that the write answers ParameterError.
void dropOtherKindKeys(RequestEvent* request, const InvoiceServer::Kind& kind)
{
    // This is a reference into the request, so setValue below changes what the generic write reads
    // later.
    EventData& objects = request->param(QStringLiteral("objects"));
    if (!objects.value.isValid())
        return;
    QVariantList kept;
    const QVariantList given = objects.value.toList();
    for (const QVariant& value : given) {
        // An element that is no map becomes an empty object but stays in the list, so the number
        // and order of objects do not change.
        QJsonObject object = QJsonObject::fromVariantMap(value.toMap());
        InvoiceServer::dropOtherKindKeys(kind, &object);
        kept.append(object.toVariantMap());
    }
    objects.setValue(kept);
}

// Whether the object names a property that clients may only read: the client's mistake, which
// the write would otherwise report as its own failure.
bool namesReadOnlyKey(Session* session, qint32 bundle, const QJsonObject& object)
{
    PropertyAccess access(session, bundle, PropertyAccess::Remote);
    QStringList names = object.keys();
    // The guid says which document is meant and is no value to write, so it must not count in the
    // writability test.
    names.removeAll(QStringLiteral("guid"));
    access.setProperties(names);
    return !access.selectionIsRemoteWritable();
}

} // namespace InvoiceSetPropertiesDetail

QString InvoiceSetProperties::staticSignature()
{
    return QStringLiteral("InvoiceSetProperties");
}

QString InvoiceSetProperties::signature() const
{
    return staticSignature();
}

QString InvoiceSetProperties::eventName(int eventId)
{
    return eventId == InvoiceModified ? QStringLiteral("InvoiceModified") : QString();
}

void InvoiceSetProperties::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    if (!AccessValidator::instance()->validateAccess(event, InvoiceServer::WriteInvoiceAccess)) {
        auto* result = new DispatchResult(event);
        result->setResponseCode(DispatchResult::AccessDenied);
        Q_EMIT sigDone(event, result);
        return;
    }
    const InvoiceServer::Kind kind = InvoiceServer::kindOf(request);
    InvoiceSetPropertiesDetail::dropOtherKindKeys(request, kind);

    // The documents that become "pending" with their object, numbered once it is written.
    QSet<QString> toNumber;
    const BeforeWriteFunc beforeWrite = [&toNumber, &kind](RequestEvent* request, const QJsonObject& object) {
        Session* session = request->session();
        // Throwing a response code is how this callback refuses an object. The status trigger
        // comes last because it may queue pushes, which only an object that passed both checks may
        // cause.
        if (InvoiceSetPropertiesDetail::namesReadOnlyKey(session, kind.bundle, object))
            throw DispatchResult::ParameterError;
        const QString guid = object.value(QStringLiteral("guid")).toString();
        const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(guid, databaseOf(session));
        const DispatchResult::ResponseCode code = InvoiceServer::checkValues(session, entityId, object);
        if (code != DispatchResult::OK)
            throw code;
        // The trigger compares with the stored status, so it has to run here: after the write, old
        // and new would be equal and no change would be seen.
        if (onBeforeInvoiceSetProperties(request, object))
            toNumber.insert(guid);
    };
    const PushFunc afterWrite = [&toNumber](RequestEvent* request, const QJsonObject& object) {
        const QString guid = object.value(QStringLiteral("guid")).toString();
        // remove() is true only for a guid marked before the write, and it clears the mark. An
        // object that turns pending is numbered here; one that only changes its discount goes
        // straight to the push.
        if (toNumber.remove(guid))
            numberPendingInvoice(request->session(), guid);
        defaultPushFunc(request, object, eventName(InvoiceModified));
    };
    processSetProperties(event, kind.bundle, afterWrite, VerifyAccessFunc(), FallbackAccessFunc(), beforeWrite);
}

} // namespace AppServer
