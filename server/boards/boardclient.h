#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "BoardServer": reads, changes, lists, creates and deletes
// kanban boards, and turns the board pushes into signals.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported
// through the base's sigError, but for a save refused on a changed board (sigBoardChanged); no
// answer in time through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class BoardClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        GetBoardProperties = 0,
        SetBoardProperties = 1,
        ListBoards = 2,
        CreateBoard = 3,
        DeleteBoard = 4,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        BoardCreatedPush = 0,
        BoardModifiedPush = 1,
        BoardDeletedPush = 2,
    };

    // What listBoards asks for; read only, not kept.
    struct FilterParameters
    {
        // Always sent; the server lists the boards of every parent.
        QString parentGuid;
        // Sent only when not empty.
        QString filterString;
        // Board properties wanted in each answer object.
        QStringList properties;
        // Archived boards instead of the others; sent only when set.
        bool archived = false;
    };

    BoardClient(const AuthData& auth, Client* client);

    // The push ids of the three mapped pushes: created, deleted, modified.
    static QStringList pushIds();

    // The parameters listBoards sends, in order: "parentGuid", "properties", then "filterString"
    // when not empty and "archived" (true) when set.
    static QList<EventData> listBoardsParams(const FilterParameters& filter);
    // The parameters createBoard sends, in order: "properties" (one map of the given values, a
    // later name replacing an earlier one), "parentGuid".
    static QList<EventData> createBoardParams(const QString& parentGuid, const QList<EventData>& properties);

public Q_SLOTS:
    // Answer: sigGetBoardProperties.
    void getBoardProperties(const QStringList& guids, const QStringList& properties);
    // Answer: sigSetBoardProperties, with an empty guid (the server answers no data). With a
    // revision (the board's "boardRevision" as read) the server writes nothing when the board
    // has changed since, and the answer is sigBoardChanged.
    void setBoardProperties(const QString& boardGuid, const QList<AppServer::EventData>& properties,
                            const QString& revision = QString());
    // Answer: sigBoardList.
    void listBoards(const AppServer::BoardClient::FilterParameters& filter);
    // An empty list creates a board without values. Answer: sigBoardCreated.
    void createBoard(const QString& parentGuid, const QList<AppServer::EventData>& properties);
    // Answer: sigBoardDeleted, with an empty guid (the server answers no data).
    void deleteBoard(const QString& boardGuid);

Q_SIGNALS:
    void sigBoardList(QJsonArray objects);
    void sigBoardCreated(QString boardGuid);
    void sigBoardDeleted(QString boardGuid);
    void sigGetBoardProperties(QJsonArray objects);
    void sigSetBoardProperties(QString boardGuid);
    // A save named a revision the board no longer has; nothing was written.
    void sigBoardChanged();
    void sigPushBoardModified(QString guid, QString requestUserGuid);
    void sigPushBoardCreated(QString guid);
    void sigPushBoardDeleted(QString guid);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    // The refusal of a save on a changed board; every other error goes to sigError.
    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
};

} // namespace AppServer

Q_DECLARE_METATYPE(AppServer::BoardClient::FilterParameters)
