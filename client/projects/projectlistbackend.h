#pragma once

#include "framework/genericmodel.h"
#include "projects/projectlistdataitem.h"
#include "framework/projectsemantics.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QStringList>

class ProjectFinderConfig;

namespace AppServer {
class ProjectClient;
}

// A searchable list of projects, a page at a time, in the server's order: the rows behind the
// project finder and the project pickers. The server answers guids only; each row reads its
// project from the session's project cache, so a project shown in several lists is loaded once.
// The statuses, options and sorting come from the list's finder settings (config), whose loaded
// document starts the list again from the first page.
//
// Paging moves with the answers: the next page starts where the last answered page ended, so a
// page that failed or got no answer is asked for again by the next request. The server may
// thin a page by rights, so a page may bring fewer rows than it asked for and the next one
// still starts a full page further on. A page that rights emptied entirely is passed over: the
// list asks for the next one by itself.
//
// A new project starts the list again from the first page: always when the logged-in user made
// it, and for other users' projects only while the list shows just its first page, so that a
// user who scrolled down keeps the rows until the next search. However many projects arrive
// meanwhile, at most one such reload waits.
//
// Page requests never overlap: each waits until the backend and its settings document are idle.
// GUI thread only.
class ProjectListBackend : public SessionObject
{
    Q_OBJECT
    /// The rows; roles are ProjectListDataItem's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// Free text the projects must match (or a display number); reload to apply.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    /// The finder's saved settings: statuses, options, sorting. QML names its document.
    Q_PROPERTY(ProjectFinderConfig* config READ config CONSTANT FINAL)
    /// Tags every found project carries; reload to apply.
    Q_PROPERTY(QStringList filterTagNames READ filterTagNames WRITE setFilterTagNames NOTIFY filterChanged FINAL)
    /// Users by guid; reload to apply.
    Q_PROPERTY(QStringList filterUserGuids READ filterUserGuids WRITE setFilterUserGuids NOTIFY filterChanged FINAL)
    /// Classic or relevant search; a change empties the list.
    Q_PROPERTY(ProjectSemantics::FinderMode mode READ mode WRITE setMode NOTIFY modeChanged FINAL)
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
    ProjectFinderConfig* config() const { return m_config; }
    QString filter() const { return m_filter; }
    QStringList filterTagNames() const { return m_filterTagNames; }
    QStringList filterUserGuids() const { return m_filterUserGuids; }
    ProjectSemantics::FinderMode mode() const { return m_mode; }
    bool requireWriteable() const { return m_requireWriteable; }
    // Where the next page starts: the rows the answered pages asked for.
    int pageOffset() const { return m_pageOffset; }

    void setFilter(const QString& filter);
    void setFilterTagNames(const QStringList& names);
    void setFilterUserGuids(const QStringList& guids);
    void setMode(ProjectSemantics::FinderMode mode);
    void setRequireWriteable(bool requireWriteable);

    // The guid of that row; empty outside the list.
    Q_INVOKABLE QString projectGuid(int index) const;
    // The same, under the name the views share with the other entity lists.
    Q_INVOKABLE QString entityGuid(int index) const { return projectGuid(index); }
    // The first row of the project; -1 when it is not listed.
    Q_INVOKABLE int indexFromEntityGuid(const QString& projectGuid) const;
    // A dataChanged of that single row; nothing outside the list.
    Q_INVOKABLE void refreshIndex(int index);

public Q_SLOTS:
    // Asks for a page once the backend is idle: the first one when clean (the list then shows
    // only what it holds), else the next one. Nothing without a session.
    void loadEntityList(bool clean = true);
    void requestMoreData();
    // Empties the list; the page offset stays.
    void clear();
    // Applies a page: with clean the rows become the page's, keeping the row objects of the
    // projects that stay; without, the page's new projects are appended.
    void onProjectList(const QJsonArray& objects, bool clean);

Q_SIGNALS:
    void filterChanged();
    void modeChanged();
    void requireWriteableChanged();
    // Once per page request, after its answer was applied or the request failed.
    void projectListLoaded();

protected:
    void onSessionChanged() override;

private:
    // What the one waiting reload after new projects does.
    enum class PushReload
    {
        None,
        // Only while the list shows just its first page.
        FirstPageOnly,
        Always
    };

    // A continued request asks for the page after the last answered one, also when clean.
    void requestPage(bool clean, bool continued);
    void onPage(const QJsonArray& objects, int moreData, bool clean, int offset);
    void onLoggedIn();
    void onPushProjectCreated(const QString& projectGuid, const QString& requestUserGuid);
    void releasePushClient();
    void onConfigLoaded();
    void runPushReload();
    ProjectListDataItem* makeListItem(const QString& guid);
    void syncRows(const QStringList& guids);
    void appendRows(const QStringList& guids);

    GenericModel<ProjectListDataItem>* m_model = nullptr;
    ProjectFinderConfig* m_config = nullptr;
    QString m_filter;
    QStringList m_filterTagNames;
    QStringList m_filterUserGuids;
    ProjectSemantics::FinderMode m_mode = ProjectSemantics::ClassicFinder;
    bool m_requireWriteable = false;
    int m_pageOffset = 0;
    // Whether a next page was applied since the list last started from the first one.
    bool m_scrolled = false;
    PushReload m_pushReload = PushReload::None;
    QPointer<AppServer::ProjectClient> m_pushClient;
};
