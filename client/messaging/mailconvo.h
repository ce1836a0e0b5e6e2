#pragma once

#include "framework/entitysemantics.h"
#include "framework/genericmodel.h"
#include "session/sessionobject.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class AsyncResult;
class MailConvoItem;
class ReloadCoalescer;

namespace AppServer {
class MailClient;
}

// One conversation of internal messages between the logged-in user and a partner (a user, a
// group, or a task or project the messages were addressed to).
//
// As a row of the conversation list it carries the summary of the newest message only and is
// never loaded. As the open conversation (live) it holds the newest messages in itemModel, the
// newest at row 0, in windows of 50; pushes of new or changed messages reload the window last
// asked for (also one whose answer is still on its way) at once, one more time after the answer
// for pushes meanwhile (ReloadCoalescer), and so does a reconnect, whose pushes in between are
// lost.
//
// write() succeeds only when the server created the message, so the page keeps its input text
// otherwise.
//
// GUI thread only.
class MailConvo : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(MailConvo* object READ object CONSTANT FINAL)
    Q_PROPERTY(GenericModelBase* itemModel READ itemModel CONSTANT FINAL)
    Q_PROPERTY(QString partnerGuid READ partnerGuid NOTIFY partnerGuidChanged FINAL)
    Q_PROPERTY(QString senderGuid READ senderGuid NOTIFY senderGuidChanged FINAL)
    Q_PROPERTY(EntitySemantics::EntityType partnerType READ partnerType NOTIFY partnerTypeChanged FINAL)
    Q_PROPERTY(EntitySemantics::EntityType senderType READ senderType NOTIFY senderTypeChanged FINAL)
    Q_PROPERTY(QString text READ text NOTIFY textChanged FINAL)
    Q_PROPERTY(bool read READ read NOTIFY readChanged FINAL)
    /// UTC; invalid without a message.
    Q_PROPERTY(QDateTime timestamp READ timestamp NOTIFY timestampChanged FINAL)
    /// Whether message pushes are followed; the open conversation sets it.
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged FINAL)

public:
    // Messages per window step.
    static constexpr int PageSize = 50;

    explicit MailConvo(QObject* parent = nullptr);
    ~MailConvo() override;

    MailConvo* object() { return this; }
    GenericModelBase* itemModel() const { return m_itemModel; }
    GenericModel<MailConvoItem>* items() const { return m_itemModel; }
    QString partnerGuid() const { return m_partnerGuid; }
    QString senderGuid() const { return m_senderGuid; }
    EntitySemantics::EntityType partnerType() const { return m_partnerType; }
    EntitySemantics::EntityType senderType() const { return m_senderType; }
    QString text() const { return m_text; }
    bool read() const { return m_read; }
    QDateTime timestamp() const { return m_timestamp; }
    bool live() const { return m_live; }
    // The "msgGuid" of every message of the last window answer.
    QSet<QString> itemGuids() const { return m_itemGuids; }

    // Each setter emits its signal only on a change.
    void setPartnerGuid(const QString& guid);
    void setSenderGuid(const QString& guid);
    void setPartnerType(EntitySemantics::EntityType type);
    void setSenderType(EntitySemantics::EntityType type);
    void setText(const QString& text);
    void setRead(bool read);
    // Stored as UTC.
    void setTimestamp(const QDateTime& timestamp);
    // Renews or drops the push subscriptions.
    void setLive(bool live);

    // The newest offset + 50 messages into itemModel. An empty partner empties the list and
    // succeeds without asking. Fails at once without session or connection; a refusal or
    // time-out leaves the rows as they were.
    Q_INVOKABLE AsyncResult* load(int offset);
    Q_INVOKABLE AsyncResult* load() { return load(0); }
    // Sends text to the partner and the mentioned users (the partner first; a task or project
    // partner is also the related object). Successful only when the server created the message.
    Q_INVOKABLE AsyncResult* write(const QString& text, const QStringList& mentionedReceiverGuids);
    // Marks the shown unread messages of others read, here at once and on the server (in the
    // conversation with oneself also one's own).
    Q_INVOKABLE void markAsRead();
    // A missing key applies the empty value, so an empty object empties the summary.
    Q_INVOKABLE void fromJson(const QJsonObject& object);
    Q_INVOKABLE QJsonObject toJson() const;

    // A reload of the current window, at once or after the one on its way.
    void refresh();
    void clear();
    MailConvoItem* makeConvoItem(const QString& guid);

public Q_SLOTS:
    void updateSubscriptions();
    void onPushMailCreated(const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid,
                           const QString& sender, const QStringList& recipients);
    void onPushMailModified(const QString& guid, const QString& requestUserGuid);

Q_SIGNALS:
    void partnerGuidChanged();
    void senderGuidChanged();
    void partnerTypeChanged();
    void senderTypeChanged();
    void textChanged();
    void readChanged();
    void timestampChanged();
    void liveChanged();

protected:
    void onSessionChanged() override;

private:
    AppServer::MailClient* requestClient() const;
    void applyWindow(const QJsonArray& objects);
    void releasePushClient();
    AsyncResult* reloadWindow();

    GenericModel<MailConvoItem>* m_itemModel = nullptr;
    QString m_partnerGuid;
    QString m_senderGuid;
    EntitySemantics::EntityType m_partnerType = EntitySemantics::EntityAny;
    EntitySemantics::EntityType m_senderType = EntitySemantics::EntityAny;
    QString m_text;
    bool m_read = false;
    QDateTime m_timestamp;
    QPointer<AppServer::MailClient> m_pushClient;
    bool m_live = false;
    QSet<QString> m_itemGuids;
    // Messages the last load asked for. A reload asks for as many: the rows shown lag behind
    // while an older page is on its way, and a reload of those alone would drop that page again.
    int m_window = PageSize;
    ReloadCoalescer* m_reloads = nullptr;
};
