/*
 * Turns calls into requests to the module WbsServer, and turns the answers and the push about
 * saved trees back into signals. Each request method packs its named parameters and sends them
 * under a function id; response picks the signal by that id, so the two must stay in step. A tree
 * to save leaves as a serializable JSON document, while loaded and pushed trees are read by one
 * converter that accepts several forms. The constructor registers what this transport needs and
 * the push mapping that pushEvent resolves.
 */
#include "wbsclient.h"

#include "protocol/pushevent.h"
#include "protocol/responseevent.h"
#include "serialization/serialjsondocument.h"
#include "wbs/wbscanattach.h"
#include "wbs/wbscandetach.h"
#include "wbs/wbscanmove.h"
#include "wbs/wbsloadtree.h"
#include "wbs/wbssavetree.h"
#include "wbs/wbsserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>
#include <QVector>

namespace AppServer {

namespace WbsClientDetail {

// The answer's map of name as an object; empty when it is absent or no map.
QJsonObject answerObject(ResponseEvent* event, const QString& name)
{
    return QJsonObject::fromVariantMap(event->param(name).value.toMap());
}

} // namespace WbsClientDetail

WbsClient::WbsClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
    // The request slots may be invoked queued, by name: the argument types need their names.
    qRegisterMetaType<QMap<QString, QStringList>>("QMap<QString,QStringList>");
    // Saved trees leave, and loaded ones come, in this form: its stream operators must be known.
    SerialJsonDocument::registerMetaType();
    // Ties the event to the id that pushEvent compares with; without this mapping the push would
    // not resolve to WbsSavedPush and would be dropped.
    registerPushMapping(WbsSaveTree::staticSignature(), WbsSaveTree::eventName(WbsSaveTree::WbsSaved),
                        WbsSavedPush);
}

QString WbsClient::wbsSavedPushId()
{
    // Built from the names that the server classes declare themselves, so the id follows when one
    // of them changes.
    return PushEvent::makeId(WbsServer::staticName(), WbsSaveTree::staticSignature(),
                             WbsSaveTree::eventName(WbsSaveTree::WbsSaved));
}

// The root counts as well, and the search ends at the first match. For a root R with children A
// and B, where A has a child C, the visits run R, A, C, B; a set holding B and C therefore stops
// at C.
bool WbsClient::savedTreeAffectedGuids(const QJsonObject& tree, const QSet<QString>& guids)
{
    if (guids.isEmpty())
        return false;
    // Depth first on a stack of its own: a pushed tree may be hundreds of levels deep.
    QVector<QJsonObject> pending{tree.value(QStringLiteral("rootNode")).toObject()};
    while (!pending.isEmpty()) {
        const QJsonObject node = pending.takeLast();
        // A tree without "rootNode" gives one empty object: its guid reads as an empty text and it
        // has no children, so the loop ends after one turn.
        if (guids.contains(node.value(QStringLiteral("guid")).toString()))
            return true;
        const QJsonArray children = node.value(QStringLiteral("children")).toArray();
        // Last child first onto the stack, so the first one is visited next.
        for (int i = children.size(); i-- > 0;)
            pending.append(children.at(i).toObject());
    }
    return false;
}

// Filters left empty are not sent at all. A call with nothing but the guid gives two parameters,
// "srcObjGuid" and "resultAsDocument"; one with a tag filter as well gives three.
QList<EventData> WbsClient::loadTreeParams(const QString& srcObjGuid, const QString& filterString,
                                           const QStringList& tagFilter, const QStringList& userFilter,
                                           const QMap<QString, QStringList>& additionalProperties)
{
    QList<EventData> params{EventData(QStringLiteral("srcObjGuid"), srcObjGuid)};
    if (!filterString.isEmpty())
        params << EventData(QStringLiteral("filterString"), filterString);
    if (!tagFilter.isEmpty())
        params << EventData(QStringLiteral("tagFilter"), tagFilter);
    if (!userFilter.isEmpty())
        params << EventData(QStringLiteral("userFilter"), userFilter);
    if (!additionalProperties.isEmpty()) {
        QJsonObject properties;
        // Each key keeps its list as an array of texts: key k with the values x and y becomes
        // {"k": ["x", "y"]}.
        for (auto it = additionalProperties.cbegin(); it != additionalProperties.cend(); ++it)
            properties.insert(it.key(), QJsonArray::fromStringList(it.value()));
        params << EventData(QStringLiteral("additionalProperties"), properties);
    }
    // Sent with every load, filtered or not. Whatever form the tree then comes back in, treeFrom
    // tells it by the type of the variant.
    params << EventData(QStringLiteral("resultAsDocument"), true);
    return params;
}

QList<EventData> WbsClient::saveTreeParams(const QJsonObject& tree)
{
    // fromValue keeps the document under its own meta type, so sending it depends on the
    // registration made in the constructor.
    return {EventData(QStringLiteral("wbsTree"), QVariant::fromValue(SerialJsonDocument(tree)))};
}

// The two document forms are recognised by their exact type before the value is taken for a plain
// map. An invalid variant ends as an empty object, and so does a QJsonDocument whose top level is
// an array.
QJsonObject WbsClient::treeFrom(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<SerialJsonDocument>())
        return value.value<SerialJsonDocument>().object();
    if (value.userType() == QMetaType::QJsonDocument)
        return value.toJsonDocument().object();
    return QJsonObject::fromVariantMap(value.toMap());
}

void WbsClient::loadTree(const QString& srcObjGuid, const QString& filterString, const QStringList& tagFilter,
                         const QStringList& userFilter, const QMap<QString, QStringList>& additionalProperties)
{
    const QList<EventData> params = loadTreeParams(srcObjGuid, filterString, tagFilter, userFilter,
                                                   additionalProperties);
    sendRequest<WbsServer, WbsLoadTree>(LoadTree, &params, nullptr, DefaultTimeout);
}

void WbsClient::saveTree(const QJsonObject& tree)
{
    const QList<EventData> params = saveTreeParams(tree);
    sendRequest<WbsServer, WbsSaveTree>(SaveTree, &params, nullptr, DefaultTimeout);
}

void WbsClient::canAttach(const QString& srcGuid, const QString& tgtGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("srcGuid"), srcGuid),
                                  EventData(QStringLiteral("tgtGuid"), tgtGuid)};
    sendRequest<WbsServer, WbsCanAttach>(CanAttach, &params, nullptr, DefaultTimeout);
}

// WbsCanDetach answers yes without reading either guid, so the values sent here have no influence
// on canDetachResult.
void WbsClient::canDetach(const QString& srcGuid, const QString& tgtGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("srcGuid"), srcGuid),
                                  EventData(QStringLiteral("tgtGuid"), tgtGuid)};
    sendRequest<WbsServer, WbsCanDetach>(CanDetach, &params, nullptr, DefaultTimeout);
}

// As with canDetach, the server's answer does not depend on the guids sent.
void WbsClient::canMove(const QString& moveObjGuid, const QString& moveSrcGuid, const QString& moveTgtGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("moveObjGuid"), moveObjGuid),
                                  EventData(QStringLiteral("moveSrcGuid"), moveSrcGuid),
                                  EventData(QStringLiteral("moveTgtGuid"), moveTgtGuid)};
    sendRequest<WbsServer, WbsCanMove>(CanMove, &params, nullptr, DefaultTimeout);
}

// A missing parameter does not hold the signal back; the receiver gets an empty object in its
// place.
void WbsClient::response(ResponseEvent* event, int functionId)
{
    const QString errorInfo = QStringLiteral("errorInfo");
    const QString jsonResult = QStringLiteral("jsonResult");
    switch (functionId) {
    case LoadTree:
        Q_EMIT loadTreeResult(WbsClientDetail::answerObject(event, errorInfo),
                              treeFrom(event->param(jsonResult).value));
        break;
    case SaveTree:
        Q_EMIT saveTreeResult(WbsClientDetail::answerObject(event, errorInfo));
        break;
    case CanAttach:
        // WbsCanAttach puts its tree into the answer as a plain map, so the map reader is enough
        // here; a loaded tree may be a document and needs treeFrom.
        Q_EMIT canAttachResult(WbsClientDetail::answerObject(event, errorInfo),
                               WbsClientDetail::answerObject(event, jsonResult));
        break;
    case CanDetach:
        Q_EMIT canDetachResult(WbsClientDetail::answerObject(event, errorInfo));
        break;
    case CanMove:
        Q_EMIT canMoveResult(WbsClientDetail::answerObject(event, errorInfo));
        break;
    default:
        break;
    }
}

void WbsClient::pushEvent(PushEvent* event, QString pushId)
{
    // A push that resolves to another id ends here without a signal.
    if (resolvePushMapping(pushId) != WbsSavedPush)
        return;
    // The tree may arrive as a document or as a map, which treeFrom sorts out.
    Q_EMIT pushWbsSaved(treeFrom(event->param(QStringLiteral("wbsTree")).value),
                        event->param(QStringLiteral("requestUserGuid")).value.toString());
}

} // namespace AppServer
