/*
 * Fills a list model with the projects that match the finder's settings, one page at a time, and
 * reloads it when a project is created. Requests start in requestPage(), which reads filters and
 * settings at that moment; the answer passes through onPage() to onProjectList(), which either
 * matches the rows to the page or appends to them. m_pageOffset says where the next page starts,
 * and m_scrolled whether the last applied page was appended. Loads are queued on the busy object,
 * so they wait for the settings document and for requests still running.
 */
#include "projectlistbackend.h"

#include "projects/projectclient.h"
#include "projects/projectcreate.h"
#include "projects/projectfinderconfig.h"
#include "framework/projectsemantics.h"
#include "projects/projectserver.h"
#include "protocol/pushevent.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

namespace {

// The order in which the statuses travel.
const ProjectSemantics::Status ProjectStatusOrder[] = {ProjectSemantics::Open, ProjectSemantics::InProgress,
                                                ProjectSemantics::Paused, ProjectSemantics::Closed,
                                                ProjectSemantics::Deprecated};

// Bits outside the five listed statuses are dropped, and a mask of 0 gives an empty list.
QStringList projectStatusValues(int mask)
{
    QStringList values;
    for (const ProjectSemantics::Status status : ProjectStatusOrder) {
        if (mask & status)
            values << ProjectSemantics::valueFromStatus(status);
    }
    return values;
}

} // namespace

ProjectListBackend::ProjectListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<ProjectListDataItem>(this))
    , m_config(new ProjectFinderConfig(this))
{
    busyObject()->connectBusyObject(m_config->busyObject());
    // A mode change only empties the model; it requests nothing by itself.
    connect(this, &ProjectListBackend::modeChanged, this, &ProjectListBackend::clear);
    connect(m_config, &ProjectFinderConfig::loaded, this, &ProjectListBackend::onConfigLoaded);
}

ProjectListBackend::~ProjectListBackend()
{
    releasePushClient();
}

void ProjectListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    // Filter changes leave the rows alone; the next requestPage() reads the new value.
    m_filter = filter;
    Q_EMIT filterChanged();
}

void ProjectListBackend::setFilterTagNames(const QStringList& names)
{
    if (names == m_filterTagNames)
        return;
    m_filterTagNames = names;
    Q_EMIT filterChanged();
}

void ProjectListBackend::setFilterUserGuids(const QStringList& guids)
{
    if (guids == m_filterUserGuids)
        return;
    m_filterUserGuids = guids;
    Q_EMIT filterChanged();
}

void ProjectListBackend::setMode(ProjectSemantics::FinderMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void ProjectListBackend::setRequireWriteable(bool requireWriteable)
{
    if (requireWriteable == m_requireWriteable)
        return;
    m_requireWriteable = requireWriteable;
    Q_EMIT requireWriteableChanged();
}

QString ProjectListBackend::projectGuid(int index) const
{
    const ProjectListDataItem* item = m_model->item(index);
    return item ? item->projectGuid() : QString();
}

int ProjectListBackend::indexFromEntityGuid(const QString& projectGuid) const
{
    const QVector<ProjectListDataItem*>& items = m_model->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->projectGuid() == projectGuid)
            return row;
    }
    return -1;
}

void ProjectListBackend::refreshIndex(int index)
{
    if (index < 0 || index >= m_model->rowCount())
        return;
    const QModelIndex row = m_model->index(index);
    // The empty role list tells views that any role may have changed.
    Q_EMIT m_model->dataChanged(row, row, {});
}

void ProjectListBackend::loadEntityList(bool clean)
{
    if (!session())
        return;
    // The session is checked again in requestPage(), as it may be gone by the time the object is
    // idle. The offset is also read only then, so a page applied in the meantime counts.
    busyObject()->runWhenIdle([this, clean] { requestPage(clean, false); });
}

void ProjectListBackend::requestMoreData()
{
    loadEntityList(false);
}

void ProjectListBackend::clear()
{
    m_model->clear();
    m_scrolled = false;
}

void ProjectListBackend::requestPage(bool clean, bool continued)
{
    if (!session())
        return;
    auto* client = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    // A fresh reload starts at 0. Appending, or a reload going on past an empty page, starts where
    // the previous page ended.
    const int offset = clean && !continued ? 0 : m_pageOffset;
    connect(client, &AppServer::ProjectClient::sigProjectList, this,
            [this, clean, offset](const QJsonArray& objects, int moreData) {
                onPage(objects, moreData, clean, offset);
            });

    AppServer::ProjectClient::ProjectListFilterParameters parameters;
    parameters.statusFilter = projectStatusValues(m_config->statusFilter());
    parameters.sortRole = m_config->sortRole();
    parameters.sortAscending = m_config->sortAscending();
    parameters.filterString = m_filter;
    parameters.tagNames = m_filterTagNames;
    parameters.userGuids = m_filterUserGuids;
    parameters.offsetPosition = offset;
    parameters.offsetCount = PageSize;
    parameters.requireWriteable = m_requireWriteable;
    parameters.findOnlyTop = m_config->options() & int(ProjectFinderConfig::Options::FindOnlyTop);
    parameters.mode = m_mode == ProjectSemantics::RelevantFinder ? AppServer::ProjectClient::Relevant
                                                                 : AppServer::ProjectClient::Classic;

    // The client already keeps the busy object busy, so this signal waits until the client is
    // gone, whether or not a page arrived.
    busyObject()->runWhenIdle([this] { Q_EMIT projectListLoaded(); });
    client->listProjects(&parameters);
    client->setDone();
}

void ProjectListBackend::onPage(const QJsonArray& objects, int moreData, bool clean, int offset)
{
    // Advances by the size asked for, not by the number of projects received, which may be
    // smaller. If PageSize were 50, a page from offset 50 with 3 projects would still lead to 100.
    m_pageOffset = offset + PageSize;
    // Every project of a full page may be hidden by rights: the list goes on past it without
    // the user scrolling, and a reload applies the first page that shows something, so that the
    // rows which stay keep their objects and rows of an old filter still go.
    if (objects.isEmpty() && moreData == 1) {
        // continued must be true: clean alone would ask for offset 0 again and get the same empty
        // page. clean is passed on so that the page finally applied still replaces the old rows.
        busyObject()->runWhenIdle([this, clean] { requestPage(clean, true); });
        return;
    }
    onProjectList(objects, clean);
}

void ProjectListBackend::onProjectList(const QJsonArray& objects, bool clean)
{
    QStringList guids;
    // Keeps the first occurrence of each guid in page order. Both branches below rely on this:
    // appendRows() would list a repeated guid twice, and syncRows() uses positions in the list as
    // row numbers.
    QSet<QString> seen;
    for (const QJsonValue& value : objects) {
        const QString guid = value.toObject().value(QStringLiteral("guid")).toString();
        if (!guid.isEmpty() && !seen.contains(guid)) {
            seen.insert(guid);
            guids.append(guid);
        }
    }
    Q_EMIT m_model->beforeSync();
    if (clean)
        syncRows(guids);
    else
        appendRows(guids);
    m_scrolled = !clean;
    // Rows that stayed may show changed data of the same project.
    if (m_model->rowCount() > 0)
        Q_EMIT m_model->dataChanged(m_model->index(0), m_model->index(m_model->rowCount() - 1), {});
    Q_EMIT m_model->afterSync();
}

void ProjectListBackend::syncRows(const QStringList& guids)
{
    // Holds the guids not yet matched to a row. With rows A, B, C and the page C, A, D, the loop
    // removes B and leaves only D pending; D is appended, giving A, C, D, and the last loop moves
    // C to the front.
    QSet<QString> pending(guids.cbegin(), guids.cend());
    int row = 0;
    while (row < m_model->rowCount()) {
        if (pending.remove(m_model->item(row)->projectGuid()))
            ++row;
        else
            m_model->removeAt(row);
    }
    for (const QString& guid : guids) {
        if (pending.remove(guid))
            m_model->append(makeListItem(guid));
    }
    // Into the page's order; rows that stay keep their objects, so their delegates stay too.
    for (int target = 0; target < guids.size(); ++target) {
        // Rows before target are already in place, so from is never smaller than target.
        const int from = indexFromEntityGuid(guids.at(target));
        if (from != target)
            m_model->moveRow(from, target);
    }
}

void ProjectListBackend::appendRows(const QStringList& guids)
{
    QSet<QString> listed;
    for (const ProjectListDataItem* item : m_model->items())
        listed.insert(item->projectGuid());
    for (const QString& guid : guids) {
        // A project that moved up between two pages is already listed.
        if (!listed.contains(guid))
            m_model->append(makeListItem(guid));
    }
}

ProjectListDataItem* ProjectListBackend::makeListItem(const QString& guid)
{
    auto* item = new ProjectListDataItem(this);
    item->setSession(session());
    item->setProjectGuid(guid);
    return item;
}

void ProjectListBackend::onSessionChanged()
{
    // The signal covers a later login, the check below a session that is already logged in.
    connect(session(), &OrvoSession::sigLoggedIn, this, &ProjectListBackend::onLoggedIn);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void ProjectListBackend::onLoggedIn()
{
    clear();
    // Set only when empty, so a user read from the settings document is kept.
    if (m_config->filterUserGuid().isEmpty())
        m_config->setFilterUserGuid(session()->loggedInUserGuid());
    m_pageOffset = 0;
    // Without this, a second login could leave the former client connected and reporting the same
    // projects.
    releasePushClient();
    m_pushClient = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        AppServer::ProjectServer::staticName(), AppServer::ProjectCreate::staticSignature(),
        AppServer::ProjectCreate::eventName(AppServer::ProjectCreate::ProjectCreated)));
    connect(m_pushClient.data(), &AppServer::ProjectClient::sigPushProjectCreated, this,
            &ProjectListBackend::onPushProjectCreated);
}

void ProjectListBackend::onPushProjectCreated(const QString&, const QString& requestUserGuid)
{
    if (!session())
        return;
    const PushReload wanted =
        requestUserGuid == session()->loggedInUserGuid() ? PushReload::Always : PushReload::FirstPageOnly;
    // Pushes share one queued reload, and a later one can only strengthen it: another user's
    // project followed by the user's own gives Always, and the reverse order keeps Always.
    const bool waiting = m_pushReload != PushReload::None;
    if (wanted == PushReload::Always || !waiting)
        m_pushReload = wanted;
    if (!waiting)
        busyObject()->runWhenIdle([this] { runPushReload(); });
}

void ProjectListBackend::runPushReload()
{
    // Reset before the early return too; otherwise later pushes would take a reload to be waiting
    // and never queue one. A clean reload shrinks the list to one page, so another user's project
    // does not trigger it once further pages were appended.
    const PushReload reload = m_pushReload;
    m_pushReload = PushReload::None;
    // Decided now, not at the push: a next page in flight then has been applied.
    if (reload == PushReload::FirstPageOnly && m_scrolled)
        return;
    requestPage(true, false);
}

void ProjectListBackend::onConfigLoaded()
{
    // Also runs after the settings were reset by clear(), with all values in place, so one request
    // carries them together.
    if (session())
        loadEntityList(true);
}

void ProjectListBackend::releasePushClient()
{
    // Does nothing when there is no client, so it can run at the first login and again on
    // destruction.
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}
