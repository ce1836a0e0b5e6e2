/*
 * Answers a request to replace an object's tags. The handler checks the object's guid, then the
 * write right, then the shape of the list, and only then opens a transaction and hands the list to
 * the tag store, which opens none itself. The helpers refuse by throwing a response code; the
 * handler's outer catch puts it into the one result that is emitted at the end.
 */
#include "tagsave.h"

#include "access/accessvalidator.h"
#include "db/sqltransaction.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "session/session.h"
#include "tags/tagserver.h"
#include "tags/tagserversharedfunctionality.h"

#include <QJsonArray>
#include <QVariantList>

namespace AppServer {

namespace {

using TagStoreError = TagServer::SharedFunctionality::Error;

// The request's "tags"; absent or null is the empty list.
QJsonArray requestedTags(RequestEvent* request)
{
    const QVariant value = request->param(QStringLiteral("tags")).value;
    if (!value.isValid() || value.isNull())
        return QJsonArray();
    if (value.userType() != QMetaType::QVariantList)
        throw DispatchResult::ParameterError;
    const QVariantList list = value.toList();
    // Exactly MaxTags elements still pass: 10000 are accepted, 10001 are refused before the loop
    // below looks at them.
    if (list.size() > TagSave::MaxTags)
        throw DispatchResult::ParameterError;
    // The store reads elements with toObject(), which turns anything but a map into an empty
    // object and would skip it silently, so such an element has to be refused here.
    for (const QVariant& element : list) {
        if (element.userType() != QMetaType::QVariantMap)
            throw DispatchResult::ParameterError;
    }
    return QJsonArray::fromVariantList(list);
}

void requireTagWriteAccess(ProtocolEvent* event, const QString& guid)
{
    if (!AccessValidator::instance()->mayWriteObject(event, guid))
        throw DispatchResult::AccessDenied;
}

DispatchResult::ResponseCode codeOfTagError(const TagStoreError& error)
{
    switch (error.kind()) {
    case TagStoreError::NotATag:
        return DispatchResult::ParameterError;
    case TagStoreError::NotAllowed:
        return DispatchResult::AccessDenied;
    case TagStoreError::Failed:
        break;
    }
    return DispatchResult::ExecError;
}

} // namespace

QString TagSave::staticSignature()
{
    return QStringLiteral("TagSave");
}

QString TagSave::signature() const
{
    return staticSignature();
}

void TagSave::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString guid = TagServer::requiredObjectGuid(request, result);
        requireTagWriteAccess(event, guid);
        const QJsonArray tags = requestedTags(request);

        // Lives inside the outer try: a throw below leaves this scope without a commit, so the
        // rollback happens before the outer catch sets the code.
        SqlTransaction transaction(event->session()->database());
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        try {
            TagServer::SharedFunctionality(event->session()).saveTags(guid, tags);
        } catch (const TagStoreError& error) {
            // The code thrown next carries no text, so the store's reason has to be put into the
            // result first.
            result->message = error.message();
            throw codeOfTagError(error);
        }
        if (!transaction.commit())
            throw DispatchResult::ExecError;
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
