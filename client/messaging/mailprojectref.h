/*
 * Declares an object that QML binds to for showing one project. QML sets the session and calls
 * load(); the properties then change as answers arrive, each with its own signal. loadedGuid is
 * read-only there and moves through load() alone, while the display values can also be written
 * directly. Such a write stays local and is replaced by the next answer.
 */
#pragma once

#include "framework/projectsemantics.h"

#include <QColor>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>

class OrvoSession;

namespace AppServer {
class ProjectClient;
}

// The display facts of one project a message is attached to (name, number, status, priority,
// colour), loaded on request and reloaded when the project changes, so a message card's project
// chip follows renames.
//
// GUI thread only.
class MailProjectRef : public QObject
{
    Q_OBJECT
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    Q_PROPERTY(QString loadedGuid READ loadedGuid NOTIFY loadedGuidChanged FINAL)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    Q_PROPERTY(int projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged FINAL)
    Q_PROPERTY(ProjectSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    Q_PROPERTY(ProjectSemantics::Priority priority READ priority WRITE setPriority NOTIFY priorityChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)

public:
    explicit MailProjectRef(QObject* parent = nullptr);
    ~MailProjectRef() override;

    OrvoSession* session() const { return m_session; }
    // Does not load anything itself: the loaded guid and display values survive a change of
    // session until load() is called or a push arrives.
    void setSession(OrvoSession* session);
    QString loadedGuid() const { return m_loadedGuid; }
    QString name() const { return m_name; }
    void setName(const QString& name);
    int projectId() const { return m_projectId; }
    // Takes the number shown to users; projects are requested and matched by guid, not by this
    // number.
    void setProjectId(int projectId);
    ProjectSemantics::Status status() const { return m_status; }
    void setStatus(ProjectSemantics::Status status);
    ProjectSemantics::Priority priority() const { return m_priority; }
    void setPriority(ProjectSemantics::Priority priority);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // Hexadecimal colour text; any other length gives an invalid colour.
    void setColorFromString(const QString& text);

public Q_SLOTS:
    // Returns before the values are there; watch the property signals for the result. Without a
    // session the call has no effect, and the guid is not remembered for later.
    void load(const QString& guid);
    // Runs on each login of the session and replaces the former push client.
    void subscribePushEvents();
    void onProjectModified(const QString& guid, const QString& requestUserGuid);
    void onGetProjectProperties(const QJsonArray& objects);

Q_SIGNALS:
    void sessionChanged();
    void loadedGuidChanged();
    void nameChanged();
    void projectIdChanged();
    void statusChanged();
    void priorityChanged();
    void colorChanged();

private:
    void releasePushClient();

    // Not owned. It turns null when the session is destroyed, which the null checks in load() and
    // subscribePushEvents() then catch.
    QPointer<OrvoSession> m_session;
    QPointer<AppServer::ProjectClient> m_pushClient;
    // The guid requested last, whether or not its answer has come; answers and pushes for another
    // guid are ignored.
    QString m_loadedGuid;
    QString m_name;
    int m_projectId = 0;
    // Zero until an answer or a write sets it; an answer that maps to zero as well emits no
    // statusChanged.
    ProjectSemantics::Status m_status = ProjectSemantics::Status(0);
    ProjectSemantics::Priority m_priority = ProjectSemantics::Priority(0);
    QColor m_color;
};
