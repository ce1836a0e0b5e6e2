/*
 * Keeps one list of messages in step with the server, by pages and by pushes. loadMailList waits
 * for the busy object, runLoad sends the request, onPage moves the offset and onMailList merges
 * the rows into the model. Pushes arrive through a separate long-lived client, and the list type
 * decides whether they insert, count, refresh or remove. New rows come from createItem, which
 * gives each item its session, reply list and guid in that order. Favourite and read changes are
 * only sent out; the rows follow when a push or a load brings them.
 */
#include "maillistbackend.h"

#include "foundation/busyobject.h"
#include "messaging/mailclient.h"
#include "messaging/mailitem.h"
#include "messaging/maillistconfig.h"
#include "protocol/pushevent.h"

#include <QDebug>
#include <QHash>
#include <QJsonObject>
#include <QMetaEnum>

#include <algorithm>
#include <limits>

using AppServer::EventData;
using AppServer::MailClient;
using AppServer::PushEvent;

namespace {

// Translates between two separate enumerations, so their numeric values need not agree. Undefined
// shares the final return with Inbound, which also catches a value outside the enumeration.
int wireListType(MailListBackend::Type type)
{
    switch (type) {
    case MailSemantics::Recent:
        return MailClient::Recent;
    case MailSemantics::Outbound:
        return MailClient::Outbound;
    case MailSemantics::Favorites:
        return MailClient::Favorites;
    case MailSemantics::Replies:
        return MailClient::Replies;
    case MailSemantics::Related:
        return MailClient::Related;
    case MailSemantics::Undefined:
    case MailSemantics::Inbound:
        break;
    }
    return MailClient::Inbound;
}

// Only id and text pass through; any other configured role is sent as the timestamp role, so the
// server gets one of three values.
int wireSortRole(int role)
{
    if (role == MailClient::SortById || role == MailClient::SortByText)
        return role;
    return MailClient::SortByTimestamp;
}

} // namespace

MailListBackend::MailListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<MailItem>(this))
    , m_config(new MailListConfig(this))
{
    busyObject()->setObjectName(QStringLiteral("MailListBackend"));
}

MailListBackend::~MailListBackend()
{
    // Request clients are marked done right after their call, but the push client stays open while
    // the list lives and has to be ended here.
    releasePushClient();
}

void MailListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    // The reload is clean because an offset reached under the old filter means nothing in the new
    // result. Without a session the text is just stored and goes out with the next load.
    if (session())
        loadMailList(true);
}

// Does not reload: the caller starts the load. An answer still on its way for the former guid is
// dropped in runLoad's handler.
void MailListBackend::setSrcMailGuid(const QString& guid)
{
    if (guid == m_srcMailGuid)
        return;
    m_srcMailGuid = guid;
    Q_EMIT srcMailGuidChanged();
}

void MailListBackend::setType(Type type)
{
    if (type == m_type)
        return;
    m_type = type;
    Q_EMIT typeChanged();
    // The set of events depends on the type, since only Recent listens for modified messages, so
    // the subscription is made anew.
    subscribePushEvents();
}

MailItem* MailListBackend::mailItemFromGuid(const QString& guid, int* index) const
{
    const QVector<MailItem*>& rows = m_model->items();
    for (int row = 0; row < rows.size(); ++row) {
        if (rows.at(row)->mailGuid() == guid) {
            if (index)
                *index = row;
            return rows.at(row);
        }
    }
    if (index)
        *index = rows.size();
    return nullptr;
}

// May return null, with no session or when the session gives no client; callers check before use.
MailClient* MailListBackend::requestClient() const
{
    if (!session())
        return nullptr;
    return session()->createClient<MailClient>(OrvoSession::Main);
}

void MailListBackend::loadMailList(bool clean)
{
    if (!session())
        return;
    // One page request at a time, after the items' own loads: pages arrive in order.
    busyObject()->runWhenIdle([this, clean] { runLoad(clean); });
}

// Reads type, filter, sorting and offset when it runs, not when the load was asked for. Two
// next-page requests made in a row after the first page therefore ask for offsets 10 and 20, not
// 10 twice.
void MailListBackend::runLoad(bool clean)
{
    // These two kinds are looked up by an object, so without its guid there is nothing to ask for.
    if ((m_type == MailSemantics::Replies || m_type == MailSemantics::Related) && m_srcMailGuid.isEmpty()) {
        qDebug() << "No srcMailGuid set when loading" << QMetaEnum::fromType<MailSemantics::Type>().valueToKey(m_type);
        return;
    }
    // A Recent list has just its first page; requests for more are ignored.
    if (m_type == MailSemantics::Recent && !clean)
        return;
    MailClient* client = requestClient();
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    // Set once a client exists, so a list that has never sent a request is not loaded by a
    // reconnect.
    m_shown = true;
    const bool byObject = m_type == MailSemantics::Replies || m_type == MailSemantics::Related;
    const int pageSize = m_type == MailSemantics::Related ? RelatedPageSize : PageSize;
    MailClient::ListMailsOptions options;
    // Lists by object pass that object's guid; the other kinds pass the logged-in user's.
    options.srcObjectGuid = byObject ? m_srcMailGuid : session()->loggedInUserGuid();
    options.filterString = m_filter;
    options.sortRole = wireSortRole(m_config->sortRole());
    options.sortAsc = m_config->sortAscending();
    options.offsetPosition = clean ? 0 : m_nextOffset;
    options.offsetCount = pageSize;
    options.listType = wireListType(m_type);
    // Offset and source guid are captured by value, so the handler judges the answer by what was
    // asked, even if the list has changed since.
    const int offset = options.offsetPosition;
    const QString asked = m_srcMailGuid;
    connect(client, &MailClient::sigMailList, this,
            [this, clean, offset, pageSize, asked](const QJsonArray& objects, int moreData) {
                // A list switched to another object (or emptied with its editor) meanwhile would
                // show the former object's messages.
                if (asked != m_srcMailGuid)
                    return;
                onPage(objects, moreData, clean, offset, pageSize);
            });
    client->listMails(options, MailItem::properties());
    client->setDone();
}

// The offset moves by the page size, not by the number of objects received: a page asked for at 20
// that brings 3 messages still makes 30 the next offset.
void MailListBackend::onPage(const QJsonArray& objects, int moreData, bool clean, int offset, int pageSize)
{
    // Only an arrived page moves the offset: a page that failed is asked for again.
    m_nextOffset = offset + pageSize;
    // An empty page with more data behind it would leave the list with nothing to show, so the
    // next page is requested at once and nothing is merged.
    if (moreData == 1 && objects.isEmpty()) {
        if (session())
            busyObject()->runWhenIdle([this] { runLoad(false); });
    } else {
        onMailList(objects, clean);
    }
    // Held back until the list is idle, so receivers such as the distinct reply senders see the
    // merged rows.
    if (clean)
        busyObject()->runWhenIdle([this] { Q_EMIT refreshDone(); });
}

// Merges a page and keeps the existing item objects, so their state survives. A clean page defines
// the whole list: missing rows go, known ones are refreshed, new ones are created. A further page
// only adds messages that are not shown yet.
void MailListBackend::onMailList(const QJsonArray& objects, bool clean)
{
    // Any merged page, clean or not, starts the count of announced messages again from zero.
    setNumPendingMails(0);
    QStringList guids;
    QHash<QString, QJsonObject> byGuid;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const QString guid = object.value(QStringLiteral("guid")).toString();
        guids.append(guid);
        byGuid.insert(guid, object);
    }

    Q_EMIT m_model->beforeSync();
    QHash<QString, int> order;
    // The page's new messages, inserted at once: a page of a thousand is one insertion.
    QVector<MailItem*> made;
    if (clean) {
        for (const QString& guid : qAsConst(guids))
            order.insert(guid, order.size());
        QSet<QString> unmatched(guids.cbegin(), guids.cend());
        // Iterates over a copy, since rows are removed from the model on the way.
        const QVector<MailItem*> snapshot = m_model->items();
        int row = 0;
        for (MailItem* item : snapshot) {
            // A guid can be taken out of the set only once, so a second row with the same guid
            // counts as unmatched and is removed.
            if (unmatched.remove(item->mailGuid())) {
                item->refreshPropertiesFromObject(byGuid.value(item->mailGuid()));
                ++row;
            } else {
                // The row number stays, because the next item has moved up into this place. With
                // rows A, B, C and a page of A, C, B is removed at row 1 and C is then found at
                // row 1.
                m_model->removeAt(row);
            }
        }
        for (const QString& guid : qAsConst(guids)) {
            // Passes over messages that already have a row, and over the repeats of a guid listed
            // twice.
            if (!unmatched.remove(guid))
                continue;
            MailItem* item = createItem(guid);
            item->refreshPropertiesFromObject(byGuid.value(guid));
            made.append(item);
        }
    } else {
        // Present rows are numbered first, so they keep their places and new messages follow. Rows
        // A, B and a page of B, C give A 0, B 1, C 2.
        for (MailItem* item : m_model->items()) {
            if (!order.contains(item->mailGuid()))
                order.insert(item->mailGuid(), order.size());
        }
        for (const QString& guid : qAsConst(guids)) {
            // A page can overlap with the rows, for example when a pushed message at the top has
            // shifted the server's positions. The shown item is left as it is.
            if (order.contains(guid))
                continue;
            order.insert(guid, order.size());
            MailItem* item = createItem(guid);
            item->refreshPropertiesFromObject(byGuid.value(guid));
            made.append(item);
        }
    }
    m_model->append(made);
    QVector<MailItem*>& rows = m_model->bulkItems();
    // Appending puts new items at the end; the sort then moves them to their place in the page. A
    // guid without a number would sort last, and equal numbers keep their present order.
    std::stable_sort(rows.begin(), rows.end(), [&order](MailItem* l, MailItem* r) {
        return order.value(l->mailGuid(), std::numeric_limits<int>::max())
               < order.value(r->mailGuid(), std::numeric_limits<int>::max());
    });
    // The rows were sorted inside the model's storage, without the model noticing.
    m_model->notifyAllRowsChanged();
    Q_EMIT m_model->afterSync();
}

// The order of the steps matters: the reply list copies the item's session when it is created, and
// setMailGuid then passes the guid on to it.
MailItem* MailListBackend::createItem(const QString& guid)
{
    auto* item = new MailItem(this);
    // Ties the item's loads to the list's busy state, so page requests wait for them.
    busyObject()->connectBusyObject(item->busyObject());
    connect(item, &MailItem::loaded, this, [this, item] {
        // The row is looked up when the load ends, because the item may have moved or left the
        // model by then.
        const int row = m_model->items().indexOf(item);
        if (row >= 0)
            Q_EMIT m_model->dataChanged(m_model->index(row), m_model->index(row), {});
    });
    item->setSession(session());
    // Items inside a reply list get no reply list of their own, which stops the nesting after one
    // level.
    if (m_type != MailSemantics::Replies)
        item->initReplyBackend();
    item->setMailGuid(guid);
    return item;
}

void MailListBackend::insertAtTop(const QString& guid)
{
    // A message shows once, however many pushes announce it.
    if (mailItemFromGuid(guid))
        return;
    MailItem* item = createItem(guid);
    // A push brings only the guid, so the item asks for its own properties; the row fills in when
    // they arrive.
    item->load();
    m_model->insert(0, item);
}

void MailListBackend::clear()
{
    // An empty model is left alone, so views are not reset for nothing.
    if (m_model->rowCount() > 0)
        m_model->clear();
}

void MailListBackend::addMail(const QString& mailGuid)
{
    insertAtTop(mailGuid);
}

void MailListBackend::removeMail(const QString& mailGuid)
{
    int row = -1;
    if (mailItemFromGuid(mailGuid, &row))
        m_model->removeAt(row);
}

void MailListBackend::refreshMail(const QString& mailGuid)
{
    if (MailItem* item = mailItemFromGuid(mailGuid))
        item->load();
}

// Sends the wish and leaves the row untouched. The new state comes back as a favourite push, which
// refreshes the item or, in a Favorites list, adds it.
void MailListBackend::favoriteMail(const QString& mailGuid)
{
    if (MailClient* client = requestClient()) {
        busyObject()->busyDuringObjectLifetime(client);
        client->setMailFavorite(mailGuid, true);
        client->setDone();
    }
}

void MailListBackend::unfavoriteMail(const QString& mailGuid)
{
    if (MailClient* client = requestClient()) {
        busyObject()->busyDuringObjectLifetime(client);
        client->setMailFavorite(mailGuid, false);
        client->setDone();
    }
}

void MailListBackend::mailRead(const QString& mailGuid)
{
    if (MailClient* client = requestClient()) {
        busyObject()->busyDuringObjectLifetime(client);
        client->setMailProperties(mailGuid, {EventData(QStringLiteral("mailRead"), QVariant(true))});
        client->setDone();
    }
}

// Covers just the messages loaded into the model, with one call per row on a single shared client;
// pages not yet fetched are not touched.
void MailListBackend::markAllAsRead()
{
    MailClient* client = requestClient();
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    for (MailItem* item : m_model->items())
        client->setMailProperties(item->mailGuid(), {EventData(QStringLiteral("mailRead"), QVariant(true))});
    client->setDone();
}

void MailListBackend::setNumPendingMails(int count)
{
    if (count == m_numPendingMails)
        return;
    m_numPendingMails = count;
    Q_EMIT numPendingMailsChanged();
}

// Ends the subscription if there is one and can be called repeatedly, since the pointer is null
// afterwards.
void MailListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

void MailListBackend::subscribePushEvents()
{
    if (!session() || !m_pushEnabled)
        return;
    // The former client is ended first; with two listening, each push would be handled twice, and
    // an Inbound list would count one message as two.
    releasePushClient();
    m_pushClient = requestClient();
    if (!m_pushClient)
        return;
    const QString module = QStringLiteral("MailServer");
    m_pushClient->listenToPushEvent(
        PushEvent::makeId(module, QStringLiteral("MailCreate"), QStringLiteral("MailCreated")));
    m_pushClient->listenToPushEvent(
        PushEvent::makeId(module, QStringLiteral("MailSetFavorite"), QStringLiteral("FavoriteStateChanged")));
    if (m_type == MailSemantics::Recent) {
        m_pushClient->listenToPushEvent(
            PushEvent::makeId(module, QStringLiteral("MailSetProperties"), QStringLiteral("MailModified")));
        connect(m_pushClient, &MailClient::sigPushMailModified, this, &MailListBackend::onPushMailModified);
    }
    connect(m_pushClient, &MailClient::sigPushMailCreated, this, &MailListBackend::onPushMailCreated);
    connect(m_pushClient, &MailClient::sigPushMailFavoriteStateChanged, this,
            &MailListBackend::onPushMailFavoriteStateChanged);
}

// Decides by list type whether a created message belongs here. Recent takes each one, Outbound
// those the user sent, Related those attached to its object; Inbound needs the user among the
// recipients. Favorites, Replies and Undefined ignore the event.
void MailListBackend::onPushMailCreated(const QString& guid, const QString& srcMailGuid,
                                        const QString& relatedObjGuid, const QString& sender,
                                        const QStringList& recipients)
{
    Q_UNUSED(srcMailGuid)
    if (!session())
        return;
    const QString me = session()->loggedInUserGuid();
    switch (m_type) {
    case MailSemantics::Recent: {
        // The writer sees the message go out; only others' messages are announced as new.
        const bool incoming = sender != me || recipients.contains(me);
        // Must be read before insertAtTop, after which the message would be found in any case. It
        // keeps a repeated push from being announced again.
        const bool known = mailItemFromGuid(guid) != nullptr;
        insertAtTop(guid);
        // An unknown message has just been inserted at row 0, so that row is the one to announce.
        // A message the user also sent to themselves counts as incoming.
        if (incoming && !known)
            Q_EMIT newIncomingMail(m_model->item(0));
        break;
    }
    case MailSemantics::Inbound:
        if (!recipients.contains(me))
            break;
        // Inserted directly only if a reload would also put it first. Otherwise it is counted: two
        // such pushes give 2, until a merged page resets the number.
        if (m_live && newestOnTop())
            insertAtTop(guid);
        else
            setNumPendingMails(m_numPendingMails + 1);
        break;
    case MailSemantics::Outbound:
        if (sender == me)
            insertAtTop(guid);
        break;
    case MailSemantics::Related:
        if (relatedObjGuid == m_srcMailGuid)
            insertAtTop(guid);
        break;
    case MailSemantics::Undefined:
    case MailSemantics::Favorites:
    case MailSemantics::Replies:
        break;
    }
}

// Affects how later pushes are handled; messages counted so far stay counted until a page is
// merged.
void MailListBackend::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    Q_EMIT liveChanged();
}

// A search might not match the new message, ascending order would place it at the end, and sorting
// by text could place it anywhere.
bool MailListBackend::newestOnTop() const
{
    return m_filter.isEmpty() && !m_config->sortAscending() && m_config->sortRole() != MailSemantics::Text;
}

// Reloads only when the changed message is shown. The clean load merges into the existing items,
// so the cards are kept.
void MailListBackend::onPushMailModified(const QString& guid, const QString& requestUserGuid)
{
    Q_UNUSED(requestUserGuid)
    if (session() && mailItemFromGuid(guid))
        loadMailList(true);
}

void MailListBackend::onPushMailFavoriteStateChanged(const QString& guid, bool favoriteState)
{
    // In a Favorites list the flag decides membership, so the row is added or removed; in the
    // other lists a shown message just reloads its properties.
    if (m_type != MailSemantics::Favorites) {
        refreshMail(guid);
        return;
    }
    if (favoriteState)
        addMail(guid);
    else
        removeMail(guid);
}

void MailListBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &MailListBackend::subscribePushEvents);
    // The rows belong to the user who was logged in, so a change of user empties the list.
    connect(session(), &OrvoSession::loggedInUserGuidChanged, this, &MailListBackend::clear);
    // The subscriptions stay across a reconnect, but what was pushed meanwhile is lost.
    connect(session(), &OrvoSession::sigReconnected, this, [this] {
        if (m_shown)
            loadMailList(true);
    });
    // A session that is already logged in will not announce that login again, so the subscription
    // is made right away.
    if (session()->isLoggedIn())
        subscribePushEvents();
}
