#pragma once

#include "functions/serverfunction.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace AppServer {

class Session;
class WbsTreeSave;

// "WbsSaveTree" of the module "WbsServer": stores the edits of one work-breakdown tree
// ("wbsTree": "metaInfo" and "rootNode") as link changes and order data in one transaction,
// then tells the subscribers of the objects concerned and pushes "WbsSaved".
//
// Refusals, each before anything is written: no "wbsTree" map ("Parameter wbsTree "), an empty
// "metaInfo" or "rootNode" ("JSON schema error: ... missing") or a tree more than
// WbsServer::SharedFunctionality::MaxTreeDepth levels deep answer ParameterError; the root and
// every object the edits change must be live tasks or projects the requester may write
// (WbsTreeSave::checkWrites: ParameterError or AccessDenied naming the guid).
//
// A node without "guid" or a child that is not a non-empty object answers OK with "errorInfo"
// {"reason": German text, "success": false}; nothing is stored and nothing pushed. A link
// change the store fails or refuses (a cycle), or a failing commit, answers ExecError with the
// reason in the message; everything rolls back, no notice, no push. Otherwise "errorInfo"
// {"success": true}; after the commit the notices (WbsSaveNotices) and the push "WbsSaved"
// with "wbsTree" (a SerialJsonDocument of "metaInfo" and the nodes reduced to "guid",
// "entityType", "branch", "action", "nodesMoved" and "children", written by WbsPushedTree) and
// "requestUserGuid". The push is addressed to the users who may read the root at that moment,
// so only their subscribed sessions receive it (the default authenticator holds a push to its
// recipients).
class WbsSaveTree : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        WbsSaved = 0,
    };

    WbsSaveTree() = default;

    // "WbsSaveTree".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "WbsSaved"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // The request's "wbsTree" (a map or a SerialJsonDocument) with "metaInfo" and "rootNode"
    // present and within the depth bound; throws ParameterError with the message set.
    static QJsonObject readTree(RequestEvent* request, DispatchResult* result);
    // Walks and reads first, then checks and stores inside one transaction; false when the walk
    // failed (nothing stored). Throws the response code of a refusal or failure.
    static bool saveInTransaction(RequestEvent* request, DispatchResult* result, WbsTreeSave& save,
                                  const QJsonObject& root);
    // The notices of a committed save, in a transaction of their own; failures are logged.
    void sendNotices(Session* session, const WbsTreeSave& save);
    void sendSavedPush(RequestEvent* request, const QJsonObject& tree, const QString& rootGuid);
    // The live users who may read rootGuid now.
    static QStringList rootReaders(Session* session, const QString& rootGuid);
};

} // namespace AppServer
