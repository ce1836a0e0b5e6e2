#pragma once

#include "connection/clientmodule.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

// The client side of the module "TagServer": lists tags, resolves a tag by its exact name,
// reads and saves an object's tags and reads tag properties. Tags have no pushes, so the module
// maps none.
//
// Threads: the request slots may be called from any thread; requests leave from the module's
// thread and wait 60,000 ms for their answer. An answer with any code but OK is reported only
// through the base's sigError; no answer in time through sigTimeout with the Function value.
class TagClient : public ClientModule
{
    Q_OBJECT

public:
    // The kind of a request; listTags and resolveTag share ListTags.
    enum Function {
        ListTags = 0,
        LoadTags = 1,
        SaveTags = 2,
        GetTagProperties = 3,
    };
    Q_ENUM(Function)

    TagClient(const AuthData& auth, Client* client);

    // The parameters of listTags: "properties", then "filter" only when filter is not empty.
    static QList<EventData> listTagsParams(const QString& filter, const QStringList& properties);
    // The parameters of resolveTag: "properties", then "tagName", also when it is empty.
    static QList<EventData> resolveTagParams(const QString& tagName, const QStringList& properties);

public Q_SLOTS:
    // Without filter the requester's recently saved tags, with one the tags whose name has
    // words beginning with its words. Answer: sigTagList.
    void listTags(const QString& filter, const QStringList& properties);
    // The tags named exactly tagName (the empty name too). Answer: sigTagList.
    void resolveTag(const QString& tagName, const QStringList& properties);
    // Sends "guid". Answer: sigTagsLoaded.
    void loadTags(const QString& objectGuid);
    // Sends "guid" and "tags" (the array as a list of maps; empty detaches every tag). Answer:
    // sigTagsSaved.
    void saveTags(const QString& objectGuid, const QJsonArray& tags);
    // Sends "guids" and "properties". Answer: sigGetTagProperties.
    void getTagProperties(const QStringList& guids, const QStringList& properties);

Q_SIGNALS:
    void sigTagList(QJsonArray objects);
    // An answer without "tags" gives an empty array.
    void sigTagsLoaded(QJsonArray tags);
    void sigTagsSaved();
    void sigGetTagProperties(QJsonArray objects);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
};

} // namespace AppServer
