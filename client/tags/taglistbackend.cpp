/*
 * Fetches the tags a user can pick from and keeps them in a row model. setFilter() only stores the
 * text; loadTagList() sends it, and onTagList() merges the answer by guid and then emits
 * tagListLoaded(). Once a session is set, each login triggers a load and each logout empties the
 * list.
 */
#include "taglistbackend.h"

#include "tags/tagclient.h"

#include <QHash>
#include <QJsonObject>

TagListBackend::TagListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<TagObject>(this))
{
}

void TagListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

void TagListBackend::setIgnoredNames(const QStringList& names)
{
    m_ignoredNames = names;
    Q_EMIT ignoredNamesChanged();
}

void TagListBackend::loadTagList()
{
    if (!session())
        return;
    auto* client = session()->createClient<AppServer::TagClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::TagClient::sigTagList, this, &TagListBackend::onTagList);
    // The filter is read at this moment; text set afterwards needs another call.
    client->listTags(m_filter, {QStringLiteral("name")});
    client->setDone();
}

void TagListBackend::onTagList(const QJsonArray& objects)
{
    // Keeps the server's order, which the hash beside it loses.
    QStringList keys;
    QHash<QString, QJsonObject> byKey;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const QString key = object.value(QStringLiteral("guid")).toString();
        keys.append(key);
        byKey.insert(key, object);
    }
    m_model->syncByKey(
        keys, byKey,
        [](TagObject* tag, const QJsonObject& object) { tag->setName(object.value(QStringLiteral("name")).toString()); },
        [this](const QString& key) {
            auto* tag = new TagObject(this);
            tag->setGuid(key);
            return tag;
        });
    // Comes after the merge, so a slot calling tagIndex() searches the new rows.
    Q_EMIT tagListLoaded();
}

QString TagListBackend::tagName(int index) const
{
    return m_model->data(m_model->index(index), m_model->roleFromName("name")).toString();
}

int TagListBackend::itemCount() const
{
    return m_model->rowCount();
}

// The row found holds only until the next answer or clear(), so keep the guid and not the row.
int TagListBackend::tagIndex(const QString& guid) const
{
    const QVector<TagObject*>& tags = m_model->items();
    for (int row = 0; row < tags.size(); ++row) {
        if (tags.at(row)->guid() == guid)
            return row;
    }
    return -1;
}

void TagListBackend::clear()
{
    // Does not emit tagListLoaded(), so pickers are not told to reselect on logout.
    m_model->clear();
}

void TagListBackend::onSessionChanged()
{
    // Reacts to later logins only; for a session that is already logged in nothing is loaded here.
    connect(session(), &OrvoSession::sigLoggedIn, this, &TagListBackend::loadTagList);
    connect(session(), &OrvoSession::sigLoggedOut, this, &TagListBackend::clear);
}
