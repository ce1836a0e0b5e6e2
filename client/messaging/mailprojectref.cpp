/*
 * Fetches the properties of one project and publishes them through setters that signal real
 * changes only. load() remembers the guid and sends a request; the answer runs through
 * onGetProjectProperties() into the setters. Beside these short requests a separate push client
 * stays subscribed after login, and its notice about the remembered guid starts load() again. A
 * session must be set first, as load() and subscribePushEvents() return at once without one.
 */
#include "mailprojectref.h"

#include "foundation/colortext.h"
#include "projects/projectclient.h"
#include "protocol/pushevent.h"
#include "session/orvosession.h"

#include <QJsonObject>

using AppServer::ProjectClient;
using AppServer::PushEvent;

MailProjectRef::MailProjectRef(QObject* parent)
    : QObject(parent)
{
}

MailProjectRef::~MailProjectRef()
{
    releasePushClient();
}

// Used by the destructor and before each new subscription, so that at most one push client is
// held. The QPointer turns null by itself if the client was destroyed earlier, and setDone() is
// then skipped.
void MailProjectRef::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient = nullptr;
}

void MailProjectRef::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    // Drops every connection from the old session to this object; otherwise a later login there
    // would still subscribe here.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        connect(session, &OrvoSession::sigLoggedIn, this, &MailProjectRef::subscribePushEvents);
        // A session that is already logged in may not emit sigLoggedIn again, so the subscription
        // is made at once.
        if (session->isLoggedIn())
            subscribePushEvents();
    }
    Q_EMIT sessionChanged();
}

void MailProjectRef::subscribePushEvents()
{
    releasePushClient();
    if (!m_session)
        return;
    m_pushClient = m_session->createClient<ProjectClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    m_pushClient->listenToPushEvent(PushEvent::makeId(QStringLiteral("ProjectServer"),
                                                      QStringLiteral("ProjectSetProperties"),
                                                      QStringLiteral("ProjectModified")));
    connect(m_pushClient, &ProjectClient::sigPushProjectModified, this, &MailProjectRef::onProjectModified);
}

// Other projects' changes are filtered out by guid; a match asks for all properties again instead
// of reading them from the push.
void MailProjectRef::onProjectModified(const QString& guid, const QString& requestUserGuid)
{
    Q_UNUSED(requestUserGuid)
    if (guid == m_loadedGuid)
        load(guid);
}

void MailProjectRef::load(const QString& guid)
{
    if (!m_session)
        return;
    // Stored before the request goes out, because the answer is compared with it. The same guid
    // skips only the signal and is still requested again, which is what onProjectModified() relies
    // on. The other properties keep their former values until the answer comes.
    if (guid != m_loadedGuid) {
        m_loadedGuid = guid;
        Q_EMIT loadedGuidChanged();
    }
    auto* client = m_session->createClient<ProjectClient>(OrvoSession::Main);
    if (!client)
        return;
    // A reference switched to another project meanwhile ignores this answer.
    connect(client, &ProjectClient::sigGetProjectProperties, this, [this, guid](const QJsonArray& objects) {
        if (guid == m_loadedGuid)
            onGetProjectProperties(objects);
    });
    client->getProjectProperties({guid}, {QStringLiteral("name"), QStringLiteral("displayId"),
                                          QStringLiteral("status"), QStringLiteral("priority"),
                                          QStringLiteral("color")});
    client->setDone();
}

void MailProjectRef::onGetProjectProperties(const QJsonArray& objects)
{
    // An empty answer leaves the displayed values as they are.
    if (objects.isEmpty())
        return;
    const QJsonObject object = objects.first().toObject();
    setName(object.value(QStringLiteral("name")).toString());
    // Going through QVariant accepts a JSON number as well as a numeric string: 42 and "42" both
    // give 42, while text that is no number gives 0.
    setProjectId(object.value(QStringLiteral("displayId")).toVariant().toInt());
    setStatus(ProjectSemantics::instance()->statusFromValue(object.value(QStringLiteral("status")).toString()));
    setPriority(ProjectSemantics::instance()->priorityFromValue(object.value(QStringLiteral("priority")).toString()));
    setColorFromString(object.value(QStringLiteral("color")).toString());
}

void MailProjectRef::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void MailProjectRef::setProjectId(int projectId)
{
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    Q_EMIT projectIdChanged();
}

void MailProjectRef::setStatus(ProjectSemantics::Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void MailProjectRef::setPriority(ProjectSemantics::Priority priority)
{
    if (priority == m_priority)
        return;
    m_priority = priority;
    Q_EMIT priorityChanged();
}

void MailProjectRef::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
}

void MailProjectRef::setColorFromString(const QString& text)
{
    setColor(colorFromHexString(text));
}
