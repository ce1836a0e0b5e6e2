#include "opentask.h"

#include "users/accessrightsclient.h"
#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "calendar/datetimeevent.h"
#include "foundation/localclock.h"
#include "files/filelistbackend.h"
#include "framework/accessrightssemantics.h"
#include "session/dirtyobject.h"
#include "framework/entitysemantics.h"
#include "framework/requestoutcome.h"
#include "framework/tasksemantics.h"
#include "links/linksbackend.h"
#include "links/linksemantics.h"
#include "links/linksitem.h"
#include "messaging/mailclient.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "messaging/mailsyntaxhighlighter.h"
#include "messaging/mailtextbackend.h"
#include "projects/wbslinetree.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "session/orvosession.h"
#include "tasks/actionlistbackend.h"
#include "tasks/taskclient.h"
#include "tasks/taskoverviewbackend.h"
#include "timetracking/recentactivitybackend.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelinerow.h"
#include "session/userlistdataitem.h"

#include <QDebug>
#include <QTimer>

#include <memory>

namespace {

LinksBackend* makeLinks(QObject* parent, LinkSemantics::LinkType type, EntitySemantics::EntityType entity)
{
    auto* links = new LinksBackend(parent);
    links->setLinkType(type);
    links->setFilterEntityType(entity);
    return links;
}

MailListBackend* makeRelatedMails(QObject* parent)
{
    auto* mails = new MailListBackend(parent);
    mails->setType(MailSemantics::Related);
    return mails;
}

// What a task made from a message takes of it, read when asked: the message's item may go with
// its list before the editor is idle.
struct MailDraft
{
    QString mailGuid;
    QStringList tags;
    QStringList subscribers;
};

MailDraft draftOf(MailItem* mail)
{
    MailDraft draft;
    draft.mailGuid = mail->mailGuid();
    // The highlighter's own rule decides what a tag is, as it does where the message is shown.
    const QString text = mail->text();
    MailTextBackend reader;
    MailSyntaxHighlighter::BlockList blocks;
    MailSyntaxHighlighter::processText(text, [&reader, &blocks, &text](int index, int length) {
        reader.addBlockHighlights(&blocks, index, length, &text);
    });
    for (const MailSyntaxHighlighter::Block& block : qAsConst(blocks.blocks)) {
        if (block.kind == MailSyntaxHighlighter::Block::Tag)
            draft.tags.append(block.name);
    }
    // A message that a task or project wrote has no user as sender.
    const QString sender = mail->senderUser()->userGuid();
    if (!sender.isEmpty())
        draft.subscribers.append(sender);
    const GenericModelBase* replyUsers = mail->distinctReplyUsers();
    for (int row = 0; replyUsers && row < replyUsers->rowCount(); ++row) {
        if (const auto* user = qobject_cast<UserListDataItem*>(replyUsers->at(row)))
            draft.subscribers.append(user->userGuid());
    }
    return draft;
}

} // namespace

void OpenTask::installFactory()
{
    TaskSemantics::setOpenTaskFactory([](QObject* parent) -> OpenTask* { return new OpenTask(parent); });
}

OpenTask::OpenTask(QObject* parent)
    : SessionObject(parent)
    , m_overview(new TaskOverviewBackend(this))
    , m_blockingTasks(makeLinks(this, LinkSemantics::TypeBlocking, EntitySemantics::EntityTask))
    , m_blockedTasks(makeLinks(this, LinkSemantics::TypeBlocked, EntitySemantics::EntityTask))
    , m_childTasks(makeLinks(this, LinkSemantics::TypeChild, EntitySemantics::EntityTask))
    , m_parentTasks(makeLinks(this, LinkSemantics::TypeParent, EntitySemantics::EntityTask))
    , m_subscribedUsers(makeLinks(this, LinkSemantics::TypeSubscription, EntitySemantics::EntityUser))
    , m_mailLinks(makeLinks(this, LinkSemantics::TypeRelated, EntitySemantics::EntityMail))
    , m_relatedMails(makeRelatedMails(this))
    , m_files(new FileListBackend(this))
    , m_actions(new ActionListBackend(this))
    , m_timeEfforts(new TimeEffortBackend(this))
    , m_wbsLineTree(new WbsLineTree(this))
    , m_dirtyObject(new DirtyObject(this))
{
    busyObject()->setObjectName(QStringLiteral("OpenTask"));
    busyObject()->connectBusyObjects({m_overview->busyObject(), m_files->busyObject(), m_actions->busyObject(),
                                      m_timeEfforts->busyObject(), m_wbsLineTree->busyObject(),
                                      m_relatedMails->busyObject()});
    m_dirtyObject->connectDirtyObjects({m_overview->dirtyObject(), m_files->dirtyObject(), m_actions->dirtyObject(),
                                        m_wbsLineTree->dirtyObject()});
    for (LinksBackend* links : allLinks()) {
        busyObject()->connectBusyObject(links->busyObject());
        m_dirtyObject->connectDirtyObject(links->dirtyObject());
    }
    connect(m_overview, &TaskOverviewBackend::nameChanged, this, &OpenTask::titleChanged);
    connect(m_wbsLineTree, &WbsLineTree::wbsChangedRemotely, this, &OpenTask::onWbsChangedRemotely);
    connect(m_wbsLineTree, &WbsLineTree::fileInWbsChangedRemotely, this, &OpenTask::onFileInWbsChangedRemotely);
    connect(m_timeEfforts, &TimeEffortBackend::loaded, this, &OpenTask::repopulate);
    connect(m_overview->estimatedStartDate(), &DateTimeEvent::dateTimeChanged, this, &OpenTask::onPlanChanged);
    connect(m_overview->dueDate(), &DateTimeEvent::dateTimeChanged, this, &OpenTask::onPlanChanged);
    connect(m_overview, &TaskOverviewBackend::estimatedDurationChanged, this, &OpenTask::onPlanChanged);
    clear();
}

OpenTask::~OpenTask()
{
    releasePushClient();
}

QList<LinksBackend*> OpenTask::taskLinks() const
{
    return {m_blockingTasks, m_blockedTasks, m_childTasks, m_parentTasks};
}

QList<LinksBackend*> OpenTask::savedLinks() const
{
    return taskLinks() << m_mailLinks;
}

QList<LinksBackend*> OpenTask::allLinks() const
{
    return savedLinks() << m_subscribedUsers;
}

QString OpenTask::title() const
{
    return m_overview->name().isEmpty() ? tr("Neue Aufgabe") : m_overview->name();
}

void OpenTask::setTaskGuid(const QString& guid)
{
    // A null and an empty guid both mean a new task.
    if (guid.isEmpty() && m_taskGuid.isEmpty()) {
        if (guid.isNull())
            m_dirtyObject->setUntouched(true);
        return;
    }
    if (guid == m_taskGuid)
        return;
    m_taskGuid = guid;
    m_dirtyObject->setUntouched(guid.isNull());
    m_overview->setLoadedGuid(guid);
    m_files->setLoadedGuid(guid);
    for (LinksBackend* links : savedLinks())
        links->setLoadedGuid(guid);
    m_actions->setParentObjectGuid(guid);
    m_timeEfforts->setSourceObjectGuid(guid);
    m_relatedMails->setSrcMailGuid(guid);
    Q_EMIT taskGuidChanged();
}

AsyncResult* OpenTask::load(const QString& guid)
{
    // A finished result lingers until the event loop deletes it; it is no pending load.
    const bool pending = m_pendingLoad && !m_pendingLoad->isFinished();
    if (pending && m_pendingLoadGuid == guid)
        return m_pendingLoad;
    auto* result = new AsyncResult(this);
    if (guid.isEmpty() || !session()) {
        result->setFinished();
        return result;
    }
    const QPointer<AsyncResult> before = pending ? m_pendingLoad : nullptr;
    m_pendingLoad = result;
    m_pendingLoadGuid = guid;
    connect(result, &AsyncResult::finished, this, &OpenTask::loaded);
    // A load that overlapped a save would read half-written values.
    const auto start = [this, result, guid] {
        busyObject()->runWhenIdle([this, result, guid] { startLoad(result, guid); });
    };
    // An editor reused for the next task may still be reading its last one (again, after a
    // push): the next task is read once that has ended, so that its parts are not mixed in.
    if (before)
        connect(before.data(), &AsyncResult::finished, this, start);
    else
        start();
    return result;
}

void OpenTask::startLoad(AsyncResult* result, const QString& guid)
{
    m_dirtyObject->clear();
    setTaskGuid(guid);
    loadWriteAccess(guid);
    AsyncResult* overview = m_overview->load(guid);
    busyObject()->busyDuringObjectLifetime(overview);
    connect(overview, &AsyncResult::finished, this, [this, overview, result, guid] {
        if (overview->isSuccess())
            result->setSuccess();
        else
            result->setError(overview->error());
        loadParts(guid);
        // The subscribers follow the work breakdown; the rest of the load ends when every part
        // is idle (the overview's result still counts until this handler returns).
        const auto finish = [this, result] {
            busyObject()->runWhenIdle([this, result] {
                fillSubscribedUsers();
                result->setFinished();
            });
        };
        // A move staged in the task's own tree while its values were on their way is the user's,
        // to be saved or discarded; a load would drop it.
        if (m_wbsLineTree->dirtyObject()->dirty() && m_wbsLineTree->rootGuid() == guid) {
            finish();
            return;
        }
        AsyncResult* tree = m_wbsLineTree->load(guid);
        // A load refused at once (no session) is finished already.
        if (tree->isFinished())
            finish();
        else
            connect(tree, &AsyncResult::finished, this, finish);
    });
}

void OpenTask::loadWriteAccess(const QString& guid)
{
    auto* client = session()->createClient<AppServer::AccessRightsClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::AccessRightsClient::sigContextFilter, this, [this](const QStringList& guids) {
        m_writeAccess = !guids.isEmpty();
        m_wbsLineTree->setWriteAccess(m_writeAccess);
        Q_EMIT writeAccessChanged();
    });
    client->contextFilter({guid}, AccessRightsSemantics::idFromEnum(AccessRightsSemantics::WriteContext));
    client->setDone();
}

void OpenTask::loadParts(const QString& guid)
{
    m_timeEfforts->load();
    m_actions->load(guid);
    // Files the user added or removed while the task's values were on their way are theirs, to be
    // saved or discarded (the load cleared every part first, so a discard reads them again).
    if (!m_files->dirtyObject()->dirty())
        m_files->load(guid);
    for (LinksBackend* links : taskLinks())
        links->load(guid);
    m_relatedMails->loadMailList(true);
}

void OpenTask::fillSubscribedUsers()
{
    m_subscribedUsers->showStoredGuids(m_overview->subscribedUsers());
}

void OpenTask::refresh()
{
    load(m_taskGuid);
}

void OpenTask::discard()
{
    if (m_taskGuid.isEmpty())
        clear();
    else
        refresh();
}

AsyncResult* OpenTask::save()
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        result->setFinished();
        return result;
    }
    if (m_overview->name().trimmed().isEmpty()) {
        // Refused at once with the field's message; nothing is created or sent.
        AsyncResult* refused = m_overview->save();
        connect(refused, &AsyncResult::finished, result, [refused, result] {
            result->setError(refused->error());
            result->setFinished();
        });
        return result;
    }
    if (!m_taskGuid.isEmpty()) {
        finishSave(saveTask(), result, &OpenTask::modified);
        return result;
    }
    AsyncResult* creation = createTask();
    connect(creation, &AsyncResult::finished, result, [this, creation, result] {
        if (!creation->isSuccess()) {
            result->setError(creation->error());
            result->setFinished();
            return;
        }
        setTaskGuid(creation->result().toString());
        finishSave(saveTask(), result, &OpenTask::created);
    });
    return result;
}

void OpenTask::finishSave(AsyncResult* step, AsyncResult* result, void (OpenTask::*done)())
{
    connect(step, &AsyncResult::finished, result, [this, step, result, done] {
        if (!step->isSuccess()) {
            result->setError(step->error());
            result->setFinished();
            return;
        }
        result->setSuccess();
        result->setFinished();
        Q_EMIT(this->*done)();
    });
}

AsyncResult* OpenTask::createTask()
{
    auto* result = new AsyncResult(this);
    auto* client = session()->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(result);
    connect(client, &AppServer::TaskClient::sigTaskCreated, result, [result](bool created, const QString& guid) {
        if (created) {
            result->setResult(guid);
            result->setSuccess();
        }
        result->setFinished();
    });
    RequestOutcome::failOnRefusal(client, result);
    client->createTask({});
    client->setDone();
    return result;
}

AsyncResult* OpenTask::saveTask()
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);

    // Only lists with pending rows are written.
    QList<LinksBackend*> writtenLinks;
    for (LinksBackend* links : savedLinks()) {
        if (links->dirtyObject()->dirty())
            writtenLinks.append(links);
    }

    m_overview->setSubscribedUsers(m_subscribedUsers->keptGuids());

    // Only a staged arrangement is sent; a clean tree's save would fail without sending.
    const bool saveTree = m_wbsLineTree->dirtyObject()->dirty();
    struct Progress
    {
        int pending = 4;
        QVariant error;
    };
    auto progress = std::make_shared<Progress>();
    if (saveTree)
        ++progress->pending;
    auto partDone = [this, result, progress, writtenLinks](AsyncResult* part) {
        if (part && !part->isSuccess() && !progress->error.isValid()) {
            const QVariant error = part->error();
            progress->error = error.isValid() ? error : QVariant(int(AppServer::DispatchResult::ExecError));
        }
        if (--progress->pending == 0)
            finishPartsSave(result, progress->error, writtenLinks);
    };

    // A link list's save ends when its module goes; the list handles that end in the same turn,
    // after the list turned idle, so its error is read one turn later.
    auto linksPending = std::make_shared<int>(writtenLinks.size() + 1);
    auto linkDone = [this, linksPending, partDone] {
        if (--*linksPending == 0)
            QTimer::singleShot(0, this, [partDone] { partDone(nullptr); });
    };
    for (LinksBackend* links : writtenLinks) {
        // A list refuses to save while busy (still naming a new row, say): it saves once idle.
        // Its last error goes first, so that what it shows afterwards is this save's outcome.
        links->busyObject()->runWhenIdle([links, linkDone] {
            links->clearError();
            links->save();
            links->busyObject()->runWhenIdle(linkDone);
        });
    }

    if (saveTree) {
        // The tree refuses to save while a node still reads its task: it saves once idle.
        m_wbsLineTree->busyObject()->runWhenIdle([this, partDone] {
            AsyncResult* tree = m_wbsLineTree->save();
            connect(tree, &AsyncResult::finished, this, [partDone, tree] { partDone(tree); });
        });
    }

    // The task exists by now: its guid is the new files' parent. A list without pending rows
    // has nothing to send.
    if (m_files->dirtyObject()->dirty()) {
        AsyncResult* files = m_files->save();
        connect(files, &AsyncResult::finished, this, [partDone, files] { partDone(files); });
    } else {
        --progress->pending;
    }
    AsyncResult* actions = m_actions->save();
    connect(actions, &AsyncResult::finished, this, [partDone, actions] { partDone(actions); });
    AsyncResult* overview = m_overview->save();
    connect(overview, &AsyncResult::finished, this, [partDone, overview] { partDone(overview); });
    linkDone();
    return result;
}

void OpenTask::finishPartsSave(AsyncResult* result, const QVariant& error, const QList<LinksBackend*>& writtenLinks)
{
    QVariant firstError = error;
    for (const LinksBackend* links : writtenLinks) {
        // A list whose rows are still pending was not written either.
        if (firstError.isValid())
            break;
        if (links->hasError())
            firstError = links->errorCode();
        else if (links->dirtyObject()->dirty())
            firstError = int(AppServer::DispatchResult::ExecError);
    }
    if (firstError.isValid()) {
        result->setError(firstError);
        result->setFinished();
        return;
    }
    // The actions are written as a whole list; reading them back gives the new ones their
    // guids, and the list is clean from here.
    m_actions->dirtyObject()->clear();
    m_actions->load(m_taskGuid);
    // The subscribers went with the overview's properties: the list now is what is stored.
    fillSubscribedUsers();
    m_subscribedUsers->dirtyObject()->clear();
    // A message just linked belongs to the task's messages now.
    if (writtenLinks.contains(m_mailLinks))
        m_relatedMails->loadMailList(true);
    m_dirtyObject->setUntouched(false);
    result->setSuccess();
    result->setFinished();
}

void OpenTask::clear()
{
    if (busyObject()->isBusy()) {
        qWarning() << Q_FUNC_INFO << "Is busy.";
        return;
    }
    m_overview->clear();
    m_files->clear();
    for (LinksBackend* links : allLinks())
        links->clear();
    m_actions->clear();
    m_timeEfforts->clear();
    m_wbsLineTree->clear();
    m_relatedMails->clear();
    setTaskGuid(QString());
    m_dirtyObject->clear();
    Q_EMIT cleared();
}

void OpenTask::setSubscription(bool subscribed)
{
    if (!session())
        return;
    if (m_taskGuid.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "Guid not set";
        return;
    }
    auto* client = session()->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    client->setTaskSubscribed(m_taskGuid, subscribed);
    client->setDone();
}

void OpenTask::addSubscriber(const QString& userGuid)
{
    // The subscribers are no link list of their own on the server: they go with the task's
    // properties, so a user is listed without a test.
    m_subscribedUsers->addUntestedLink(userGuid);
}

void OpenTask::loadFromMail(MailItem* mail)
{
    if (!mail)
        return;
    const MailDraft draft = draftOf(mail);
    // A load or save in flight would refill the editor after it was emptied.
    busyObject()->runWhenIdle([this, draft] {
        clear();
        for (const QString& tag : draft.tags)
            m_overview->activeTags()->addTag(tag);
        // The task has no guid yet, so the server can test no link of it: the additions stay
        // pending and the server checks them when the task is saved.
        for (const QString& user : draft.subscribers)
            addSubscriber(user);
        m_mailLinks->addUntestedLink(draft.mailGuid);
    });
}

void OpenTask::onSessionChanged()
{
    m_wbsLineTree->setSession(session());
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenTask::onLoggedIn);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void OpenTask::onLoggedIn()
{
    clear();
    m_overview->dirtyObject()->setDirty(false);
    subscribePushEvents();
}

void OpenTask::subscribePushEvents()
{
    releasePushClient();
    if (!session())
        return;
    m_pushClient = session()->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"), QStringLiteral("TaskModified")));
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        QStringLiteral("TaskServer"), QStringLiteral("TaskSetSubscription"),
        QStringLiteral("SubscriptionStateChanged")));
    connect(m_pushClient.data(), &AppServer::TaskClient::sigPushTaskModified, this, &OpenTask::onTaskModified);
    connect(m_pushClient.data(), &AppServer::TaskClient::sigPushTaskSubscriptionStateChanged, this,
            &OpenTask::onTaskSubscriptionChanged);
    subscribeMailPushes();
}

void OpenTask::subscribeMailPushes()
{
    m_mailPushClient = session()->createClient<AppServer::MailClient>(OrvoSession::Main);
    if (!m_mailPushClient)
        return;
    m_mailPushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        QStringLiteral("MailServer"), QStringLiteral("MailCreate"), QStringLiteral("MailCreated")));
    connect(m_mailPushClient.data(), &AppServer::MailClient::sigPushMailCreated, this,
            [this](const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid) {
                onPushMailCreated(guid, srcMailGuid, relatedObjGuid);
            });
}

void OpenTask::unsubscribePushEvents()
{
    releasePushClient();
    m_wbsLineTree->unsubscribePushEvents();
}

void OpenTask::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
    if (m_mailPushClient)
        m_mailPushClient->setDone();
    m_mailPushClient = nullptr;
}

void OpenTask::onPushMailCreated(const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid)
{
    Q_UNUSED(guid)
    Q_UNUSED(srcMailGuid)
    // The list is read again from the top, so the new message stands where the server sorts it.
    if (!relatedObjGuid.isEmpty() && relatedObjGuid == m_taskGuid)
        m_relatedMails->loadMailList(true);
}

void OpenTask::onTaskModified(const QString& guid, const QString& requestUserGuid)
{
    if (guid.isEmpty() || guid != m_taskGuid || !session())
        return;
    // A busy editor reloads once it is idle; what the user typed or staged until then (a move in
    // the work breakdown while its parts still load) is theirs, and a load would drop it.
    busyObject()->runWhenIdle([this, guid, requestUserGuid] { reloadUnlessChanged(guid, requestUserGuid); });
}

void OpenTask::reloadUnlessChanged(const QString& guid, const QString& requestUserGuid)
{
    if (guid != m_taskGuid || !session())
        return;
    if (m_dirtyObject->dirty()) {
        // The typed values stay; the notice lets the user choose to load the new state.
        if (requestUserGuid != session()->loggedInUserGuid())
            m_dirtyObject->processModifyByOtherUser(requestUserGuid);
        return;
    }
    // A load under way may have read the task before this change: once it is done, read again.
    if (m_pendingLoad && !m_pendingLoad->isFinished()) {
        if (!m_reloadAfterLoad) {
            m_reloadAfterLoad = true;
            connect(m_pendingLoad.data(), &AsyncResult::finished, this, [this, guid, requestUserGuid] {
                m_reloadAfterLoad = false;
                onTaskModified(guid, requestUserGuid);
            });
        }
        return;
    }
    // A clean editor shows the stored state, whoever changed it.
    load(guid);
}

void OpenTask::onTaskSubscriptionChanged(const QString& guid, bool subscriptionState)
{
    if (guid.isEmpty() || guid != m_taskGuid || !session())
        return;
    m_overview->setSubscription(subscriptionState);
    const QString user = session()->loggedInUserGuid();
    if (!subscriptionState) {
        m_subscribedUsers->removeLink(user, false);
        return;
    }
    if (m_subscribedUsers->itemByGuid(user))
        return;
    if (LinksItem* item = m_subscribedUsers->uncheckedAddLink(user, false))
        item->setStatus(LinkSemantics::StatusAttached, false);
}

void OpenTask::onWbsChangedRemotely(const QString& requestUserGuid)
{
    // A cleared editor's tree still knows the former task's guids; it shows nothing to reload.
    if (!session() || m_taskGuid.isEmpty())
        return;
    // A staged arrangement is the user's to save or discard; a clean tree shows the stored one.
    if (!m_wbsLineTree->dirtyObject()->dirty())
        m_wbsLineTree->reloadWhenIdle();
    if (m_dirtyObject->dirty() && requestUserGuid != session()->loggedInUserGuid())
        m_dirtyObject->processModifyByOtherUser(requestUserGuid);
}

void OpenTask::onFileInWbsChangedRemotely(const QString& requestUserGuid)
{
    if (!session() || m_taskGuid.isEmpty())
        return;
    // A reload would drop the files the user added and has not saved yet.
    if (!m_files->dirtyObject()->dirty())
        m_files->load(m_taskGuid);
    else if (requestUserGuid != session()->loggedInUserGuid())
        m_files->dirtyObject()->processModifyByOtherUser(requestUserGuid);
}

void OpenTask::setHasMoreRecentActivities(bool hasMore)
{
    if (hasMore == m_hasMoreRecentActivities)
        return;
    m_hasMoreRecentActivities = hasMore;
    Q_EMIT hasMoreRecentActivitiesChanged();
}

void OpenTask::populateRecentActivity(RecentActivityBackend* activity, bool loadMore)
{
    if (!activity)
        return;
    m_activity = activity;
    if (!loadMore)
        activity->clear();
    setHasMoreRecentActivities(populateRecentActivityFromTimeEfforts(m_timeEfforts, activity, RecentActivityBackend::DaysPerBatch));
}

void OpenTask::populateTimeline(TimelineBackend* timeline)
{
    m_timeline = timeline;
    if (!timeline)
        return;
    const QDateTime now = LocalClock::now();
    TimelineFill::Range range;
    timeline->beginAdd();
    TimelineFill::addEffortRows(timeline, *m_timeEfforts, now, false, false, range);
    addScheduleRow(timeline, now, !range.isEmpty(), range);
    TimelineFill::finish(timeline, range, now, false);
}

void OpenTask::addScheduleRow(TimelineBackend* timeline, const QDateTime& now, bool effortsShown,
                              TimelineFill::Range& range)
{
    const qint64 duration = m_overview->estimatedDuration();
    const DateTimeEvent* start = m_overview->estimatedStartDate();
    const DateTimeEvent* due = m_overview->dueDate();
    if (!start->valid() && !due->valid() && !(duration > 0 && effortsShown))
        return;
    TimelineRow* row = timeline->addRow();
    row->setDescription(tr("Zeitplan"));
    row->setIconSource(QStringLiteral("action/schedule"));
    const qint64 nowSeconds = now.toSecsSinceEpoch();
    if (duration > 0) {
        qint64 from = nowSeconds;
        if (effortsShown) {
            from = range.earliest;
        } else if (start->valid()) {
            from = qMax(start->dateTime().toSecsSinceEpoch(), nowSeconds);
        } else {
            const qint64 dueSeconds = due->dateTime().toSecsSinceEpoch();
            // A due date ahead, or long enough ago, ends the estimate; one just missed starts it now.
            if (dueSeconds > nowSeconds || nowSeconds - dueSeconds > duration)
                from = dueSeconds - duration;
        }
        range.widen(from, from + duration);
        row->addEvent(from, from + duration, QString(), TimelineSemantics::RelatedType::EstimatedDuration, 0,
                      QString(), {});
    }
    TimelineFill::addPlanPoints(row, range, start, due);
}

void OpenTask::repopulate()
{
    if (m_timeline)
        populateTimeline(m_timeline);
    if (m_activity)
        populateRecentActivity(m_activity, false);
}

void OpenTask::onPlanChanged()
{
    // A load sets the plan field by field; the load's end fills the views once.
    if (!m_overview->busyObject()->isBusy())
        repopulate();
}
