#include "projectlistbackend.h"

#include "projects/projectclient.h"
#include "projects/projectcreate.h"
#include "projects/projectsemantics.h"
#include "projects/projectserver.h"
#include "protocol/pushevent.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

namespace {

// What the list asks for until it has finder settings of its own.
const ProjectSemantics::Status ListedStatuses[] = {ProjectSemantics::Open, ProjectSemantics::InProgress,
                                                    ProjectSemantics::Paused};
const QString SortRole = QStringLiteral("lastModifiedTime");

} // namespace

ProjectListBackend::ProjectListBackend(QObject* parent)
    : SessionObject(parent)
    , m_model(new GenericModel<ProjectListDataItem>(this))
{
}

ProjectListBackend::~ProjectListBackend()
{
    releasePushClient();
}

void ProjectListBackend::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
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
    Q_EMIT m_model->dataChanged(row, row, {});
}

void ProjectListBackend::loadEntityList(bool clean)
{
    if (!session())
        return;
    busyObject()->runWhenIdle([this, clean] { requestPage(clean, false); });
}

void ProjectListBackend::requestMoreData()
{
    loadEntityList(false);
}

void ProjectListBackend::clear()
{
    m_model->clear();
}

void ProjectListBackend::requestPage(bool clean, bool continued)
{
    if (!session())
        return;
    auto* client = session()->createClient<AppServer::ProjectClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    const int offset = clean && !continued ? 0 : m_pageOffset;
    connect(client, &AppServer::ProjectClient::sigProjectList, this,
            [this, clean, offset](const QJsonArray& objects, int moreData) {
                onPage(objects, moreData, clean, offset);
            });

    AppServer::ProjectClient::ProjectListFilterParameters parameters;
    for (ProjectSemantics::Status status : ListedStatuses)
        parameters.statusFilter << ProjectSemantics::instance()->valueFromStatus(status);
    parameters.sortRole = SortRole;
    parameters.sortAscending = false;
    parameters.filterString = m_filter;
    parameters.offsetPosition = offset;
    parameters.offsetCount = PageSize;
    parameters.requireWriteable = m_requireWriteable;
    parameters.mode = AppServer::ProjectClient::Classic;

    busyObject()->runWhenIdle([this] { Q_EMIT projectListLoaded(); });
    client->listProjects(&parameters);
    client->setDone();
}

void ProjectListBackend::onPage(const QJsonArray& objects, int moreData, bool clean, int offset)
{
    m_pageOffset = offset + PageSize;
    // Every project of a full page may be hidden by rights: the list goes on past it without
    // the user scrolling, and a reload applies the first page that shows something, so that the
    // rows which stay keep their objects and rows of an old filter still go.
    if (objects.isEmpty() && moreData == 1) {
        busyObject()->runWhenIdle([this, clean] { requestPage(clean, true); });
        return;
    }
    onProjectList(objects, clean);
}

void ProjectListBackend::onProjectList(const QJsonArray& objects, bool clean)
{
    QStringList guids;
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
    Q_EMIT m_model->afterSync();
}

void ProjectListBackend::syncRows(const QStringList& guids)
{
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
    connect(session(), &OrvoSession::sigLoggedIn, this, &ProjectListBackend::onLoggedIn);
    if (session()->isLoggedIn())
        onLoggedIn();
}

void ProjectListBackend::onLoggedIn()
{
    clear();
    m_pageOffset = 0;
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
    if (session() && requestUserGuid == session()->loggedInUserGuid())
        loadEntityList(true);
}

void ProjectListBackend::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}
