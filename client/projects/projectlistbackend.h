#pragma once

#include "framework/genericmodel.h"
#include "projects/projectlistdataitem.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>

namespace AppServer {
class ProjectClient;
}

// A searchable list of projects, a page at a time, in the server's order: the rows behind the
// project pickers. The server answers guids only; each row reads its project from the
// session's project cache, so a project shown in several lists is loaded once. The list starts
// again from the first page when the logged-in user creates a project.
//
// Paging moves with the answers: the next page starts where the last answered page ended, so a
// page that failed or got no answer is asked for again by the next request. The server may
// thin a page by rights, so a page may bring fewer rows than it asked for and the next one
// still starts a full page further on. A page that rights emptied entirely is passed over: the
// list asks for the next one by itself.
//
// Until the finder settings come, the list asks for open, pending and paused projects of every
// user, the ones changed last first.
//
// Page requests never overlap: each waits until the backend is idle. GUI thread only.
class ProjectListBackend : public SessionObject
{
    Q_OBJECT
    /// The rows; roles are ProjectListDataItem's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// Free text the projects must match (or a display number); reload to apply.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    /// Only projects the user may write; reload to apply.
    Q_PROPERTY(bool requireWriteable READ requireWriteable WRITE setRequireWriteable NOTIFY
                   requireWriteableChanged FINAL)

public:
    // Rows asked for per page.
    static constexpr int PageSize = 100;

    explicit ProjectListBackend(QObject* parent = nullptr);
    ~ProjectListBackend() override;

    GenericModelBase* model() const { return m_model; }
    GenericModel<ProjectListDataItem>* projects() const { return m_model; }
    QString filter() const { return m_filter; }
    bool requireWriteable() const { return m_requireWriteable; }
    // Where the next page starts: the rows the answered pages asked for.
    int pageOffset() const { return m_pageOffset; }

    void setFilter(const QString& filter);
    void setRequireWriteable(bool requireWriteable);

    // The guid of that row; empty outside the list.
    Q_INVOKABLE QString projectGuid(int index) const;
    // The first row of the project; -1 when it is not listed.
    Q_INVOKABLE int indexFromEntityGuid(const QString& projectGuid) const;
    // A dataChanged of that single row; nothing outside the list.
    Q_INVOKABLE void refreshIndex(int index);

public Q_SLOTS:
    // Asks for a page once the backend is idle: the first one when clean (the list then shows
    // only what it holds), else the next one. Nothing without a session.
    void loadEntityList(bool clean = true);
    void requestMoreData();
    void clear();
    // Applies a page: with clean the rows become the page's, keeping the row objects of the
    // projects that stay; without, the page's new projects are appended.
    void onProjectList(const QJsonArray& objects, bool clean);

Q_SIGNALS:
    void filterChanged();
    void requireWriteableChanged();
    // Once per page request, after its answer was applied or the request failed.
    void projectListLoaded();

protected:
    void onSessionChanged() override;

private:
    // A continued request asks for the page after the last answered one, also when clean.
    void requestPage(bool clean, bool continued);
    void onPage(const QJsonArray& objects, int moreData, bool clean, int offset);
    void onLoggedIn();
    void onPushProjectCreated(const QString& projectGuid, const QString& requestUserGuid);
    void releasePushClient();
    ProjectListDataItem* makeListItem(const QString& guid);
    void syncRows(const QStringList& guids);
    void appendRows(const QStringList& guids);

    GenericModel<ProjectListDataItem>* m_model = nullptr;
    QString m_filter;
    bool m_requireWriteable = false;
    int m_pageOffset = 0;
    QPointer<AppServer::ProjectClient> m_pushClient;
};
