#pragma once

#include "framework/genericmodel.h"
#include "messaging/mailsemantics.h"
#include "session/sessionobject.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

class MailListBackend;
class UserListDataItem;

// One internal message as the message cards show it: text, creation time in its human forms,
// date section, sender (a user, or the task or project the server wrote it for), favourite flag,
// the objects it is attached to, and its replies with their distinct senders.
//
// An answer is applied only while it is for the current mailGuid: an item reused for another
// message never shows the previous message's properties.
//
// GUI thread only.
class MailItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(QString mailGuid READ mailGuid WRITE setMailGuid NOTIFY mailGuidChanged FINAL)
    Q_PROPERTY(QString text READ text NOTIFY textChanged FINAL)
    Q_PROPERTY(QString timestamp READ timestamp NOTIFY timestampChanged FINAL)
    Q_PROPERTY(QString shortTimestamp READ shortTimestamp NOTIFY shortTimestampChanged FINAL)
    Q_PROPERTY(QString daysSince READ daysSince NOTIFY daysSinceChanged FINAL)
    /// "Heute", "Gestern", "Aktueller Monat", else the month (and year, for other years).
    Q_PROPERTY(QString dateSection READ dateSection NOTIFY dateSectionChanged FINAL)
    /// Sender names and text in one line, for searching and copying.
    Q_PROPERTY(QString fullText READ fullText FINAL)
    Q_PROPERTY(QString taskGuid READ taskGuid NOTIFY taskGuidChanged FINAL)
    Q_PROPERTY(QString projectGuid READ projectGuid NOTIFY projectGuidChanged FINAL)
    /// Local only: favourites are set on the server through the list.
    Q_PROPERTY(bool favorited READ favorited WRITE setFavorited NOTIFY favoritedChanged FINAL)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged FINAL)
    /// Its userGuid is empty when a task or project wrote the message.
    Q_PROPERTY(UserListDataItem* senderUser READ senderUser CONSTANT FINAL)
    /// The card's display state.
    Q_PROPERTY(MailSemantics::DelegateState state READ state WRITE setState NOTIFY stateChanged FINAL)
    Q_PROPERTY(MailListBackend* replies READ replies NOTIFY repliesChanged FINAL)
    Q_PROPERTY(GenericModelBase* distinctReplyUsers READ distinctReplyUsers NOTIFY repliesChanged FINAL)
    Q_PROPERTY(QJsonArray relatedTasks READ relatedTasks NOTIFY relatedTasksChanged FINAL)
    Q_PROPERTY(QJsonArray relatedProjects READ relatedProjects NOTIFY relatedProjectsChanged FINAL)
    Q_PROPERTY(QJsonArray relatedInvoices READ relatedInvoices NOTIFY relatedInvoicesChanged FINAL)
    Q_PROPERTY(QJsonArray relatedOffers READ relatedOffers NOTIFY relatedOffersChanged FINAL)
    Q_PROPERTY(MailItem* object READ object CONSTANT FINAL)
    Q_PROPERTY(QString isoDateTime READ isoDateTime NOTIFY timestampChanged FINAL)

public:
    explicit MailItem(QObject* parent = nullptr);

    // What lists and the item ask the server for.
    static const QStringList& properties();

    QString mailGuid() const { return m_mailGuid; }
    void setMailGuid(const QString& guid);
    QString text() const { return m_text; }
    QString timestamp() const;
    QString shortTimestamp() const;
    QString daysSince() const;
    QString dateSection() const;
    QString fullText() const;
    QString taskGuid() const { return m_taskGuid; }
    QString projectGuid() const { return m_projectGuid; }
    bool favorited() const { return m_favorited; }
    void setFavorited(bool favorited);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    UserListDataItem* senderUser() const { return m_senderUser; }
    MailSemantics::DelegateState state() const { return m_state; }
    void setState(MailSemantics::DelegateState state);
    MailListBackend* replies() const { return m_replies; }
    GenericModelBase* distinctReplyUsers() const { return m_distinctReplyUsers; }
    QJsonArray relatedTasks() const { return m_relatedTasks; }
    QJsonArray relatedProjects() const { return m_relatedProjects; }
    QJsonArray relatedInvoices() const { return m_relatedInvoices; }
    QJsonArray relatedOffers() const { return m_relatedOffers; }
    MailItem* object() { return this; }
    QString isoDateTime() const;
    QDateTime creationTime() const { return m_creationTime; }

    void setText(const QString& text);
    // UTC date-time text of the wire; unreadable text gives a null time.
    void setTimestamp(const QString& text);
    void setTaskGuid(const QString& guid);
    void setProjectGuid(const QString& guid);
    void setRelatedTasks(const QJsonArray& guids);
    void setRelatedProjects(const QJsonArray& guids);
    void setRelatedInvoices(const QJsonArray& guids);
    void setRelatedOffers(const QJsonArray& guids);

    // Asks for the properties of the current message.
    void loadProperties();
    // Applies one message object of the server.
    void refreshPropertiesFromObject(const QJsonObject& object);
    // Schedules a clean load of the replies, when they exist.
    void loadReferencedContent();

    // Creates the reply list once.
    Q_INVOKABLE void initReplyBackend();
    // Announces the times anew, so relative texts advance; the card calls it as relativeTimeTick ticks.
    Q_INVOKABLE void refreshTimestamp();
    // Loads the reply list (the messages this one answers) unless it was asked for since the
    // message was set: a card that shows a message of a page names what it answers.
    Q_INVOKABLE void loadRepliesOnce();

public Q_SLOTS:
    // The properties and the replies; loaded() once all of it has answered or expired.
    void load();
    void onRepliesRefreshed();

Q_SIGNALS:
    void mailGuidChanged();
    void textChanged();
    void timestampChanged();
    void shortTimestampChanged();
    void daysSinceChanged();
    void dateSectionChanged();
    void taskGuidChanged();
    void projectGuidChanged();
    void favoritedChanged();
    void selectedChanged();
    void stateChanged();
    void repliesChanged();
    void relatedTasksChanged();
    void relatedProjectsChanged();
    void relatedInvoicesChanged();
    void relatedOffersChanged();
    void loaded();

private:
    void applyAnswer(const QString& askedGuid, const QJsonArray& objects);
    void setCreator(const QString& creator, const QString& creatorType);
    void scheduleReplyLoad();

    QString m_mailGuid;
    QString m_text;
    QDateTime m_creationTime;
    UserListDataItem* m_senderUser = nullptr;
    bool m_favorited = false;
    bool m_selected = false;
    // The reply list was asked for since the guid was set.
    bool m_repliesAsked = false;
    MailSemantics::DelegateState m_state = MailSemantics::Collapsed;
    MailListBackend* m_replies = nullptr;
    GenericModel<UserListDataItem>* m_distinctReplyUsers = nullptr;
    QJsonArray m_relatedTasks;
    QJsonArray m_relatedProjects;
    QJsonArray m_relatedInvoices;
    QJsonArray m_relatedOffers;
    QString m_taskGuid;
    QString m_projectGuid;
};
