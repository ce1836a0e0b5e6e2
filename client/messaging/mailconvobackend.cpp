/*
 * Keeps the user's conversation list in two models, active and archived, in step with the server.
 * Login, reconnect, mail and user pushes and loaded settings lead to refresh(), where
 * ReloadCoalescer runs load(); the answer goes to applyConvos(), which splits and sorts the
 * partners and hands both lists to syncModel(). The archive state lives in the settings document:
 * archiving only saves an entry there, and the row changes model when a later list is applied.
 * m_partners and m_unread come from the last answer and decide which mail pushes cause a reload.
 */
#include "mailconvobackend.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "foundation/scopedprofiler.h"
#include "framework/reloadcoalescer.h"
#include "messaging/mailclient.h"
#include "messaging/mailconvo.h"
#include "protocol/pushevent.h"
#include "session/abstractsettings.h"
#include "users/userclient.h"

#include <QJsonObject>

#include <algorithm>

using AppServer::MailClient;
using AppServer::PushEvent;
using AppServer::UserClient;

namespace {

const QString ArchivedKey = QStringLiteral("archived");

// Going through QVariant accepts the id as a number or as a decimal string. A missing id gives 0
// and so sorts behind all positive ids.
qint64 msgIdOf(const QJsonObject& object)
{
    return object.value(QStringLiteral("msgId")).toVariant().toLongLong();
}

} // namespace

MailConvoBackend::MailConvoBackend(QObject* parent)
    : SessionObject(parent)
    , m_convoModel(new GenericModel<MailConvo>(this))
    , m_archivedModel(new GenericModel<MailConvo>(this))
    , m_settings(new AbstractSettings(this))
{
    busyObject()->setObjectName(QStringLiteral("MailConvoBackend"));
    // Created before the loaded signal is connected below, because refresh() uses m_reloads
    // without a null check.
    m_reloads = new ReloadCoalescer([this] { return load(); }, busyObject(), this);
    m_settings->setFilename(QStringLiteral("MailConvoBackend"));
    m_settings->setDefaultProperties(QJsonObject{{ArchivedKey, QJsonObject()}});
    // Loaded, or reloaded after a save of any session of the user: the archive moved.
    connect(m_settings, &AbstractSettings::loaded, this, &MailConvoBackend::refresh);
}

MailConvoBackend::~MailConvoBackend()
{
    releasePushClients();
}

void MailConvoBackend::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &MailConvoBackend::subscribe);
    // The user's conversations go with the logout; the list read during the login (the window
    // is made before the login is announced) stays when it is announced.
    connect(session(), &OrvoSession::sigLoggedOut, this, &MailConvoBackend::forget);
    // The subscriptions stay across a reconnect, but what was pushed meanwhile is lost.
    connect(session(), &OrvoSession::sigReconnected, this, &MailConvoBackend::refresh);
    // The session may have been logged in before it was set here; that login's signal has then
    // passed, so the subscription is made now.
    if (session()->isLoggedIn())
        subscribe();
}

void MailConvoBackend::forget()
{
    m_convoModel->clear();
    // With both sets empty, no mail push causes a reload until a new list has been applied.
    m_partners.clear();
    m_unread.clear();
}

void MailConvoBackend::subscribe()
{
    // A repeated login comes through here again; with the earlier clients still subscribed, each
    // push would be handled twice.
    releasePushClients();
    m_mailPushClient = session()->createClient<MailClient>(OrvoSession::Main);
    m_userPushClient = session()->createClient<UserClient>(OrvoSession::Main);
    // Both clients or neither: if only one could be created, it is released again and no reload is
    // requested.
    if (!m_mailPushClient || !m_userPushClient) {
        releasePushClients();
        return;
    }
    m_mailPushClient->listenToPushEvent(
        PushEvent::makeId(QStringLiteral("MailServer"), QStringLiteral("MailCreate"), QStringLiteral("MailCreated")));
    m_mailPushClient->listenToPushEvent(PushEvent::makeId(
        QStringLiteral("MailServer"), QStringLiteral("MailSetProperties"), QStringLiteral("MailModified")));
    connect(m_mailPushClient, &MailClient::sigPushMailCreated, this, &MailConvoBackend::onPushMailCreated);
    connect(m_mailPushClient, &MailClient::sigPushMailModified, this, &MailConvoBackend::onPushMailModified);
    m_userPushClient->listenToPushEvent(
        PushEvent::makeId(QStringLiteral("UserServer"), QStringLiteral("UserCreate"), QStringLiteral("UserCreated")));
    connect(m_userPushClient, &UserClient::sigPushUserCreated, this, &MailConvoBackend::refresh);
    // What came before the subscription is read with the list.
    refresh();
}

void MailConvoBackend::releasePushClients()
{
    // The QPointers are null before the first subscribe() and after a client was deleted
    // elsewhere, so this can be called at any time and repeatedly.
    if (m_mailPushClient)
        m_mailPushClient->setDone();
    if (m_userPushClient)
        m_userPushClient->setDone();
    m_mailPushClient = nullptr;
    m_userPushClient = nullptr;
}

AsyncResult* MailConvoBackend::load()
{
    auto* result = new AsyncResult(this);
    MailClient* client = session() ? session()->createClient<MailClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(client);
    // Covers a refusal or time-out: no list arrives, and the result finishes without success once
    // the client is destroyed.
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    // With result as the context, an answer that arrives after result was deleted is not applied.
    connect(client, &MailClient::sigListConvo, result, [this, result](const QJsonArray& objects) {
        applyConvos(objects);
        result->setSuccess();
    });
    client->listConvo();
    client->setDone();
    return result;
}

void MailConvoBackend::applyConvos(const QJsonArray& objects)
{
    ScopedProfiler profiler("sigListConvo");
    QSet<QString> archived;
    const QJsonObject entries = m_settings->value(ArchivedKey).toObject();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        if (it.value().toBool())
            archived.insert(it.key());
    }

    QSet<QString> partners;
    QSet<QString> unread;
    QStringList active;
    QStringList archive;
    QHash<QString, QJsonObject> byPartner;
    for (const QJsonValue& value : objects) {
        const QJsonObject object = value.toObject();
        const QString partner = object.value(QStringLiteral("partnerGuid")).toString();
        if (partner.isEmpty())
            continue;
        partners.insert(partner);
        byPartner.insert(partner, object);
        if (object.value(QStringLiteral("read")).toBool()) {
            (archived.contains(partner) ? archive : active).append(partner);
            continue;
        }
        // The guid of the newest message, which onPushMailModified() compares with the guid of a
        // changed message.
        unread.insert(object.value(QStringLiteral("msgGuid")).toString());
        // An unread conversation is never hidden in the archive.
        if (archived.contains(partner))
            unarchive(partner);
        active.append(partner);
    }
    // Ids 12, 40 and 7 end up as 40, 12, 7; equal ids keep the server's order. A partner listed
    // twice is looked up in the same object both times, and removeDuplicates() leaves one entry.
    const auto newestFirst = [&byPartner](const QString& l, const QString& r) {
        return msgIdOf(byPartner.value(l)) > msgIdOf(byPartner.value(r));
    };
    std::stable_sort(active.begin(), active.end(), newestFirst);
    std::stable_sort(archive.begin(), archive.end(), newestFirst);
    active.removeDuplicates();
    archive.removeDuplicates();

    m_partners = partners;
    m_unread = unread;
    syncModel(m_convoModel, active, byPartner);
    syncModel(m_archivedModel, archive, byPartner);
    // Sent after both models are synced, so a handler sees the new rows along with the new count.
    // It is sent for each applied list, even if the count stayed the same.
    Q_EMIT unreadCountChanged();
}

// Reuses the MailConvo of a partner that is still listed, so what refers to that object stays
// valid across reloads. Existing rows are updated or removed first, then missing partners are
// appended, and the order is made last.
void MailConvoBackend::syncModel(GenericModel<MailConvo>* model, const QStringList& partners,
                                 const QHash<QString, QJsonObject>& objects)
{
    Q_EMIT model->beforeSync();
    QHash<QString, int> position;
    for (const QString& partner : partners)
        position.insert(partner, position.size());
    QSet<QString> pending(partners.cbegin(), partners.cend());
    const QVector<MailConvo*> snapshot = model->items();
    int row = 0;
    for (MailConvo* convo : snapshot) {
        // row is the index in the shrinking model, while the loop runs over a copy. With rows A,
        // B, C and B no longer listed, A moves row to 1, B is removed at 1, and C is then found at
        // 1. A second row of the same partner is removed too, as its guid has already left
        // pending.
        if (pending.remove(convo->partnerGuid())) {
            convo->fromJson(objects.value(convo->partnerGuid()));
            ++row;
        } else {
            model->removeAt(row);
        }
    }
    for (const QString& partner : partners) {
        // Only partners that had no row are still pending here.
        if (!pending.remove(partner))
            continue;
        MailConvo* convo = makeConvo(partner);
        convo->fromJson(objects.value(partner));
        model->append(convo);
    }
    // Sorted in place, without a signal for each move, so notifyAllRowsChanged() must follow. For
    // partners C, A the positions are C 0 and A 1; a kept row A and an appended row C become C, A.
    QVector<MailConvo*>& rows = model->bulkItems();
    std::stable_sort(rows.begin(), rows.end(), [&position](MailConvo* l, MailConvo* r) {
        return position.value(l->partnerGuid()) < position.value(r->partnerGuid());
    });
    model->notifyAllRowsChanged();
    Q_EMIT model->afterSync();
}

MailConvo* MailConvoBackend::makeConvo(const QString& partnerGuid)
{
    // Not live by default, so a list row follows no pushes itself; its summary is refilled by
    // syncModel().
    auto* convo = new MailConvo(this);
    convo->setSession(session());
    convo->setPartnerGuid(partnerGuid);
    return convo;
}

bool MailConvoBackend::isArchived(const QString& partnerGuid) const
{
    // Looks at the rows shown, not at the settings document, so the result changes only once a
    // reload has moved the conversation.
    const auto& rows = m_archivedModel->items();
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&partnerGuid](MailConvo* convo) { return convo->partnerGuid() == partnerGuid; });
}

void MailConvoBackend::archive(const QString& partnerGuid)
{
    const auto& rows = m_convoModel->items();
    if (std::none_of(rows.cbegin(), rows.cend(),
                     [&partnerGuid](MailConvo* convo) { return convo->partnerGuid() == partnerGuid; }))
        return;
    setArchivedEntry(partnerGuid, true);
}

void MailConvoBackend::unarchive(const QString& partnerGuid)
{
    if (!isArchived(partnerGuid))
        return;
    setArchivedEntry(partnerGuid, false);
}

void MailConvoBackend::setArchivedEntry(const QString& partnerGuid, bool archived)
{
    // False is written rather than the key removed: the document keeps every partner once
    // archived.
    QJsonObject entries = m_settings->value(ArchivedKey).toObject();
    // entries is a copy, so the change takes effect only through setValue(). An existing entry of
    // the partner is overwritten.
    entries.insert(partnerGuid, archived);
    m_settings->setValue(ArchivedKey, entries);
    m_settings->save();
}

void MailConvoBackend::archiveAll()
{
    // Copied so that the loop does not depend on the model staying unchanged while entries are
    // saved. Each row is saved on its own: three rows give three saves.
    const QVector<MailConvo*> rows = m_convoModel->items();
    for (MailConvo* convo : rows)
        archive(convo->partnerGuid());
}

void MailConvoBackend::unarchiveAll()
{
    const QVector<MailConvo*> rows = m_archivedModel->items();
    for (MailConvo* convo : rows)
        unarchive(convo->partnerGuid());
}

// The sender matches for incoming mail, a recipient for mail the user sent, perhaps from another
// session. m_partners includes the archived partners, so their mail causes a reload too.
void MailConvoBackend::onPushMailCreated(const QString& guid, const QString& srcMailGuid,
                                         const QString& relatedObjGuid, const QString& sender,
                                         const QStringList& recipients)
{
    Q_UNUSED(guid)
    Q_UNUSED(srcMailGuid)
    Q_UNUSED(relatedObjGuid)
    const bool known = std::any_of(recipients.cbegin(), recipients.cend(),
                                   [this](const QString& recipient) { return m_partners.contains(recipient); });
    if (known || m_partners.contains(sender))
        refresh();
}

// Only the newest message of an unread conversation matters here, for instance when it is marked
// read; changes to older messages leave the list as it is.
void MailConvoBackend::onPushMailModified(const QString& guid, const QString& requestUserGuid)
{
    Q_UNUSED(requestUserGuid)
    if (m_unread.contains(guid))
        refresh();
}

// Triggers come here rather than to load(), which would send a request for each of them.
void MailConvoBackend::refresh()
{
    m_reloads->request();
}
