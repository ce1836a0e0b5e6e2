/*
 * Holds one mail conversation: its summary values and a window of its messages. load asks the
 * server and applyWindow merges the answer into the model by message guid, while write and
 * markAsRead send changes back, each request through its own client. While the conversation is
 * live, a separate push client listens for created and modified mails; its handlers and the
 * reconnect handler call refresh, from which the coalescer gets to reloadWindow. m_window
 * remembers how far the last load reached, and m_itemGuids which messages it brought. Requests and
 * subscriptions need a session.
 */
#include "mailconvo.h"

#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "foundation/scopedprofiler.h"
#include "framework/reloadcoalescer.h"
#include "messaging/mailclient.h"
#include "messaging/mailconvoitem.h"
#include "protocol/pushevent.h"

#include <QDebug>
#include <QJsonArray>

using AppServer::EventData;
using AppServer::MailClient;
using AppServer::PushEvent;

namespace {

// Lets load and write return a result even when no request is sent.
AsyncResult* finishedResult(QObject* parent, bool success)
{
    auto* result = new AsyncResult(parent);
    if (success)
        result->setSuccess();
    result->setFinished();
    return result;
}

} // namespace

MailConvo::MailConvo(QObject* parent)
    : SessionObject(parent)
    , m_itemModel(new GenericModel<MailConvoItem>(this))
    , m_reloads(new ReloadCoalescer([this] { return reloadWindow(); }, nullptr, this))
{
}

MailConvo::~MailConvo()
{
    releasePushClient();
}

void MailConvo::setPartnerGuid(const QString& guid)
{
    if (guid == m_partnerGuid)
        return;
    m_partnerGuid = guid;
    Q_EMIT partnerGuidChanged();
}

void MailConvo::setSenderGuid(const QString& guid)
{
    if (guid == m_senderGuid)
        return;
    m_senderGuid = guid;
    Q_EMIT senderGuidChanged();
}

void MailConvo::setPartnerType(EntitySemantics::EntityType type)
{
    if (type == m_partnerType)
        return;
    m_partnerType = type;
    Q_EMIT partnerTypeChanged();
}

void MailConvo::setSenderType(EntitySemantics::EntityType type)
{
    if (type == m_senderType)
        return;
    m_senderType = type;
    Q_EMIT senderTypeChanged();
}

void MailConvo::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void MailConvo::setRead(bool read)
{
    if (read == m_read)
        return;
    m_read = read;
    Q_EMIT readChanged();
}

void MailConvo::setTimestamp(const QDateTime& timestamp)
{
    // Stored in UTC: 12:00 at UTC+2 becomes 10:00. Invalid input becomes a null time.
    const QDateTime utc = timestamp.isValid() ? timestamp.toUTC() : QDateTime();
    // Validity is compared on its own, so that a switch between no time and a real one counts as a
    // change whatever the comparison with an invalid time yields.
    if (utc == m_timestamp && utc.isValid() == m_timestamp.isValid())
        return;
    m_timestamp = utc;
    Q_EMIT timestampChanged();
}

void MailConvo::setLive(bool live)
{
    if (live == m_live)
        return;
    m_live = live;
    // Without a session this has no effect yet; the subscription then follows from
    // onSessionChanged or the login.
    updateSubscriptions();
    Q_EMIT liveChanged();
}

// Missing keys reset their values, for example "read" to false. The loaded messages stay untouched
// even when the partner changes, until the next load or clear.
void MailConvo::fromJson(const QJsonObject& object)
{
    setPartnerGuid(object.value(QStringLiteral("partnerGuid")).toString());
    setSenderGuid(object.value(QStringLiteral("senderGuid")).toString());
    setPartnerType(EntitySemantics::entityTypeFromString(object.value(QStringLiteral("partnerType")).toString()));
    setSenderType(EntitySemantics::entityTypeFromString(object.value(QStringLiteral("senderType")).toString()));
    setText(object.value(QStringLiteral("text")).toString());
    setRead(object.value(QStringLiteral("read")).toBool());
    setTimestamp(utcDateTimeFromString(object.value(QStringLiteral("time")).toString()));
}

// Empty strings are left out, and fromJson reads the missing keys back as empty strings. "read" is
// written in either state.
QJsonObject MailConvo::toJson() const
{
    QJsonObject object;
    if (!m_partnerGuid.isEmpty())
        object.insert(QStringLiteral("partnerGuid"), m_partnerGuid);
    if (!m_senderGuid.isEmpty())
        object.insert(QStringLiteral("senderGuid"), m_senderGuid);
    if (m_partnerType != EntitySemantics::EntityAny)
        object.insert(QStringLiteral("partnerType"), EntitySemantics::stringFromEntityType(m_partnerType));
    if (m_senderType != EntitySemantics::EntityAny)
        object.insert(QStringLiteral("senderType"), EntitySemantics::stringFromEntityType(m_senderType));
    if (!m_text.isEmpty())
        object.insert(QStringLiteral("text"), m_text);
    if (m_timestamp.isValid())
        object.insert(QStringLiteral("time"), utcDateTimeToString(m_timestamp));
    object.insert(QStringLiteral("read"), m_read);
    return object;
}

// Creates a new client at each call. The taker sends its requests and then calls setDone, as load,
// write and markAsRead do, or keeps the client for pushes until releasePushClient.
MailClient* MailConvo::requestClient() const
{
    if (!session())
        return nullptr;
    return session()->createClient<MailClient>(OrvoSession::Main);
}

AsyncResult* MailConvo::load(int offset)
{
    // No partner means nothing to show: the list is emptied and the load counts as a success
    // without asking the server.
    if (m_partnerGuid.isEmpty()) {
        clear();
        return finishedResult(this, true);
    }
    MailClient* client = requestClient();
    if (!client)
        return finishedResult(this, false);
    // Loading at offset 2 * PageSize gives a window of 3 * PageSize, from which reloadWindow gets
    // the same offset back. Set as the request goes out, so a reload started before the answer
    // already uses the new reach.
    m_window = offset + PageSize;
    auto* result = new AsyncResult(this);
    // The result ends with the client, answered or not; only an answer marks it successful.
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    connect(client, &MailClient::sigListConvoItems, result, [this, result](const QJsonArray& objects) {
        applyWindow(objects);
        result->setSuccess();
    });
    MailClient::ListConvoItemsOptions options;
    options.offset = offset;
    client->listConvoItems(m_partnerGuid, options);
    client->setDone();
    return result;
}

void MailConvo::applyWindow(const QJsonArray& objects)
{
    ScopedProfiler profiler("sigListConvoItems");
    // The answer runs oldest first; the newest goes to row 0, where the page shows it at the
    // bottom.
    QStringList order;
    QHash<QString, QJsonObject> byGuid;
    QSet<QString> guids;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const QString key = object.value(QStringLiteral("msgGuid")).toString();
        // Without a guid there is no key to merge by, so the entry is dropped.
        if (key.isEmpty())
            continue;
        order.prepend(key);
        // A repeated guid overwrites the earlier object, in line with removeDuplicates below,
        // which keeps the first place. The answer a, b, a is turned round to a, b, a and cut to a,
        // b, with the data of the last a.
        byGuid.insert(key, object);
        guids.insert(key);
    }
    // Replaced as a whole, so a message that left the window no longer causes a reload when it is
    // modified.
    m_itemGuids = guids;
    // Keys repeated in one answer keep the place of their newest occurrence.
    order.removeDuplicates();
    m_itemModel->syncByKey(
        order, byGuid, [](MailConvoItem* item, const QJsonObject& object) { item->fromJson(object); },
        [this](const QString& key) { return makeConvoItem(key); });
}

// The model is not touched here: the new message appears with the next load, which a live
// conversation starts on the server's push.
AsyncResult* MailConvo::write(const QString& text, const QStringList& mentionedReceiverGuids)
{
    MailClient* client = requestClient();
    if (!client)
        return finishedResult(this, false);
    auto* result = new AsyncResult(this);
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    // An answer without the new message's guid created nothing: the page must keep the text.
    connect(client, &MailClient::sigMailCreated, result, [result](bool created, const QString&) {
        if (created)
            result->setSuccess();
    });
    // A task or project is both what the mail relates to and its first recipient. For task T with
    // user U mentioned, related is T and the recipients are T and U; for other partner types
    // related stays empty.
    const bool objectPartner =
        m_partnerType == EntitySemantics::EntityTask || m_partnerType == EntitySemantics::EntityProject;
    const QString related = objectPartner ? m_partnerGuid : QString();
    QStringList recipients{m_partnerGuid};
    recipients.append(mentionedReceiverGuids);
    client->createMail(text, QString(), related, recipients);
    client->setDone();
    return result;
}

void MailConvo::markAsRead()
{
    if (!session())
        return;
    const QString me = session()->loggedInUserGuid();
    // In a conversation with oneself the messages carry the user's own guid as sender, so skipping
    // one's own messages there would leave them unread.
    const bool withOneself = m_partnerGuid == me;
    QStringList guids;
    for (MailConvoItem* item : m_itemModel->items()) {
        if (item->read() || (item->senderGuid() == me && !withOneself))
            continue;
        // Set at once and not on the server's answer, so a second call meanwhile skips these
        // messages.
        item->setRead(true);
        guids.append(item->guid());
    }
    if (guids.isEmpty())
        return;
    MailClient* client = requestClient();
    if (!client)
        return;
    // One client carries the whole batch, so setDone has to wait until the last guid is sent.
    for (const QString& guid : qAsConst(guids))
        client->setMailProperties(guid, {EventData(QStringLiteral("mailRead"), QVariant(true))});
    client->setDone();
}

// The push and reconnect handlers call this and not load, which leaves it to the coalescer when
// reloadWindow runs.
void MailConvo::refresh()
{
    m_reloads->request();
}

AsyncResult* MailConvo::reloadWindow()
{
    // The same number of messages, so a new message enters at row 0 while the oldest may drop
    // out.
    return load(m_window - PageSize);
}

// The window falls back to one page, so the next reload starts at offset 0 and not at the depth
// reached before.
void MailConvo::clear()
{
    m_itemModel->clear();
    m_itemGuids.clear();
    m_window = PageSize;
}

MailConvoItem* MailConvo::makeConvoItem(const QString& guid)
{
    auto* item = new MailConvoItem(this);
    item->setGuid(guid);
    return item;
}

void MailConvo::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

void MailConvo::updateSubscriptions()
{
    if (!session())
        return;
    // Released in either case: with live off this ends the subscription, with live on it keeps an
    // older client from delivering each push a second time.
    releasePushClient();
    if (!m_live)
        return;
    m_pushClient = requestClient();
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(
        PushEvent::makeId(QStringLiteral("MailServer"), QStringLiteral("MailCreate"), QStringLiteral("MailCreated")));
    m_pushClient->listenToPushEvent(PushEvent::makeId(QStringLiteral("MailServer"), QStringLiteral("MailSetProperties"),
                                                      QStringLiteral("MailModified")));
    connect(m_pushClient, &MailClient::sigPushMailCreated, this, &MailConvo::onPushMailCreated);
    connect(m_pushClient, &MailClient::sigPushMailModified, this, &MailConvo::onPushMailModified);
}

void MailConvo::onPushMailCreated(const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid,
                                  const QString& sender, const QStringList& recipients)
{
    Q_UNUSED(guid)
    Q_UNUSED(srcMailGuid)
    Q_UNUSED(relatedObjGuid)
    const QString me = session() ? session()->loggedInUserGuid() : QString();
    // Wider than the conversation itself: a mail from the user to a third person passes too and
    // costs a reload, but a message between user and partner is not missed.
    if (sender == m_partnerGuid || sender == me || recipients.contains(m_partnerGuid) || recipients.contains(me))
        refresh();
}

// A mail outside the loaded window is not shown, so its change needs no reload.
void MailConvo::onPushMailModified(const QString& guid, const QString& requestUserGuid)
{
    Q_UNUSED(requestUserGuid)
    if (m_itemGuids.contains(guid))
        refresh();
}

void MailConvo::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, [this] {
        // The messages of an earlier login must not remain in the list, so it is emptied before
        // the subscriptions are renewed.
        clear();
        updateSubscriptions();
    });
    // The subscriptions stay across a reconnect, but what was pushed meanwhile is lost.
    connect(session(), &OrvoSession::sigReconnected, this, [this] {
        // A conversation that is not live has no subscription and so missed no push; one without a
        // partner has nothing to load.
        if (m_live && !m_partnerGuid.isEmpty())
            refresh();
    });
    // This login was announced before the connection above existed, so the same steps run here.
    if (session()->isLoggedIn()) {
        clear();
        updateSubscriptions();
    }
}
