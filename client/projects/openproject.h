#pragma once

#include "session/sessionobject.h"

#include <QPointer>
#include <QString>

class AsyncResult;
class DirtyObject;
class ProjectOverviewBackend;

// The editor of one project, loaded and saved as one unit with its parts (for now the overview).
// Also the way to create a project by name without a page: a fresh editor gets the overview's
// name, save() creates the project and then writes the overview, and projectGuid names the new
// project.
//
// A project counts as new while the editor has no project guid: a save that created the project
// but could not write its values keeps the guid, so saving again writes them and creates no
// second project. Every save succeeds only on the server's confirmation; a refusal keeps the
// response code as the result's error (ResponseText::Timeout when no answer came).
//
// GUI thread only.
class OpenProject : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(ProjectOverviewBackend* overviewBackend READ overviewBackend CONSTANT FINAL)
    /// The project edited; empty for a new one.
    Q_PROPERTY(QString projectGuid READ projectGuid WRITE setProjectGuid NOTIFY projectGuidChanged FINAL)
    /// Dirty while any part is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The editor itself, for delegates.
    Q_PROPERTY(OpenProject* object READ object CONSTANT FINAL)

public:
    explicit OpenProject(QObject* parent = nullptr);

    ProjectOverviewBackend* overviewBackend() const { return m_overview; }
    QString projectGuid() const { return m_projectGuid; }
    void setProjectGuid(const QString& guid);
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    OpenProject* object() { return this; }

public Q_SLOTS:
    // Loads the project once the editor is idle; while a load is pending every call returns its
    // result. An empty guid finishes at once without success.
    AsyncResult* load(const QString& guid);
    void refresh();
    // Creates the project first when it is new; emits created() or modified() on success. A
    // blank name fails at once with the overview's text and sends nothing.
    AsyncResult* save();
    // Nothing while busy.
    void clear();

Q_SIGNALS:
    void projectGuidChanged();
    void loaded();
    void created();
    void modified();
    void cleared();

private:
    void startLoad(AsyncResult* result, const QString& guid);
    // Succeeds with the new project's guid as the result.
    AsyncResult* createEntity();
    AsyncResult* saveEntity();
    void finishSave(AsyncResult* step, AsyncResult* result, void (OpenProject::*done)());

    ProjectOverviewBackend* m_overview = nullptr;
    DirtyObject* m_dirtyObject = nullptr;
    QString m_projectGuid;
    QPointer<AsyncResult> m_pendingLoad;
};
