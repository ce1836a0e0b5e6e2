#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "MailServer": writes, reads, changes, deletes and lists
// internal messages, marks favourites, lists conversations and their messages, and turns the
// message pushes into signals.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError; no answer in time through sigTimeout with the Function value.
//
// To receive pushes, listen with listenToPushEvent to the ids of pushIds().
class MailClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function {
        CreateMail = 0,
        DeleteMail = 1,
        GetMailProperties = 2,
        SetMailProperties = 3,
        ListMails = 4,
        SetMailFavorite = 5,
        ListConvo = 6,
        ListConvoItems = 7,
    };
    Q_ENUM(Function)

    // Push mapping ids, see resolvePushMapping.
    enum PushMapping {
        MailCreatedPush = 0,
        MailModifiedPush = 1,
        MailDeletedPush = 2,
        FavoriteStateChangedPush = 3,
    };

    enum SortRole {
        SortById = 0,
        SortByText = 1,
        SortByTimestamp = 2,
    };

    enum ListType {
        Inbound = 0,
        Outbound = 1,
        Favorites = 2,
        Replies = 3,
        Recent = 4,
        Related = 5,
    };

    // What listMails asks for; read only, not kept. A role or type outside its enumeration is
    // sent as an empty text.
    struct ListMailsOptions
    {
        QString srcObjectGuid;
        QString filterString;
        int sortRole = SortById;
        bool sortAsc = true;
        int offsetPosition = 0;
        int offsetCount = 0;
        int listType = Inbound;
    };

    struct ListConvoItemsOptions
    {
        int offset = 0;
    };

    MailClient(const AuthData& auth, Client* client);

    // The push ids of the four mapped pushes: created, deleted, modified, favourite state.
    static QStringList pushIds();

    // The wire names of a sort role and a list type; empty outside the enumerations.
    static QString sortRoleName(int sortRole);
    static QString listTypeName(int listType);

    // The parameters listMails sends, in order: "srcObjectGuid", "filterString", "sortRole",
    // "sortAsc", "offsetPosition", "offsetCount", "listType", "properties".
    static QList<EventData> listMailsParams(const ListMailsOptions& options, const QStringList& properties);
    // The parameters createMail sends, in order: "text" always, then "srcMailGuid",
    // "relatedObjGuid" and "receiverGuids" each only when not empty.
    static QList<EventData> createMailParams(const QString& text, const QString& srcMailGuid,
                                             const QString& relatedObjGuid, const QStringList& receiverGuids);

public Q_SLOTS:
    // Answer: sigMailList.
    void listMails(const AppServer::MailClient::ListMailsOptions& options, const QStringList& properties);
    // The text is sent as given. Without receivers the server addresses the users mentioned in
    // the text. Answer: sigMailCreated.
    void createMail(const QString& text, const QString& srcMailGuid, const QString& relatedObjGuid,
                    const QStringList& receiverGuids);
    // Answer: sigMailDeleted.
    void deleteMail(const QString& guid);
    // Returns the request guid. Answer: sigGetMailProperties.
    QString getMailProperties(const QStringList& guids, const QStringList& properties);
    // Returns the request guid. Answer: sigSetMailProperties, with an empty guid (the server
    // answers no data).
    QString setMailProperties(const QString& guid, const QList<AppServer::EventData>& properties);
    // Answer: sigSetFavoriteState.
    void setMailFavorite(const QString& guid, bool favoriteState);
    // Answer: sigListConvo.
    void listConvo();
    // Answer: sigListConvoItems.
    void listConvoItems(const QString& partnerGuid, const AppServer::MailClient::ListConvoItemsOptions& options);

Q_SIGNALS:
    // moreData: -1 when the answer lacks "moreData", else 1 or 0.
    void sigMailList(QJsonArray objects, int moreData);
    // created is false, and the guid empty, when the answer names no guid.
    void sigMailCreated(bool created, QString guid);
    void sigMailDeleted(bool deleted, QString guid);
    void sigGetMailProperties(QJsonArray objects);
    void sigSetMailProperties(QString guid);
    // Only for an answer that carries both "guid" and "favoriteState".
    void sigSetFavoriteState(QString mailGuid, bool favoriteState);
    void sigListConvo(QJsonArray objects);
    void sigListConvoItems(QJsonArray objects);
    void sigPushMailCreated(QString guid, QString srcMailGuid, QString relatedObjGuid, QString sender,
                            QStringList recipients);
    void sigPushMailDeleted(QString guid);
    void sigPushMailModified(QString guid, QString requestUserGuid);
    void sigPushMailFavoriteStateChanged(QString mailGuid, bool favoriteState);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString pushId) override;
    // Leaves every failure to the base's sigError.
    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int functionId) override;

private:
    void responseFavoriteState(ResponseEvent* event);
};

} // namespace AppServer

Q_DECLARE_METATYPE(AppServer::MailClient::ListMailsOptions)
Q_DECLARE_METATYPE(AppServer::MailClient::ListConvoItemsOptions)
