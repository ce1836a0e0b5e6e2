#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>

class AbstractSettings;
class AsyncResult;
class MailConvo;
class ReloadCoalescer;

namespace AppServer {
class MailClient;
class UserClient;
}

// The logged-in user's conversations, one per partner, as the conversations page and the
// messages entry of the sidebar show them: the active ones and the archived ones, newest message
// first. Which partners are archived is the user's settings document "MailConvoBackend" on the
// server ({"archived": {partner guid: bool}}); archiving saves it, and the reload after the
// server's change notice moves the conversation. An unread conversation always stands among the
// active ones.
//
// Reloads at once on a trigger (one more after the answer for triggers meanwhile, see
// ReloadCoalescer): a new message with a known partner, a change of the newest message of an
// unread conversation, a new user, a settings change, and a reconnect (whose pushes in between
// are lost). The busy object is busy from a trigger until the answer of its reload.
//
// GUI thread only.
class MailConvoBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(GenericModelBase* convoModel READ convoModel CONSTANT FINAL)
    Q_PROPERTY(GenericModelBase* archivedModel READ archivedModel CONSTANT FINAL)
    /// Conversations whose newest message is unread.
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged FINAL)

public:
    explicit MailConvoBackend(QObject* parent = nullptr);
    ~MailConvoBackend() override;

    GenericModelBase* convoModel() const { return m_convoModel; }
    GenericModelBase* archivedModel() const { return m_archivedModel; }
    GenericModel<MailConvo>* convos() const { return m_convoModel; }
    GenericModel<MailConvo>* archivedConvos() const { return m_archivedModel; }
    int unreadCount() const { return m_unread.size(); }
    AbstractSettings* settings() const { return m_settings; }

    // Fails at once without session or connection; a refusal or time-out changes nothing.
    Q_INVOKABLE AsyncResult* load();
    // Only for a partner of an active (archive) or archived (unarchive) row; saves the document.
    Q_INVOKABLE void archive(const QString& partnerGuid);
    Q_INVOKABLE void unarchive(const QString& partnerGuid);
    // Whether a row of archivedModel has that partner.
    Q_INVOKABLE bool isArchived(const QString& partnerGuid) const;
    Q_INVOKABLE void archiveAll();
    Q_INVOKABLE void unarchiveAll();

    MailConvo* makeConvo(const QString& partnerGuid);

public Q_SLOTS:
    void refresh();
    void onPushMailCreated(const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid,
                           const QString& sender, const QStringList& recipients);
    void onPushMailModified(const QString& guid, const QString& requestUserGuid);

Q_SIGNALS:
    void unreadCountChanged();

protected:
    void onSessionChanged() override;

private:
    // Empties the conversations of the user who logged out.
    void forget();
    void subscribe();
    void releasePushClients();
    void applyConvos(const QJsonArray& objects);
    void setArchivedEntry(const QString& partnerGuid, bool archived);
    // Keeps the rows of partners still listed, in the order of partners.
    void syncModel(GenericModel<MailConvo>* model, const QStringList& partners,
                   const QHash<QString, QJsonObject>& objects);

    GenericModel<MailConvo>* m_convoModel = nullptr;
    GenericModel<MailConvo>* m_archivedModel = nullptr;
    QPointer<AppServer::MailClient> m_mailPushClient;
    QPointer<AppServer::UserClient> m_userPushClient;
    QSet<QString> m_partners;
    QSet<QString> m_unread;
    ReloadCoalescer* m_reloads = nullptr;
    AbstractSettings* m_settings = nullptr;
};
