#pragma once

#include "connection/clientmodule.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "WbsServer": loads and saves work-breakdown trees, asks the
// placement questions, and turns the push "WbsSaved" into pushWbsSaved.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError (responseError stays the base's); no answer in time through sigTimeout with the Function value.
class WbsClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        LoadTree = 0,
        SaveTree = 1,
        CanAttach = 2,
        CanDetach = 3,
        CanMove = 4,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        WbsSavedPush = 0,
    };

    WbsClient(const AuthData& auth, Client* client);

    // The id of the push "WbsSaved".
    static QString wbsSavedPushId();

    // Whether any node of tree (depth first from "rootNode") has a guid in guids; false for an
    // empty set.
    static bool savedTreeAffectedGuids(const QJsonObject& tree, const QSet<QString>& guids);

    // The parameters loadTree sends: "srcObjGuid", then each optional one only when not empty;
    // "additionalProperties" as a JSON object of entity type name to property names; last
    // "resultAsDocument" true, so that the tree comes as compact JSON text.
    static QList<EventData> loadTreeParams(const QString& srcObjGuid, const QString& filterString,
                                           const QStringList& tagFilter, const QStringList& userFilter,
                                           const QMap<QString, QStringList>& additionalProperties);
    // The parameters saveTree sends: "wbsTree" as a SerialJsonDocument. Its UTF-8 text takes
    // less than half the bytes of the same tree as a map (whose keys and texts travel as
    // UTF-16, each value with its type), and the server reads it without a map in between.
    static QList<EventData> saveTreeParams(const QJsonObject& tree);
    // A tree as answers and pushes carry it: a SerialJsonDocument, a JSON document or a map;
    // empty for anything else.
    static QJsonObject treeFrom(const QVariant& value);

public Q_SLOTS:
    // Answer: loadTreeResult.
    void loadTree(const QString& srcObjGuid, const QString& filterString, const QStringList& tagFilter,
                  const QStringList& userFilter, const QMap<QString, QStringList>& additionalProperties);
    // Answer: saveTreeResult.
    void saveTree(const QJsonObject& tree);
    // Answer: canAttachResult.
    void canAttach(const QString& srcGuid, const QString& tgtGuid);
    // Answer: canDetachResult.
    void canDetach(const QString& srcGuid, const QString& tgtGuid);
    // Answer: canMoveResult.
    void canMove(const QString& moveObjGuid, const QString& moveSrcGuid, const QString& moveTgtGuid);

Q_SIGNALS:
    void loadTreeResult(QJsonObject errorInfo, QJsonObject jsonResult);
    void saveTreeResult(QJsonObject errorInfo);
    void canAttachResult(QJsonObject errorInfo, QJsonObject jsonResult);
    void canDetachResult(QJsonObject errorInfo);
    void canMoveResult(QJsonObject errorInfo);
    void pushWbsSaved(QJsonObject wbsTree, QString requestUserGuid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer
