/*
 * Replaces an object's whole action list in one request. The handler settles the object and the
 * right to write to it, then opens a transaction in which the requested list is checked against
 * the stored actions and handed to the store. Refusals are thrown as response codes to one outer
 * catch, which puts them into the answer. The list check has to come before the save because the
 * store writes to whatever guids it is given.
 */
#include "actionsave.h"

#include "access/accessvalidator.h"
#include "actions/actionserver.h"
#include "actions/actionserversharedfunctionality.h"
#include "db/sqltransaction.h"
#include "protocol/requestevent.h"
#include "schema/sqlutil.h"
#include "session/session.h"

#include <QSet>
#include <QVariantList>
#include <QVariantMap>

namespace AppServer {

QString ActionSave::staticSignature()
{
    return QStringLiteral("ActionSave");
}

QString ActionSave::signature() const
{
    return staticSignature();
}

void ActionSave::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    using Store = ActionServer::SharedFunctionality;
    auto* result = new DispatchResult(event);
    try {
        const QString objectGuid = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
        // isNull() does not catch an empty but non-null text; that is left to the live check
        // below.
        if (objectGuid.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        Database* db = databaseOf(session);
        if (!db)
            throw DispatchResult::ExecError;
        if (!Utility::SqlUtil(session).isLiveEntity(objectGuid))
            throw DispatchResult::ParameterError;
        if (!AccessValidator::instance()->mayWriteObject(event, objectGuid))
            throw DispatchResult::AccessDenied;

        SqlTransaction transaction(db);
        if (!transaction.isActive())
            throw DispatchResult::ExecError;
        // Checked inside the transaction, so the object's actions cannot change in between.
        const QJsonArray actions = actionsParameter(request, objectGuid, result);
        // The store reports a failed step by its own exception type, which is turned into a
        // response code here. The ExecError thrown inside this block is no Store::Error, so it
        // passes straight to the outer catch.
        try {
            if (!Store(session).saveActions(objectGuid, actions))
                throw DispatchResult::ExecError;
        } catch (const Store::Error& error) {
            result->message = error.message();
            throw DispatchResult::ExecError;
        }
        if (!transaction.commit())
            throw DispatchResult::ExecError;
        result->createData(QStringLiteral("parentObjGuid")).setValue(objectGuid);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    // The transaction lived in the try block, so it is already closed, committed or not, when the
    // answer goes out.
    Q_EMIT sigDone(event, result);
}

QJsonArray ActionSave::actionsParameter(RequestEvent* request, const QString& objectGuid, DispatchResult* result)
{
    using Store = ActionServer::SharedFunctionality;
    const QVariant param = request->param(QStringLiteral("actions")).value;
    if (!param.isValid())
        return QJsonArray();
    // Anything but a list would read as an empty one and delete every action.
    if (param.userType() != QMetaType::QVariantList && param.userType() != QMetaType::QStringList)
        throw DispatchResult::ParameterError;
    // A list of texts gets through only when empty: its elements are no maps, so the loop below
    // refuses the first one.
    const QVariantList elements = param.toList();
    if (elements.size() > Store::MaxActions)
        throw DispatchResult::ParameterError;

    // saveActions does not check whose action a guid names, so this set is what keeps a request
    // from rewriting an action of another object.
    QSet<QString> ownActions;
    const QJsonArray current = Store(request->session()).loadActions(objectGuid);
    for (const QJsonValue& action : current)
        ownActions.insert(action.toObject().value(QStringLiteral("guid")).toString());

    // A repeated guid would be written twice and stand twice in the stored order.
    QSet<QString> named;
    for (const QVariant& element : elements) {
        if (element.userType() != QMetaType::QVariantMap)
            throw DispatchResult::ParameterError;
        const QVariantMap action = element.toMap();
        const auto value = action.constFind(QStringLiteral("value"));
        // 3 and 3.0 pass, 2.5 and the text "3" are refused; a missing or invalid value passes and
        // is stored as 0.
        if (value != action.cend() && value.value().isValid() && !Store::toWholeNumber(value.value(), nullptr))
            throw DispatchResult::ParameterError;
        const QString guid = action.value(QStringLiteral("guid")).toString();
        // No guid means a new action, so any number of such elements may occur.
        if (guid.isEmpty())
            continue;
        if (!ownActions.contains(guid)) {
            result->message = QStringLiteral("Not an action of the object: %1").arg(guid);
            throw DispatchResult::ParameterError;
        }
        if (named.contains(guid)) {
            result->message = QStringLiteral("Action listed twice: %1").arg(guid);
            throw DispatchResult::ParameterError;
        }
        named.insert(guid);
    }
    return QJsonArray::fromVariantList(elements);
}

} // namespace AppServer
