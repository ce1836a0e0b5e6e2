/*
 * Answers a request for one work-breakdown tree. The handler checks the root guid and the
 * session's database, lets WbsServer::SharedFunctionality do the loading, and packs the tree and
 * its error information into a DispatchResult. Failures travel as thrown response codes to a
 * single catch, so success and caught failure both end in the same sigDone. The helper in front
 * turns the requested extra property names into lists keyed by entity type id.
 */
#include "wbsloadtree.h"

#include "foundation/scopedprofiler.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "serialization/serialjsondocument.h"
#include "session/session.h"
#include "wbs/wbsserversharedfunctionality.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantMap>

namespace AppServer {

namespace {
namespace WbsLoadTreeRequest {

// Entity type name ("task", "project") to property names; names of no type are dropped.
QMap<qint32, QStringList> propertiesByType(const QVariant& value)
{
    // A value that cannot be read as a map gives an empty one, and the tree is then loaded without
    // additional properties.
    const QVariantMap parameter =
        value.userType() == QMetaType::QJsonObject ? value.toJsonObject().toVariantMap() : value.toMap();
    QMap<qint32, QStringList> properties;
    for (auto it = parameter.cbegin(); it != parameter.cend(); ++it) {
        const EntityType* type = DbEntityCache::instance()->entityTypeFromName(it.key());
        if (!type)
            continue;
        QStringList names;
        // A value that is no list gives an empty name list, and an element that is no string
        // becomes an empty name: ["a", 5] gives "a" and "".
        for (const QJsonValue& name : QJsonValue::fromVariant(it.value()).toArray())
            names.append(name.toString());
        properties.insert(type->id, names);
    }
    return properties;
}

} // namespace WbsLoadTreeRequest
} // namespace

QString WbsLoadTree::staticSignature()
{
    return QStringLiteral("WbsLoadTree");
}

QString WbsLoadTree::signature() const
{
    return staticSignature();
}

void WbsLoadTree::onDoStuff(ProtocolEvent* event)
{
    const ScopedProfiler profiler("WbsLoadTree");
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        const QString rootGuid = getStringParameter(QStringLiteral("srcObjGuid"), request, result);
        // Null stands for a missing parameter; an empty but non-null guid passes on to loadTree.
        if (rootGuid.isNull())
            throw DispatchResult::ParameterError;
        Session* session = event->session();
        if (!session || !session->database())
            throw DispatchResult::ExecError;
        QJsonObject errorInfo;
        const QJsonObject tree = WbsServer::SharedFunctionality(session->database(), session)
                                     .loadTree(rootGuid, errorInfo,
                                               request->param(QStringLiteral("filterString")).value.toString(),
                                               request->param(QStringLiteral("tagFilter")).value.toStringList(),
                                               request->param(QStringLiteral("userFilter")).value.toStringList(),
                                               WbsLoadTreeRequest::propertiesByType(
                                                   request->param(QStringLiteral("additionalProperties")).value));
        // errorInfo goes out beside the tree under the code OK; a failure code comes from a throw,
        // not from its content.
        result->createData(QStringLiteral("errorInfo")).setValue(errorInfo.toVariantMap());
        EventData& answer = result->createData(QStringLiteral("jsonResult"));
        if (request->param(QStringLiteral("resultAsDocument")).value.toBool())
            answer.setValue(QVariant::fromValue(SerialJsonDocument(tree)));
        else
            answer.setValue(tree.toVariantMap());
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
