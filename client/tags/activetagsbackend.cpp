/*
 * Edits the tag set of one object in a row model and exchanges it with the server as a whole.
 * load() sends the request, and onTagsLoaded() merges the answer into the model by guid and keeps
 * a copy as the last loaded state. addTag() and removeTag() change only the model and the dirty
 * state; save() then sends all rows under m_srcObjGuid. Changes made here to the rows are followed
 * by modified(), on which tagNames depends.
 */
#include "activetagsbackend.h"

#include "foundation/asyncresult.h"
#include "foundation/textutils.h"
#include "session/dirtyobject.h"
#include "framework/requestoutcome.h"
#include "tags/tagclient.h"

#include <QHash>
#include <QJsonObject>

ActiveTagsBackend::ActiveTagsBackend(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
    , m_model(new GenericModel<TagObject>(this))
{
}

QStringList ActiveTagsBackend::tagNames() const
{
    QStringList names;
    for (const TagObject* tag : m_model->items())
        names.append(tag->name());
    return names;
}

void ActiveTagsBackend::clear()
{
    if (busyObject()->isBusy())
        return;
    m_model->clear();
    Q_EMIT modified();
    Q_EMIT cleared();
}

void ActiveTagsBackend::addTag(const QString& name)
{
    // Cleaned before the lookup, so different spellings that clean to the same name count as one
    // tag.
    const QString cleaned = cleanHashtag(name);
    if (cleaned.isEmpty() || findTagByName(cleaned))
        return;
    auto* tag = new TagObject(this);
    // Named before it joins the model, so the new row appears with its name and colour. Its guid
    // stays empty.
    tag->setName(cleaned);
    m_model->append(tag);
    m_dirtyObject->setToDirty();
    Q_EMIT modified();
}

void ActiveTagsBackend::removeTag(const QString& name)
{
    const QString cleaned = cleanHashtag(name);
    const QVector<TagObject*>& tags = m_model->items();
    for (int row = 0; row < tags.size(); ++row) {
        const QString& tagName = tags.at(row)->name();
        // Loaded names are stored just as the server sent them and may differ from their cleaned
        // form, so the name as given is compared too.
        if (tagName == name || tagName == cleaned) {
            m_model->removeAt(row);
            m_dirtyObject->setToDirty();
            Q_EMIT modified();
            // Leaves at once, because the rows behind the removed one have moved up.
            return;
        }
    }
}

TagObject* ActiveTagsBackend::findTagByName(const QString& name, int* index) const
{
    const QVector<TagObject*>& tags = m_model->items();
    for (int row = 0; row < tags.size(); ++row) {
        if (tags.at(row)->name() == name) {
            if (index)
                *index = row;
            return tags.at(row);
        }
    }
    return nullptr;
}

TagObject* ActiveTagsBackend::findTagByName(const QString& name) const
{
    return findTagByName(name, nullptr);
}

QJsonArray ActiveTagsBackend::modelToJsonArray() const
{
    QJsonArray tags;
    for (const TagObject* tag : m_model->items()) {
        tags.append(QJsonObject{{QStringLiteral("guid"), tag->guid()},
                                {QStringLiteral("name"), tag->name()},
                                {QStringLiteral("color"), QLatin1Char('#') + tag->colorAsString()}});
    }
    return tags;
}

AppServer::TagClient* ActiveTagsBackend::createTagClient() const
{
    return session() ? session()->createClient<AppServer::TagClient>(OrvoSession::Main) : nullptr;
}

void ActiveTagsBackend::load(const QString& srcObjGuid)
{
    AppServer::TagClient* client = createTagClient();
    if (!client)
        return;
    // Set only once a client exists: a load that cannot start leaves the former guid, so save()
    // still writes to the object whose tags are shown.
    m_srcObjGuid = srcObjGuid;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::TagClient::sigTagsLoaded, this, &ActiveTagsBackend::onTagsLoaded);
    client->loadTags(srcObjGuid);
    client->setDone();
}

void ActiveTagsBackend::onTagsLoaded(const QJsonArray& tags)
{
    QStringList keys;
    QHash<QString, QJsonObject> byKey;
    for (const QJsonValue& value : tags) {
        const QJsonObject tag = value.toObject();
        const QString key = tag.value(QStringLiteral("guid")).toString();
        // The guid is the merge key, so an entry without one is left out.
        if (key.isEmpty())
            continue;
        keys.append(key);
        byKey.insert(key, tag);
    }
    // The creating function sets only the guid. The name comes from the updating function, and
    // setName() derives the colour from it.
    m_model->syncByKey(
        keys, byKey,
        [](TagObject* tag, const QJsonObject& object) { tag->setName(object.value(QStringLiteral("name")).toString()); },
        [this](const QString& key) {
            auto* tag = new TagObject(this);
            tag->setGuid(key);
            return tag;
        });
    // Taken after the merge, so it carries the computed colours, and before both signals, so their
    // slots read the new state. Later edits do not touch it.
    m_currentlyActiveTags = modelToJsonArray();
    Q_EMIT modified();
    Q_EMIT currentlyActiveTagsChanged();
}

AsyncResult* ActiveTagsBackend::save()
{
    auto* result = new AsyncResult(this);
    AppServer::TagClient* client = m_srcObjGuid.isEmpty() ? nullptr : createTagClient();
    if (!client) {
        // The caller receives a result that is already finished, so it must look at the state
        // before waiting for an end.
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(result);
    // The result is the receiver: once it is deleted, a late confirmation reaches nobody.
    connect(client, &AppServer::TagClient::sigTagsSaved, result, &AsyncResult::setSuccess);
    // The refusal's code (-1: no answer in time), for the view's text.
    RequestOutcome::failOnRefusal(client, result);
    // The array is built here, so tags edited while the request runs are not part of this save.
    client->saveTags(m_srcObjGuid, modelToJsonArray());
    client->setDone();
    return result;
}
