/*
 * Decides whether one task or project may be put under another and, if so, answers with the
 * source's tree. Both guids are read first, then the session is checked, then each object is
 * tested for type and write right, and only then is the link store asked about a cycle. The
 * helpers report failure by throwing a response code, which onDoStuff catches, so one emit at the
 * end serves success and failure alike.
 */
#include "wbscanattach.h"

#include "access/accessvalidator.h"
#include "foundation/scopedprofiler.h"
#include "links/linkserver.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "wbs/wbsserversharedfunctionality.h"

#include <QJsonObject>

namespace AppServer {

QString WbsCanAttach::staticSignature()
{
    return QStringLiteral("WbsCanAttach");
}

QString WbsCanAttach::signature() const
{
    return staticSignature();
}

void WbsCanAttach::onDoStuff(ProtocolEvent* event)
{
    const ScopedProfiler profiler("WbsCanAttach");
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString srcGuid = requiredGuid(QStringLiteral("srcGuid"), request, result);
        const QString tgtGuid = requiredGuid(QStringLiteral("tgtGuid"), request, result);
        Session* session = event->session();
        // checkWrite uses the session without a test of its own, so this check has to come before
        // it.
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        checkWrite(request, result, srcGuid);
        checkWrite(request, result, tgtGuid);

        QJsonObject errorInfo;
        if (!closesNoCycle(request, srcGuid, tgtGuid)) {
            errorInfo.insert(QStringLiteral("success"), false);
            // The target fills %1 and the source %2: for source A and target B the text speaks of
            // linking B to A.
            errorInfo.insert(QStringLiteral("reason"),
                             QStringLiteral("Verknüpfung von objekt %1 zu %2 konnte nicht erstellt werden")
                                 .arg(tgtGuid, srcGuid));
        } else {
            // errorInfo is handed over still empty and copied into the result only after this
            // call, so that whatever loadTree enters there becomes part of the answer.
            const QJsonObject tree = WbsServer::SharedFunctionality(session->database(), session)
                                         .loadTree(srcGuid, errorInfo, QString(), {}, {}, {});
            result->createData(QStringLiteral("jsonResult")).setValue(tree.toVariantMap());
        }
        result->createData(QStringLiteral("errorInfo")).setValue(errorInfo.toVariantMap());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

QString WbsCanAttach::requiredGuid(const QString& name, RequestEvent* request, DispatchResult* result)
{
    const QString guid = getStringParameter(name, request, result);
    // Only a null text counts as missing. An empty one that is not null passes here and is left to
    // the type test in checkWrite.
    if (guid.isNull())
        throw DispatchResult::ParameterError;
    return guid;
}

void WbsCanAttach::checkWrite(RequestEvent* request, DispatchResult* result, const QString& guid)
{
    Session* session = request->session();
    const qint32 type = DbEntityCache::instance()->entityTypeIdFromGuid(guid, session->database());
    const bool taskOrProject = type == EntityTypeIds::Task || type == EntityTypeIds::Project;
    // Existence is tested before the right to write, so a guid that names nothing suitable gives
    // ParameterError and not AccessDenied.
    if (!taskOrProject || !Utility::SqlUtil(session).isLiveEntity(guid, type)) {
        // The message must be set before the throw, because the exception carries only the code.
        result->message = QStringLiteral("No live task or project: %1").arg(guid);
        throw DispatchResult::ParameterError;
    }
    if (!AccessValidator::instance()->mayWriteObject(request, guid)) {
        result->message = QStringLiteral("No write access to %1").arg(guid);
        throw DispatchResult::AccessDenied;
    }
}

bool WbsCanAttach::closesNoCycle(RequestEvent* request, const QString& childGuid, const QString& parentGuid)
{
    // The store's own test of the same row read from the child's side: a "parent" link walks
    // the child's subtree for the parent. Read from the parent's side ("child"), the single
    // project rule would answer too, which the save meets by detaching the child first.
    LinkServer::SharedFunctionality links(request->session());
    // Has to start empty: after a refusal, its being empty is what tells a failed statement from a
    // real conflict.
    QString conflictingGuid;
    // Example: A is to go under B, but B already lies below A. The walk down from A meets B, the
    // store refuses and names an entity, and the method returns false.
    if (links.canLink(childGuid, parentGuid, LinkServerQueryType(LinkTypeIds::Parent), conflictingGuid))
        return true;
    // The store names the entity in the way of every refusal; none means a statement failed.
    if (conflictingGuid.isEmpty())
        throw DispatchResult::ExecError;
    return false;
}

} // namespace AppServer
