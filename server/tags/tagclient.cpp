/*
 * Packs tag requests into parameter lists, sends them to the tag module and turns the answers into
 * signals. The Function value sent with a request comes back to response(), which picks the signal
 * by it. listTags() and resolveTag() both call TagList under ListTags, so their answers arrive
 * through the same signal; on the server they differ by whether "tagName" is present.
 */
#include "tagclient.h"

#include "protocol/responseevent.h"
#include "tags/taggetproperties.h"
#include "tags/taglist.h"
#include "tags/tagload.h"
#include "tags/tagsave.h"
#include "tags/tagserver.h"

namespace AppServer {

namespace {

const QString TagPropertiesName = QStringLiteral("properties");

} // namespace

TagClient::TagClient(const AuthData& auth, Client* client)
    : ClientModule(auth, client)
{
}

QList<EventData> TagClient::listTagsParams(const QString& filter, const QStringList& properties)
{
    QList<EventData> params{EventData(TagPropertiesName, properties)};
    // Leaving out an empty filter changes nothing in the answer: TagList reads a missing filter as
    // empty text and gives the recent list for both.
    if (!filter.isEmpty())
        params.append(EventData(QStringLiteral("filter"), filter));
    return params;
}

QList<EventData> TagClient::resolveTagParams(const QString& tagName, const QStringList& properties)
{
    // Sent also when empty: without it the server would answer the recent list.
    return {EventData(TagPropertiesName, properties), EventData(QStringLiteral("tagName"), tagName)};
}

void TagClient::listTags(const QString& filter, const QStringList& properties)
{
    const QList<EventData> params = listTagsParams(filter, properties);
    sendRequest<TagServer, TagList>(ListTags, &params);
}

void TagClient::resolveTag(const QString& tagName, const QStringList& properties)
{
    const QList<EventData> params = resolveTagParams(tagName, properties);
    sendRequest<TagServer, TagList>(ListTags, &params);
}

void TagClient::loadTags(const QString& objectGuid)
{
    const QList<EventData> params{EventData(QStringLiteral("guid"), objectGuid)};
    sendRequest<TagServer, TagLoad>(LoadTags, &params);
}

void TagClient::saveTags(const QString& objectGuid, const QJsonArray& tags)
{
    // toVariantList() turns the JSON objects into maps for sending; response() makes the reverse
    // conversion when tags are loaded.
    const QList<EventData> params{EventData(QStringLiteral("guid"), objectGuid),
                                  EventData(QStringLiteral("tags"), tags.toVariantList())};
    sendRequest<TagServer, TagSave>(SaveTags, &params);
}

void TagClient::getTagProperties(const QStringList& guids, const QStringList& properties)
{
    const QList<EventData> params = makeGetPropertiesEventData(guids, properties);
    sendRequest<TagServer, TagGetProperties>(GetTagProperties, &params);
}

void TagClient::response(ResponseEvent* event, int functionId)
{
    switch (functionId) {
    case ListTags:
        Q_EMIT sigTagList(getPropertyObjectsFromResponse(event));
        break;
    case LoadTags:
        // The signal carries the tags but not the object's guid, so a receiver has to know which
        // object it asked about.
        Q_EMIT sigTagsLoaded(QJsonArray::fromVariantList(event->param(QStringLiteral("tags")).value.toList()));
        break;
    case SaveTags:
        Q_EMIT sigTagsSaved();
        break;
    case GetTagProperties:
        Q_EMIT sigGetTagProperties(getPropertyObjectsFromResponse(event));
        break;
    // An id outside the four known ones is dropped without a signal.
    default:
        break;
    }
}

} // namespace AppServer
