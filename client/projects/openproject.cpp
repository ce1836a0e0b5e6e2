/*
 * Holds one project open for editing and coordinates its parts: overview, links, files, efforts,
 * mails and work breakdown. Most parts report into a shared busy object and a shared dirty object,
 * and the order of work rests on these. A load waits for the editor to turn idle, starts its parts
 * together and finishes at the next idle. A save creates the project first when it has no guid,
 * then counts its parts down. Pushes reload clean parts and spare unsaved changes, and the
 * timeline and activity views are refilled from the loaded efforts and plan.
 */
#include "openproject.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "calendar/datetimeevent.h"
#include "files/filelistbackend.h"
#include "foundation/localclock.h"
#include "framework/accessrightssemantics.h"
#include "session/dirtyobject.h"
#include "framework/entitysemantics.h"
#include "framework/requestoutcome.h"
#include "links/linksbackend.h"
#include "links/linksemantics.h"
#include "links/linksitem.h"
#include "messaging/mailclient.h"
#include "messaging/maillistbackend.h"
#include "projects/projectclient.h"
#include "projects/projectoverviewbackend.h"
#include "projects/wbslinetree.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "session/orvosession.h"
#include "timetracking/recentactivitybackend.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelinerow.h"
#include "users/accessrightsclient.h"

#include <QDebug>

#include <functional>
#include <memory>

namespace {

LinksBackend* makeLinks(QObject* parent, LinkSemantics::LinkType type, EntitySemantics::EntityType entity)
{
    auto* links = new LinksBackend(parent);
    links->setLinkType(type);
    links->setFilterEntityType(entity);
    return links;
}

// The parts of one save: each reports once, the first failure names the save's.
struct SaveProgress
{
    // The parts that still have to report; the one that brings this to 0 finishes the save.
    int pending = 0;
    // Stays invalid as long as no part has failed.
    QVariant error;
};

} // namespace

OpenProject::OpenProject(QObject* parent)
    : SessionObject(parent)
    , m_overview(new ProjectOverviewBackend(this))
    , m_blockingProjects(makeLinks(this, LinkSemantics::TypeBlocking, EntitySemantics::EntityProject))
    , m_blockedProjects(makeLinks(this, LinkSemantics::TypeBlocked, EntitySemantics::EntityProject))
    , m_childProjects(makeLinks(this, LinkSemantics::TypeChild, EntitySemantics::EntityProject))
    , m_parentProjects(makeLinks(this, LinkSemantics::TypeParent, EntitySemantics::EntityProject))
    , m_subscribedUsers(makeLinks(this, LinkSemantics::TypeSubscription, EntitySemantics::EntityUser))
    , m_tasksInProject(makeLinks(this, LinkSemantics::TypeChild, EntitySemantics::EntityTask))
    , m_mailLinks(makeLinks(this, LinkSemantics::TypeRelated, EntitySemantics::EntityMail))
    , m_relatedMails(new MailListBackend(this))
    , m_files(new FileListBackend(this))
    , m_timeEfforts(new TimeEffortBackend(this))
    , m_wbsLineTree(new WbsLineTree(this))
    , m_dirtyObject(new DirtyObject(this))
{
    busyObject()->setObjectName(QStringLiteral("OpenProject"));
    m_relatedMails->setType(MailSemantics::Related);
    // The parts' states flow into the editor's own, which load and clear wait for or test. The
    // efforts count for busy but not for dirty, and the related mails are in neither list.
    busyObject()->connectBusyObjects(
        {m_overview->busyObject(), m_files->busyObject(), m_timeEfforts->busyObject(), m_wbsLineTree->busyObject()});
    m_dirtyObject->connectDirtyObjects(
        {m_overview->dirtyObject(), m_files->dirtyObject(), m_wbsLineTree->dirtyObject()});
    for (LinksBackend* links : allLinks()) {
        busyObject()->connectBusyObject(links->busyObject());
        m_dirtyObject->connectDirtyObject(links->dirtyObject());
    }
    // Effort changes anywhere in the project's tree change the project's figures too.
    m_timeEfforts->changeFilter = [this](const QString& guid) { return m_wbsLineTree->isGuidKnown(guid); };
    connect(m_wbsLineTree, &WbsLineTree::wbsChangedRemotely, this, &OpenProject::onWbsChangedRemotely);
    connect(m_wbsLineTree, &WbsLineTree::fileInWbsChangedRemotely, this, &OpenProject::onFileInWbsChangedRemotely);
    connect(m_overview, &ProjectOverviewBackend::nameChanged, this, &OpenProject::titleChanged);
    connect(m_overview, &ProjectOverviewBackend::projectIdChanged, this, &OpenProject::titleChanged);
    // The timeline and the recent activity are both built from the efforts, so a newly loaded set
    // refills them.
    connect(m_timeEfforts, &TimeEffortBackend::loaded, this, &OpenProject::repopulate);
    connect(m_overview->estimatedStartDate(), &DateTimeEvent::dateTimeChanged, this, &OpenProject::onPlanChanged);
    connect(m_overview->dueDate(), &DateTimeEvent::dateTimeChanged, this, &OpenProject::onPlanChanged);
    connect(m_overview, &ProjectOverviewBackend::estimatedDurationChanged, this, &OpenProject::onPlanChanged);
    // Runs after the connections are made and brings a new editor into the same empty state as a
    // later clear.
    clear();
}

OpenProject::~OpenProject()
{
    // The push clients were left open to go on listening, so they are told here at the latest that
    // no more is wanted.
    releasePushClient();
}

// The link lists that are loaded by the project's guid. The mail links are saved with the project
// but not loaded with these, and the subscribers come from the overview.
QList<LinksBackend*> OpenProject::projectLinks() const
{
    return {m_blockingProjects, m_blockedProjects, m_childProjects, m_parentProjects, m_tasksInProject};
}

QList<LinksBackend*> OpenProject::allLinks() const
{
    return projectLinks() << m_subscribedUsers << m_mailLinks;
}

QString OpenProject::title() const
{
    // An id of 12 and the name Umbau give "#12 Umbau". Without an id the bare name shows, and
    // without either the text for a new project.
    if (m_overview->projectId() != 0)
        return QStringLiteral("#%1 %2").arg(m_overview->projectId()).arg(m_overview->name());
    return m_overview->name().isEmpty() ? tr("Neues Projekt") : m_overview->name();
}

void OpenProject::setProjectGuid(const QString& guid)
{
    if (guid == m_projectGuid)
        return;
    m_projectGuid = guid;
    // An editor without a guid counts as untouched; a successful save takes that mark away again.
    m_dirtyObject->setUntouched(guid.isEmpty());
    // The parts learn the guid here without loading. After a creation they still hold the typed
    // values, which saveEntity is about to write under this guid.
    m_overview->setLoadedGuid(guid);
    // The subscribers are no link list of the server's: they travel with the overview.
    for (LinksBackend* links : projectLinks())
        links->setLoadedGuid(guid);
    m_files->setLoadedGuid(guid);
    m_mailLinks->setLoadedGuid(guid);
    m_timeEfforts->setSourceObjectGuid(guid);
    m_relatedMails->setSrcMailGuid(guid);
    Q_EMIT projectGuidChanged();
}

AsyncResult* OpenProject::load(const QString& guid)
{
    // A finished result lingers until the event loop deletes it; it is no pending load.
    const bool pending = m_pendingLoad && !m_pendingLoad->isFinished();
    // A second request for the guid being loaded shares the running result, so two callers cause
    // one load.
    if (pending && m_pendingLoadGuid == guid)
        return m_pendingLoad;
    auto* result = new AsyncResult(this);
    if (guid.isEmpty()) {
        // An empty guid asks for nothing: the result ends without success, and a load under way
        // remains the pending one.
        result->setFinished();
        return result;
    }
    // Taken before m_pendingLoad moves on, otherwise the new load would wait for itself. Loads
    // form a chain: while A runs, B waits for A, and C requested meanwhile waits for B.
    const QPointer<AsyncResult> before = pending ? m_pendingLoad : nullptr;
    m_pendingLoad = result;
    m_pendingLoadGuid = guid;
    // Tied to the end of the result, not to its success, so a failed load raises loaded too.
    connect(result, &AsyncResult::finished, this, &OpenProject::loaded);
    const auto start = [this, result, guid] {
        if (session())
            loadWriteAccess(guid);
        // The access answer keeps the editor busy, so the parts load after it; a load that
        // overlapped a save would read half-written values.
        busyObject()->runWhenIdle([this, result, guid] { startLoad(result, guid); });
    };
    // An editor reused for the next project may still be reading its last one: the next is
    // read once that has ended, so that its parts are not mixed in.
    if (before)
        connect(before.data(), &AsyncResult::finished, this, start);
    else
        start();
    return result;
}

// Ends at once like any load of an empty guid. Reading the current project again is the work of
// refresh.
AsyncResult* OpenProject::load()
{
    return load(QString());
}

// Sends a list holding just this guid through the server's filter for write access: if the guid
// comes back the user may write, and an empty list means read-only.
void OpenProject::loadWriteAccess(const QString& guid)
{
    auto* client = session()->createClient<AppServer::AccessRightsClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::AccessRightsClient::sigContextFilter, this, [this](const QStringList& guids) {
        m_writeAccess = !guids.isEmpty();
        // The work breakdown is told before the signal goes out, so that handlers find both in
        // step.
        m_wbsLineTree->setWriteAccess(m_writeAccess);
        Q_EMIT writeAccessChanged();
    });
    client->contextFilter({guid}, AccessRightsSemantics::idFromEnum(AccessRightsSemantics::WriteContext));
    client->setDone();
}

void OpenProject::startLoad(AsyncResult* result, const QString& guid)
{
    // The load replaces the editor's values, so the dirty marks of the old ones go first.
    m_dirtyObject->clear();
    if (!session()) {
        // Finished, so that the next load runs instead of waiting for this one.
        qWarning() << Q_FUNC_INFO << "Session not set.";
        result->setFinished();
        return;
    }
    // Has to precede loadParts: the efforts and the related mails are loaded without a guid
    // argument and rely on the one handed to them here.
    setProjectGuid(guid);
    AsyncResult* overview = m_overview->load(guid);
    // Read while the overview's handler runs, after the overview itself turned idle.
    busyObject()->busyDuringObjectLifetime(overview);
    // The overview alone decides between success and error, so a link or file list that fails does
    // not fail the load. The result is not finished here but when the editor turns idle.
    connect(overview, &AsyncResult::finished, this, [overview, result] {
        if (overview->isSuccess())
            result->setSuccess();
        else
            result->setError(overview->error());
    });
    loadParts(guid);
    // The subscribers come with the overview; the load ends once every part has answered.
    busyObject()->runBeforeIdle([this] { fillSubscribedUsers(); });
    // Requested after the parts have started, so that turning idle means that they have ended.
    busyObject()->runWhenIdle([result] { result->setFinished(); });
}

void OpenProject::loadParts(const QString& guid)
{
    for (LinksBackend* links : projectLinks())
        links->load(guid);
    m_files->load(guid);
    m_timeEfforts->load();
    m_wbsLineTree->load(guid);
    m_relatedMails->loadMailList(true);
}

// Reads what the overview holds at the moment, so it belongs after the overview's answer; before
// that it would show the old subscribers.
void OpenProject::fillSubscribedUsers()
{
    m_subscribedUsers->showStoredGuids(m_overview->subscribedUsers());
}

// Gives up unsaved changes, since the load clears the dirty state and reads the stored values
// again.
void OpenProject::refresh()
{
    load(m_projectGuid);
}

void OpenProject::discard()
{
    // A project that was never saved has no stored state to return to, so its editor is emptied
    // instead.
    if (m_projectGuid.isEmpty())
        clear();
    else
        refresh();
}

// Works in up to three steps: ask the overview for a reason to refuse, create the project when it
// has no guid, then write the parts through saveEntity. The returned result finishes after the
// last step or at the first one that fails.
AsyncResult* OpenProject::save()
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        qDebug() << Q_FUNC_INFO << "session not set";
        result->setFinished();
        return result;
    }
    // Checked before a new project is created, so that no nameless one is left behind.
    const QString refusal = m_overview->saveRefusal();
    if (!refusal.isEmpty()) {
        result->setError(refusal);
        result->setFinished();
        return result;
    }
    if (!m_projectGuid.isEmpty()) {
        // With a guid the creation is skipped, and false makes finishSave announce modified
        // instead of created.
        finishSave(saveEntity(), result, false);
        return result;
    }
    AsyncResult* creation = createEntity();
    connect(creation, &AsyncResult::finished, result, [this, creation, result] {
        if (!creation->isSuccess()) {
            result->setError(creation->error());
            result->setFinished();
            return;
        }
        // The parts save under the guid they were given, so it has to reach them before saveEntity
        // starts.
        setProjectGuid(creation->result().toString());
        finishSave(saveEntity(), result, true);
    });
    return result;
}

// Carries the outcome of the value step over to the save's result and then announces it. For an
// existing project modified follows a success, while a failure shows in the result alone.
void OpenProject::finishSave(AsyncResult* step, AsyncResult* result, bool creation)
{
    connect(step, &AsyncResult::finished, result, [this, step, result, creation] {
        const bool saved = step->isSuccess();
        if (saved) {
            // A status saved joined the server's history.
            m_overview->reloadStatusHistory();
            result->setSuccess();
        }
        else
            result->setError(step->error());
        // Finished before the signals below, so that their handlers meet a completed save.
        result->setFinished();
        // The project exists from its confirmed creation on, even when its values still wait
        // for a second save; its work breakdown, empty while it had no id, now has its root.
        if (creation) {
            m_wbsLineTree->load(m_projectGuid);
            Q_EMIT created();
        }
        else if (saved)
            Q_EMIT modified();
    });
}

// Creates the project without any values, just to obtain its guid; the typed values follow in
// saveEntity.
AsyncResult* OpenProject::createEntity()
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);
    auto* client = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client) {
        result->setFinished();
        return result;
    }
    connect(client, &AppServer::ProjectClient::sigProjectCreated, result,
            [result](bool created, const QString& guid) {
                if (created) {
                    result->setResult(guid);
                    result->setSuccess();
                }
                // Finished whether or not the project was created, because save waits for the end
                // and only then asks for success.
                result->setFinished();
            });
    RequestOutcome::failOnRefusal(client, result);
    client->createProject({});
    client->setDone();
    return result;
}

AsyncResult* OpenProject::saveEntity()
{
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(result);

    // Only parts with unsaved changes are written; the others count as saved.
    QList<LinksBackend*> writable = projectLinks();
    writable << m_mailLinks;
    QList<LinksBackend*> savedLinks;
    // The lists to write are fixed here, before anything is sent, because the count of pending
    // parts depends on them.
    for (LinksBackend* links : qAsConst(writable)) {
        if (links->dirtyObject()->dirty())
            savedLinks.append(links);
    }
    const bool saveTree = m_wbsLineTree->dirtyObject()->dirty();

    // The subscribers travel inside the overview, so the guids kept in the list must be there
    // before the overview is saved below.
    m_overview->setSubscribedUsers(m_subscribedUsers->keptGuids());

    auto progress = std::make_shared<SaveProgress>();
    // The 2 stands for the files and the overview, which are counted in any case. Two changed link
    // lists and a changed tree start the count at 2 + 1 + 2 = 5.
    progress->pending = savedLinks.size() + (saveTree ? 1 : 0) + 2;
    // Called once for a counted part, with an invalid value meaning success. The first error is
    // kept and later ones are ignored, but the save still waits for the remaining parts, so that
    // none is still writing when the result finishes.
    const std::function<void(const QVariant&)> partDone = [this, result, progress](const QVariant& error) {
        if (error.isValid() && !progress->error.isValid())
            progress->error = error;
        if (--progress->pending > 0)
            return;
        if (progress->error.isValid()) {
            result->setError(progress->error);
        } else {
            m_dirtyObject->setUntouched(false);
            result->setSuccess();
        }
        result->setFinished();
    };
    // A part can fail without naming an error. ExecError stands in then, because partDone would
    // take an invalid value for success.
    const auto failureOf = [](const AsyncResult* part) {
        if (part->isSuccess())
            return QVariant();
        const QVariant error = part->error();
        return error.isValid() ? error : QVariant(int(AppServer::DispatchResult::ExecError));
    };

    for (LinksBackend* links : savedLinks) {
        // A list refuses to save while busy (still naming a new row, say): it saves once idle.
        links->busyObject()->runWhenIdle([this, links, partDone, failureOf] {
            // Tested again, since the list may have turned clean while it waited. It still has to
            // report, or the count would never reach 0.
            if (!links->dirtyObject()->dirty())
                return partDone(QVariant());
            links->clearError();
            AsyncResult* saved = links->save();
            connect(saved, &AsyncResult::finished, this, [this, links, saved, partDone, failureOf] {
                // A message just linked belongs to the project's messages now.
                if (links == m_mailLinks && saved->isSuccess())
                    m_relatedMails->loadMailList(true);
                partDone(failureOf(saved));
            });
        });
    }
    if (saveTree) {
        m_wbsLineTree->busyObject()->runWhenIdle([this, partDone, failureOf] {
            // As with the link lists, a tree that turned clean while waiting reports success and
            // sends nothing.
            if (!m_wbsLineTree->dirtyObject()->dirty())
                return partDone(QVariant());
            AsyncResult* saved = m_wbsLineTree->save();
            connect(saved, &AsyncResult::finished, this, [this, saved, partDone, failureOf] {
                // Texts are rewritten for the user below; other values, such as the number of
                // ExecError, pass unchanged.
                const QVariant error = failureOf(saved);
                // The server names the nodes by guid; the user knows them by number and name.
                if (error.type() == QVariant::String)
                    return partDone(m_wbsLineTree->describeGuids(error.toString()));
                partDone(error);
            });
        });
    }
    // The project exists by now: its guid is the new files' parent. A list without pending
    // rows has nothing to send.
    if (m_files->dirtyObject()->dirty()) {
        AsyncResult* files = m_files->save();
        connect(files, &AsyncResult::finished, this, [files, partDone, failureOf] { partDone(failureOf(files)); });
    } else {
        // The overview has not started yet, so the count is still at least 1 and this step cannot
        // be the one that ends the save.
        --progress->pending;
    }
    // Saved without a test for changes, so even an editor whose other parts are clean has one part
    // that reports and finishes the result.
    AsyncResult* overview = m_overview->save();
    connect(overview, &AsyncResult::finished, this, [this, overview, partDone, failureOf] {
        if (overview->isSuccess()) {
            // The subscribers went with the overview's properties: the list now is what is stored.
            fillSubscribedUsers();
            // The list has no save of its own, so its dirty mark is cleared along with the
            // overview's success.
            m_subscribedUsers->dirtyObject()->clear();
        }
        partDone(failureOf(overview));
    });
    return result;
}

void OpenProject::clear()
{
    // Answers still on their way would fill the parts again after they were emptied.
    if (busyObject()->isBusy()) {
        qWarning() << Q_FUNC_INFO << "Is busy.";
        return;
    }
    m_overview->clear();
    for (LinksBackend* links : allLinks())
        links->clear();
    m_files->clear();
    m_timeEfforts->clear();
    m_wbsLineTree->clear();
    m_relatedMails->clear();
    m_overview->dirtyObject()->clear();
    // When a project was open, this also takes its guid from the parts and marks the editor as
    // untouched.
    setProjectGuid(QString());
    // Comes last of the resets, so that marks set while the parts were being emptied do not
    // survive.
    m_dirtyObject->clear();
    Q_EMIT cleared();
}

// Sends the wish and changes nothing in the editor itself. The overview and the subscriber list
// follow in onProjectSubscriptionChanged, once the server announces the new state.
AsyncResult* OpenProject::setSubscription(bool subscribed)
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        result->setFinished();
        return result;
    }
    if (m_projectGuid.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "Guid not set";
        result->setFinished();
        return result;
    }
    auto* client = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::ProjectClient::sigSetSubscriptionState, result, [result] { result->setSuccess(); });
    RequestOutcome::failOnRefusal(client, result);
    client->setProjectSubscribed(m_projectGuid, subscribed);
    client->setDone();
    return result;
}

void OpenProject::addSubscriber(const QString& userGuid)
{
    // The subscribers are no link list of their own on the server: they go with the project's
    // properties, so a user is listed without a test.
    m_subscribedUsers->addUntestedLink(userGuid);
}

void OpenProject::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenProject::onLoggedIn);
    // A login that came before the connection sends no signal any more, so its work is done here.
    if (session()->isLoggedIn())
        onLoggedIn();
}

void OpenProject::onLoggedIn()
{
    clear();
    m_overview->dirtyObject()->setDirty(false);
    subscribePushEvents();
}

void OpenProject::subscribePushEvents()
{
    // Lets go of the clients of an earlier login, so that a second login does not leave two sets
    // listening and handle a push twice.
    releasePushClient();
    if (!session())
        return;
    // Unlike the request clients this one gets no setDone here: it stays open to listen until
    // releasePushClient ends it.
    m_pushClient = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    // A push is picked by server, call and event name. The two registered here feed
    // onEntityModified and onProjectSubscriptionChanged.
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        QStringLiteral("ProjectServer"), QStringLiteral("ProjectSetProperties"), QStringLiteral("ProjectModified")));
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(QStringLiteral("ProjectServer"),
                                                                 QStringLiteral("ProjectSetSubscription"),
                                                                 QStringLiteral("SubscriptionStateChanged")));
    connect(m_pushClient.data(), &AppServer::ProjectClient::sigPushProjectModified, this,
            &OpenProject::onEntityModified);
    connect(m_pushClient.data(), &AppServer::ProjectClient::sigPushProjectSubscriptionStateChanged, this,
            &OpenProject::onProjectSubscriptionChanged);
    subscribeMailPushes();
}

// Mail pushes arrive through the signals of another client class, hence a second push client. It
// is released together with the first.
void OpenProject::subscribeMailPushes()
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

void OpenProject::onPushMailCreated(const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid)
{
    Q_UNUSED(guid)
    Q_UNUSED(srcMailGuid)
    // The list is read again from the top, so the new message stands where the server sorts it.
    if (!relatedObjGuid.isEmpty() && relatedObjGuid == m_projectGuid)
        m_relatedMails->loadMailList(true);
}

// The files and the work breakdown hold push subscriptions of their own, which releasePushClient
// does not reach.
void OpenProject::unsubscribePushEvents()
{
    releasePushClient();
    m_files->unsubscribePushEvents();
    m_wbsLineTree->unsubscribePushEvents();
}

void OpenProject::releasePushClient()
{
    // Comes before the pointer is dropped, as afterwards the editor could no longer tell the
    // client to end.
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
    if (m_mailPushClient)
        m_mailPushClient->setDone();
    m_mailPushClient = nullptr;
}

void OpenProject::onEntityModified(const QString& guid, const QString& requestUserGuid)
{
    // Pushes about other projects are dropped, and an editor without a guid matches none.
    if (guid.isEmpty() || guid != m_projectGuid || !session())
        return;
    // With unsaved changes nothing is reloaded: a push caused by the user's own account is
    // ignored, and one by somebody else leaves a notice.
    if (m_dirtyObject->dirty()) {
        // The typed values stay; the notice lets the user choose to load the new state.
        if (requestUserGuid != session()->loggedInUserGuid())
            m_dirtyObject->processModifyByOtherUser(requestUserGuid);
        return;
    }
    // A clean editor shows the stored state, whoever changed it; unless the user began typing
    // while the editor was busy.
    busyObject()->runWhenIdle([this, guid] {
        // The guid is compared again because the editor may hold another project by the time it
        // turns idle.
        if (guid == m_projectGuid && !m_dirtyObject->dirty())
            load(guid);
    });
}

void OpenProject::onWbsChangedRemotely(const QString& requestUserGuid)
{
    if (!session() || m_projectGuid.isEmpty())
        return;
    if (m_dirtyObject->dirty() && requestUserGuid != session()->loggedInUserGuid())
        m_dirtyObject->processModifyByOtherUser(requestUserGuid);
    // Pushes that arrive while a reload is waiting are covered by it: three of them during one
    // long load lead to a single reload.
    if (m_partsReloadWaiting)
        return;
    m_partsReloadWaiting = true;
    busyObject()->runWhenIdle([this] {
        // Reset before the reload starts, so that a push arriving during it can ask for another
        // round.
        m_partsReloadWaiting = false;
        reloadCleanParts();
    });
}

void OpenProject::onFileInWbsChangedRemotely(const QString& requestUserGuid)
{
    if (!session() || m_projectGuid.isEmpty())
        return;
    // A reload would drop the files the user added and has not saved yet.
    if (!m_files->dirtyObject()->dirty())
        m_files->load(m_projectGuid);
    else if (requestUserGuid != session()->loggedInUserGuid())
        m_files->dirtyObject()->processModifyByOtherUser(requestUserGuid);
}

void OpenProject::reloadCleanParts()
{
    if (m_projectGuid.isEmpty())
        return;
    // A part with unsaved changes keeps them; the others show what is stored now.
    if (!m_overview->dirtyObject()->dirty()) {
        // Loaded directly and not through load(), which would clear the editor's dirty state and
        // read the changed parts over as well.
        m_overview->load(m_projectGuid);
        if (!m_subscribedUsers->dirtyObject()->dirty()) {
            // Waits for the overview to bring the new subscribers. The inner test is repeated
            // because the user may have changed the list in the meantime.
            busyObject()->runBeforeIdle([this] {
                if (!m_subscribedUsers->dirtyObject()->dirty())
                    fillSubscribedUsers();
            });
        }
    }
    // The files are not part of this round; onFileInWbsChangedRemotely takes care of them.
    for (LinksBackend* links : projectLinks()) {
        if (!links->dirtyObject()->dirty())
            links->load(m_projectGuid);
    }
    if (!m_wbsLineTree->dirtyObject()->dirty())
        m_wbsLineTree->reloadWhenIdle();
}

void OpenProject::onProjectSubscriptionChanged(const QString& guid, bool subscriptionState)
{
    if (guid.isEmpty() || guid != m_projectGuid || !session())
        return;
    m_overview->setSubscription(subscriptionState);
    // The push names no user, so the change is applied to the one logged in.
    const QString user = session()->loggedInUserGuid();
    if (!subscriptionState) {
        m_subscribedUsers->removeLink(user, false);
        return;
    }
    // A user who is already listed gets no second row.
    if (m_subscribedUsers->itemByGuid(user))
        return;
    // Shown as attached and not as newly added, since the server holds this subscription already.
    if (LinksItem* item = m_subscribedUsers->uncheckedAddLink(user, false))
        item->setStatus(LinkSemantics::StatusAttached, false);
}

void OpenProject::setExpandTasks(bool expand)
{
    if (expand == m_expandTasks)
        return;
    // Takes effect with the next populateTimeline, which passes it on to the effort rows.
    m_expandTasks = expand;
    Q_EMIT expandTasksChanged();
}

void OpenProject::setHasMoreRecentActivities(bool hasMore)
{
    if (hasMore == m_hasMoreRecentActivities)
        return;
    m_hasMoreRecentActivities = hasMore;
    Q_EMIT hasMoreRecentActivitiesChanged();
}

void OpenProject::populateRecentActivity(RecentActivityBackend* activity, bool loadMore)
{
    if (!activity)
        return;
    // Remembered so that repopulate can fill the same view again when the efforts or the plan
    // change.
    m_activity = activity;
    // Loading more keeps the rows on show and adds to them; a fresh fill starts from an empty
    // list.
    if (!loadMore)
        activity->clear();
    setHasMoreRecentActivities(
        populateRecentActivityFromTimeEfforts(m_timeEfforts, activity, RecentActivityBackend::DaysPerBatch));
}

void OpenProject::populateTimeline(TimelineBackend* timeline)
{
    // Null detaches the view, and repopulate then passes it over.
    m_timeline = timeline;
    if (!timeline)
        return;
    // Read once, so that the plan, the efforts and the final range agree on what now is.
    const QDateTime now = LocalClock::now();
    // Handed along while the rows are added and given to finish at the end, which therefore has to
    // come after them.
    TimelineFill::Range range;
    timeline->beginAdd();
    addScheduleRow(timeline, now, range);
    TimelineFill::addEffortRows(timeline, *m_timeEfforts, now, true, m_expandTasks, range);
    TimelineFill::finish(timeline, range, now, false);
}

void OpenProject::addScheduleRow(TimelineBackend* timeline, const QDateTime& now, TimelineFill::Range& range)
{
    const DateTimeEvent* start = m_overview->estimatedStartDate();
    const DateTimeEvent* due = m_overview->dueDate();
    // An estimated duration alone gives no row: without a start or due date it has no place on the
    // time axis.
    if (!start->valid() && !due->valid())
        return;
    TimelineRow* row = timeline->addRow();
    row->setDescription(tr("Zeitplan"));
    row->setIconSource(QStringLiteral("action/schedule"));
    const qint64 duration = m_overview->estimatedDuration();
    if (duration > 0) {
        const qint64 nowSeconds = now.toSecsSinceEpoch();
        // With now at 1000 and a duration of 100, a start of 950 gives a bar from 950 to 1050.
        // Without a start, a due date of 1200 gives 1100 to 1200, one of 850 gives 750 to 850, and
        // one of 950, missed by less than the duration, keeps now and gives 1000 to 1100.
        qint64 from = nowSeconds;
        if (start->valid()) {
            from = start->dateTime().toSecsSinceEpoch();
        } else {
            const qint64 dueSeconds = due->dateTime().toSecsSinceEpoch();
            // A due date ahead, or long enough ago, ends the estimate; one just missed starts it now.
            if (dueSeconds > nowSeconds || nowSeconds - dueSeconds > duration)
                from = dueSeconds - duration;
        }
        // The range has to include the whole bar, whose end may lie beyond the due date.
        range.widen(from, from + duration);
        row->addEvent(from, from + duration, QString(), TimelineSemantics::RelatedType::EstimatedDuration, 0,
                      QString(), {});
    }
    // Stands outside the test for a duration, so the start and due dates are marked even when
    // nothing is estimated.
    TimelineFill::addPlanPoints(row, range, start, due);
}

void OpenProject::repopulate()
{
    if (m_timeline)
        populateTimeline(m_timeline);
    // False makes the list start over with one batch, so further batches that the user had loaded
    // have to be requested again.
    if (m_activity)
        populateRecentActivity(m_activity, false);
}

void OpenProject::onPlanChanged()
{
    // A load sets the plan field by field; the load's end fills the views once.
    if (!m_overview->busyObject()->isBusy())
        repopulate();
}
