/*
 * Translates the asked type names into group types and answers with the matching groups as a
 * variant list. Names are checked before the session and its database, so a bad name is a
 * ParameterError in any case. Failures are thrown as response codes and caught in the same method,
 * which leads every request to the one sigDone.
 */
#include "groupload.h"

#include "protocol/requestevent.h"
#include "session/session.h"
#include "users/groupserver.h"

namespace AppServer {

QString GroupLoad::staticSignature()
{
    return QStringLiteral("GroupLoad");
}

QString GroupLoad::signature() const
{
    return staticSignature();
}

void GroupLoad::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    using Semantics = GroupServer::GroupSemantics;
    // A thrown code carries no text, so the message has to be set on the result before the throw.
    try {
        const QStringList names = request->param(QStringLiteral("groupTypes")).value.toStringList();
        if (names.isEmpty()) {
            result->message = QStringLiteral("Missing groupTypes");
            throw DispatchResult::ParameterError;
        }
        QList<Semantics::GroupType> types;
        for (const QString& name : names) {
            const Semantics::GroupType type = Semantics::typeFromDbName(name);
            // One unknown name refuses the whole request: a known type followed by an unknown one
            // gives ParameterError and no groups, not a partial list.
            if (type == Semantics::None) {
                result->message = QStringLiteral("Unknown group type '%1'").arg(name);
                throw DispatchResult::ParameterError;
            }
            types.append(type);
        }
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        const QJsonArray groups = GroupServer::SharedFunctionality(session->database())
                                      .enumerateGroups(types,
                                                       GroupServer::SharedFunctionality::IncludeMembers
                                                           | GroupServer::SharedFunctionality::IncludeRights,
                                                       request->param(QStringLiteral("contextGuid")).value.toString(),
                                                       request->param(QStringLiteral("nameFilter")).value.toString());
        result->createData(QStringLiteral("jsonResult")).setValue(groups.toVariantList());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
