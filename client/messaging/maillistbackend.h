#pragma once

#include "framework/genericmodel.h"
#include "messaging/mailsemantics.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QPointer>
#include <QString>

class MailItem;
class MailListConfig;

namespace AppServer {
class MailClient;
}

// A paged list of internal messages of one kind: the user's newest, received, sent or favourite
// messages, the replies to one message, or the messages attached to one object. Pages of 10
// (1,000 for Related) are merged into the model without rebuilding it, so cards keep their
// state; message pushes insert new messages (the user's own ones too in the newest), count
// received ones (or take them in while the list is live), or follow favourites.
//
// Exact paging: the next-page offset moves only when a page has arrived, so a page that failed
// is asked for again and no message is skipped; loads of one list never overlap (they wait for
// the list's busy object). addMail ignores a message already shown. A reconnect reloads a list
// that was loaded once, since what was pushed meanwhile is lost.
//
// GUI thread only.
class MailListBackend : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// Search text passed to the server; a change reloads.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged FINAL)
    /// Replies: the message answered. Related: the object the messages are attached to.
    Q_PROPERTY(QString srcMailGuid READ srcMailGuid WRITE setSrcMailGuid NOTIFY srcMailGuidChanged FINAL)
    Q_PROPERTY(MailListConfig* config READ config CONSTANT FINAL)
    Q_PROPERTY(MailSemantics::Type type READ type WRITE setType NOTIFY typeChanged FINAL)
    /// Received messages announced since the last page arrived (Inbound lists only).
    Q_PROPERTY(int numPendingMails READ numPendingMails NOTIFY numPendingMailsChanged FINAL)
    /// The list is on screen: an Inbound list takes a received message in at once where a reload
    /// would put it (at the top, while the newest come first by arrival or time and no search
    /// narrows the list), and counts it otherwise.
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged FINAL)

public:
    // The kinds of list are the message vocabulary's.
    using Type = MailSemantics::Type;

    static constexpr int PageSize = 10;
    static constexpr int RelatedPageSize = 1000;

    explicit MailListBackend(QObject* parent = nullptr);
    ~MailListBackend() override;

    GenericModelBase* model() const { return m_model; }
    GenericModel<MailItem>* items() const { return m_model; }
    QString filter() const { return m_filter; }
    void setFilter(const QString& filter);
    QString srcMailGuid() const { return m_srcMailGuid; }
    void setSrcMailGuid(const QString& guid);
    MailListConfig* config() const { return m_config; }
    Type type() const { return m_type; }
    void setType(Type type);
    int numPendingMails() const { return m_numPendingMails; }
    bool live() const { return m_live; }
    void setLive(bool live);
    // Where the next page starts.
    int nextOffset() const { return m_nextOffset; }
    // Reply lists of message items never subscribe; set before the session.
    void setPushSubscriptionsEnabled(bool enabled) { m_pushEnabled = enabled; }

    // The first item of that guid, or null; index receives its row (the row count when none).
    MailItem* mailItemFromGuid(const QString& guid, int* index = nullptr) const;

public Q_SLOTS:
    // Clean: from the first page; else the next page. Runs once the list is idle.
    void loadMailList(bool clean = true);
    void requestMoreData() { loadMailList(false); }
    void clear();
    void subscribePushEvents();
    // A guid already shown is ignored.
    void addMail(const QString& mailGuid);
    void removeMail(const QString& mailGuid);
    void refreshMail(const QString& mailGuid);
    void favoriteMail(const QString& mailGuid);
    void unfavoriteMail(const QString& mailGuid);
    void mailRead(const QString& mailGuid);
    void markAllAsRead();
    void onMailList(const QJsonArray& objects, bool clean);
    void onPushMailCreated(const QString& guid, const QString& srcMailGuid, const QString& relatedObjGuid,
                           const QString& sender, const QStringList& recipients);
    void onPushMailModified(const QString& guid, const QString& requestUserGuid);
    void onPushMailFavoriteStateChanged(const QString& guid, bool favoriteState);

Q_SIGNALS:
    void filterChanged();
    void typeChanged();
    void srcMailGuidChanged();
    // A clean load has been merged.
    void refreshDone();
    // A push put a message at the top of a Recent list.
    void newIncomingMail(MailItem* mail);
    void numPendingMailsChanged();
    void liveChanged();

protected:
    void onSessionChanged() override;

private:
    void runLoad(bool clean);
    void onPage(const QJsonArray& objects, int moreData, bool clean, int offset, int pageSize);
    MailItem* createItem(const QString& guid);
    void insertAtTop(const QString& guid);
    AppServer::MailClient* requestClient() const;
    void releasePushClient();
    void setNumPendingMails(int count);
    // Whether a new message belongs at the top: newest first, by arrival or time, unsearched.
    bool newestOnTop() const;

    QPointer<AppServer::MailClient> m_pushClient;
    GenericModel<MailItem>* m_model = nullptr;
    QString m_filter;
    MailListConfig* m_config = nullptr;
    QString m_srcMailGuid;
    Type m_type = MailSemantics::Undefined;
    bool m_pushEnabled = true;
    int m_numPendingMails = 0;
    bool m_live = false;
    int m_nextOffset = 0;
    // A page was asked for: the list is on show and reloads after a reconnect.
    bool m_shown = false;
};
