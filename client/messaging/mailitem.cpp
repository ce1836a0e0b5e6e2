/*
 * Holds one message for the cards and fills it from the server. load() starts a properties request
 * and a clean reply load, then announces loaded() when the item's busy object falls idle. The
 * properties answer goes through applyAnswer, which drops it if the guid has changed, to
 * refreshPropertiesFromObject; list pages call that method directly. Replies need initReplyBackend
 * first, and a finished clean load of them updates the list of distinct senders. The setters
 * compare before they store, so an unchanged value raises no signal.
 */
#include "mailitem.h"

#include "foundation/busyobject.h"
#include "foundation/datetimeutils.h"
#include "framework/entitysemantics.h"
#include "framework/nativeutils.h"
#include "messaging/mailclient.h"
#include "messaging/maillistbackend.h"
#include "session/userlistdataitem.h"

#include <QDate>
#include <QHash>
#include <QLocale>

#include <algorithm>

using AppServer::MailClient;

MailItem::MailItem(QObject* parent)
    : SessionObject(parent)
    , m_senderUser(new UserListDataItem(this))
{
    busyObject()->connectBusyObject(m_senderUser->busyObject());
}

// Built once and shared by list requests and single-item requests. A name added here shows up in
// the item only when refreshPropertiesFromObject reads it too.
const QStringList& MailItem::properties()
{
    static const QStringList names{QStringLiteral("annotation"),          QStringLiteral("creator"),
                                   QStringLiteral("creatorType"),         QStringLiteral("creationDate"),
                                   QStringLiteral("favorited"),           QStringLiteral("mailRead"),
                                   QStringLiteral("mailRelatedTasks"),    QStringLiteral("mailRelatedProjects"),
                                   QStringLiteral("mailRelatedInvoices"), QStringLiteral("mailRelatedOffers")};
    return names;
}

void MailItem::setMailGuid(const QString& guid)
{
    if (guid == m_mailGuid)
        return;
    m_mailGuid = guid;
    // The flag and the reply list's source are changed before any signal goes out, so a
    // mailGuidChanged handler that calls loadRepliesOnce() gets a load for the new message.
    m_repliesAsked = false;
    if (m_replies) {
        m_replies->clear();
        m_replies->setSrcMailGuid(guid);
    }
    m_relatedTasks = QJsonArray();
    m_relatedProjects = QJsonArray();
    Q_EMIT relatedTasksChanged();
    Q_EMIT relatedProjectsChanged();
    Q_EMIT mailGuidChanged();
}

QString MailItem::timestamp() const
{
    return NativeUtils::instance()->prettyPrintTimestamp(m_creationTime);
}

QString MailItem::shortTimestamp() const
{
    return NativeUtils::instance()->prettyPrintMailTimestamp(m_creationTime);
}

QString MailItem::daysSince() const
{
    return NativeUtils::instance()->prettyPrintDaysSince(m_creationTime);
}

QString MailItem::isoDateTime() const
{
    return m_creationTime.toUTC().toString(Qt::ISODate);
}

QString MailItem::dateSection() const
{
    // A missing creation time gives an empty section instead of a made-up date.
    if (m_creationTime.isNull() || !m_creationTime.isValid())
        return QString();
    const QDate today = QDate::currentDate();
    // Both dates are local calendar days, so the section changes at local midnight and not after
    // 24 hours.
    const QDate created = m_creationTime.toLocalTime().date();
    const qint64 days = created.daysTo(today);
    if (days == 0)
        return tr("Heute");
    if (days == 1)
        return tr("Gestern");
    // Checked after today and yesterday: on 1 March, a message of the last day of February is
    // still "Gestern". On 15 March, one of 2 March falls here, one of 20 February gets its month
    // name, and one from an earlier year gets month and year. A later day of the current month
    // also lands here, since its day count is negative.
    if (created.year() == today.year() && created.month() == today.month())
        return tr("Aktueller Monat");
    const QString format = created.year() == today.year() ? QStringLiteral("MMMM") : QStringLiteral("MMMM yyyy");
    return QLocale::system().toString(created, format);
}

QString MailItem::fullText() const
{
    // One multi-argument fill: a "%1" in a name or the text stays as typed.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(m_senderUser->userFirstname(), m_senderUser->userLastname(), m_senderUser->userName(), m_text);
}

void MailItem::setFavorited(bool favorited)
{
    if (favorited == m_favorited)
        return;
    m_favorited = favorited;
    Q_EMIT favoritedChanged();
}

void MailItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    Q_EMIT selectedChanged();
    // Only selecting asks for the replies, and it does so each time; deselecting leaves the loaded
    // ones alone.
    if (selected)
        scheduleReplyLoad();
}

void MailItem::setState(MailSemantics::DelegateState state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void MailItem::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void MailItem::setTimestamp(const QString& text)
{
    // Marking the value as UTC keeps its clock reading and only fixes how it is interpreted.
    QDateTime time = utcDateTimeFromString(text);
    if (time.isValid())
        time.setTimeSpec(Qt::UTC);
    // Nullness is compared as well, so a null time and a set one never count as equal and the
    // change between them is announced.
    if (time == m_creationTime && time.isNull() == m_creationTime.isNull())
        return;
    m_creationTime = time;
    Q_EMIT shortTimestampChanged();
    Q_EMIT timestampChanged();
    Q_EMIT daysSinceChanged();
}

void MailItem::setTaskGuid(const QString& guid)
{
    if (guid == m_taskGuid)
        return;
    m_taskGuid = guid;
    Q_EMIT taskGuidChanged();
}

void MailItem::setProjectGuid(const QString& guid)
{
    if (guid == m_projectGuid)
        return;
    m_projectGuid = guid;
    Q_EMIT projectGuidChanged();
}

void MailItem::setRelatedTasks(const QJsonArray& guids)
{
    if (guids == m_relatedTasks)
        return;
    m_relatedTasks = guids;
    Q_EMIT relatedTasksChanged();
}

void MailItem::setRelatedProjects(const QJsonArray& guids)
{
    if (guids == m_relatedProjects)
        return;
    m_relatedProjects = guids;
    Q_EMIT relatedProjectsChanged();
}

void MailItem::setRelatedInvoices(const QJsonArray& guids)
{
    if (guids == m_relatedInvoices)
        return;
    m_relatedInvoices = guids;
    Q_EMIT relatedInvoicesChanged();
}

void MailItem::setRelatedOffers(const QJsonArray& guids)
{
    if (guids == m_relatedOffers)
        return;
    m_relatedOffers = guids;
    Q_EMIT relatedOffersChanged();
}

// Without a session or a guid nothing is requested and loaded() is not emitted either.
void MailItem::load()
{
    if (!session() || m_mailGuid.isEmpty())
        return;
    loadProperties();
    loadReferencedContent();
    // Queued after both loads have been started, so that their work is already counted when the
    // busy object decides whether it is idle.
    busyObject()->runWhenIdle([this] { Q_EMIT loaded(); });
}

void MailItem::loadProperties()
{
    if (!session())
        return;
    auto* client = session()->createClient<MailClient>(OrvoSession::Main);
    if (!client)
        return;
    // The item may be switched to another message before the answer: that answer is stale.
    const QString asked = m_mailGuid;
    connect(client, &MailClient::sigGetMailProperties, this,
            [this, asked](const QJsonArray& objects) { applyAnswer(asked, objects); });
    // Keeps the item busy for as long as the client exists, which is what makes loaded() wait for
    // this request.
    busyObject()->busyDuringObjectLifetime(client);
    client->getMailProperties({m_mailGuid}, properties());
    client->setDone();
}

// Compares the guid the request was made for with the current one: if A was asked for and the item
// now shows B, A's answer is ignored. An empty answer leaves the present values as they are.
void MailItem::applyAnswer(const QString& askedGuid, const QJsonArray& objects)
{
    if (askedGuid != m_mailGuid || objects.isEmpty())
        return;
    refreshPropertiesFromObject(objects.first().toObject());
}

// Takes the object as complete: a missing key reads as an empty string, false or an empty array
// and so resets that property. The object's guid is not checked here, so the caller must pass the
// object that belongs to this item.
void MailItem::refreshPropertiesFromObject(const QJsonObject& object)
{
    setText(object.value(QStringLiteral("annotation")).toString());
    setTimestamp(object.value(QStringLiteral("creationDate")).toString());
    setFavorited(object.value(QStringLiteral("favorited")).toBool());
    setCreator(object.value(QStringLiteral("creator")).toString(), object.value(QStringLiteral("creatorType")).toString());
    setRelatedTasks(object.value(QStringLiteral("mailRelatedTasks")).toArray());
    setRelatedProjects(object.value(QStringLiteral("mailRelatedProjects")).toArray());
    setRelatedInvoices(object.value(QStringLiteral("mailRelatedInvoices")).toArray());
    setRelatedOffers(object.value(QStringLiteral("mailRelatedOffers")).toArray());
}

// Sends the creator's guid to one of three targets and empties the other two, so a message that
// changes from a user to a task keeps no old sender. EntityAny counts as a user; a type not
// handled here leaves all three empty.
void MailItem::setCreator(const QString& creator, const QString& creatorType)
{
    const EntitySemantics::EntityType type = EntitySemantics::entityTypeFromString(creatorType);
    QString user;
    QString task;
    QString project;
    if (type == EntitySemantics::EntityAny || type == EntitySemantics::EntityUser)
        user = creator;
    else if (type == EntitySemantics::EntityTask)
        task = creator;
    else if (type == EntitySemantics::EntityProject)
        project = creator;
    m_senderUser->setUserGuid(user);
    setTaskGuid(task);
    setProjectGuid(project);
}

// Needs the item's session to be set already, because the reply list copies it here and
// scheduleReplyLoad refuses to load without it. Later guid changes reach the list through
// setMailGuid.
void MailItem::initReplyBackend()
{
    if (m_replies)
        return;
    m_replies = new MailListBackend(this);
    // Must come before setSession and setType, since both can lead to subscribePushEvents, which
    // checks this switch.
    m_replies->setPushSubscriptionsEnabled(false);
    m_replies->setSession(session());
    m_replies->setType(MailSemantics::Replies);
    m_replies->setSrcMailGuid(m_mailGuid);
    connect(m_replies, &MailListBackend::refreshDone, this, &MailItem::onRepliesRefreshed);
    m_distinctReplyUsers = new GenericModel<UserListDataItem>(this);
    busyObject()->connectBusyObject(m_replies->busyObject());
    // Announced last because replies and distinctReplyUsers share this signal, and both objects
    // must exist when it is handled.
    Q_EMIT repliesChanged();
}

void MailItem::refreshTimestamp()
{
    Q_EMIT timestampChanged();
}

void MailItem::loadRepliesOnce()
{
    if (!m_repliesAsked)
        scheduleReplyLoad();
}

void MailItem::loadReferencedContent()
{
    scheduleReplyLoad();
}

// Does nothing until the reply list, its session and a guid are all there. The flag is set only
// when a load is really requested, so loadRepliesOnce() can try again after an early call.
void MailItem::scheduleReplyLoad()
{
    if (m_replies && m_replies->session() && !m_mailGuid.isEmpty()) {
        m_repliesAsked = true;
        m_replies->loadMailList(true);
    }
}

// Brings the distinct senders in line with the loaded replies while keeping the objects of senders
// who stay. Replies by B, A, B give the senders B, A; with rows A, C the steps below keep A,
// remove C, append B and sort to B, A.
void MailItem::onRepliesRefreshed()
{
    if (!m_replies || !m_distinctReplyUsers)
        return;
    QStringList senders;
    QHash<QString, UserListDataItem*> firstRecord;
    for (MailItem* reply : m_replies->items()->items()) {
        const QString guid = reply->senderUser()->userGuid();
        // Replies written by a task or project have no user guid and add no sender.
        if (guid.isEmpty() || firstRecord.contains(guid))
            continue;
        senders.append(guid);
        firstRecord.insert(guid, reply->senderUser());
    }

    Q_EMIT m_distinctReplyUsers->beforeSync();
    QSet<QString> unmatched(senders.cbegin(), senders.cend());
    // The loop walks a copy, because removeAt changes the model's own list.
    const QVector<UserListDataItem*> snapshot = m_distinctReplyUsers->items();
    int row = 0;
    for (UserListDataItem* user : snapshot) {
        // The row advances only past a kept user. After a removal the next user has moved into the
        // same row.
        if (unmatched.remove(user->userGuid()))
            ++row;
        else
            m_distinctReplyUsers->removeAt(row);
    }
    for (const QString& guid : qAsConst(senders)) {
        // What is still unmatched has no row yet; senders already kept are skipped.
        if (!unmatched.remove(guid))
            continue;
        auto* user = new UserListDataItem(this);
        user->setSession(firstRecord.value(guid)->session());
        user->setUserGuid(guid);
        m_distinctReplyUsers->append(user);
    }
    QVector<UserListDataItem*>& rows = m_distinctReplyUsers->bulkItems();
    std::stable_sort(rows.begin(), rows.end(), [&senders](UserListDataItem* l, UserListDataItem* r) {
        return senders.indexOf(l->userGuid()) < senders.indexOf(r->userGuid());
    });
    // The sort rearranged the rows directly in the model's storage, so the views have to be told.
    m_distinctReplyUsers->notifyAllRowsChanged();
    Q_EMIT m_distinctReplyUsers->afterSync();
}
