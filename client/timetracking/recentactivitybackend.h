#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class GenericModelBase;
class OrvoEntity;
class OrvoSession;
class RecentActivityDay;
class RecentActivityItem;
class TagObject;
class TimeEffortBackend;
class UserListDataItem;
template<class T>
class GenericModel;

// The recent-activity list: efforts as entries grouped by the calendar day of their end, each
// with its span, comment, tag, user and the object it was booked on. Users, tags and booked-on
// objects are made once per guid or name and shared by every entry that shows them, until
// clear(); a booked-on object that shows up again is loaded once more per fill.
//
// Two ways to fill it: addActivityItems() appends days not shown yet (the editors, seven days at
// a time, through populateRecentActivityFromTimeEfforts()); setActivityItems() makes the list
// equal to a new set of efforts, keeping the entries that stay so delegates keep their state
// (the activity page after every load). Entries are told apart by their effort guid, so two
// efforts that begin in the same second are two entries.
//
// The backend holds no timers and follows no pushes: its users fill it again. GUI thread only.
class RecentActivityBackend : public QObject
{
    Q_OBJECT
    /// The client session; not owned. A change empties the list.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged)
    /// All entries.
    Q_PROPERTY(GenericModelBase* itemModel READ itemModel CONSTANT)
    /// The days.
    Q_PROPERTY(GenericModelBase* dayModel READ dayModel CONSTANT)
    /// Users met since the last clear(), also those no longer shown.
    Q_PROPERTY(int distinctUserCount READ distinctUserCount NOTIFY distinctUserCountChanged)
    /// Booked-on objects met since the last clear().
    Q_PROPERTY(int distinctContextCount READ distinctContextCount NOTIFY distinctContextCountChanged)

public:
    // One effort as the list takes it. Times are local; a running effort ends when the record
    // was made.
    struct ActivityItem
    {
        QDateTime begin;
        QDateTime end;
        QString comment;
        QString userGuid;
        // The tag's name; empty for none.
        QString tag;
        QString contextGuid;
        // "task", "tag", ...
        QString contextEntityType;
        QString effortGuid;
    };

    // The days the editors' lists add at a time.
    static constexpr int DaysPerBatch = 7;

    explicit RecentActivityBackend(QObject* parent = nullptr);
    ~RecentActivityBackend() override;

    OrvoSession* session() const { return m_session; }
    void setSession(OrvoSession* session);
    GenericModelBase* itemModel() const;
    GenericModelBase* dayModel() const;
    GenericModel<RecentActivityItem>* items() const { return m_items; }
    GenericModel<RecentActivityDay>* days() const { return m_days; }
    int distinctUserCount() const { return m_users.size(); }
    int distinctContextCount() const { return m_contexts.size(); }

    // Empties both lists, the shared users, tags and objects, and what was recorded per effort.
    void clear();
    // Appends the records as entries, latest end first over the whole list, and their days as
    // new days. Meant for days the list does not show yet: an entry added to a shown day gets no
    // section head.
    void addActivityItems(const QVector<ActivityItem>& records);
    // Makes the list equal to the records (in their order; the first record of an effort guid
    // counts) and the days equal to their ends' dates, in order of first appearance.
    void setActivityItems(const QVector<ActivityItem>& records);

    // "Heute - …", "Gestern - …" or "<dayLabel> - …", with the day's duration text.
    static QString makeSectionName(const RecentActivityDay& day, const QDate& today);

    // The object a fill recorded for the effort; empty for an effort no fill has seen.
    Q_INVOKABLE QString contextObjectGuidFromEffortGuid(const QString& effortGuid) const;

Q_SIGNALS:
    void sessionChanged();
    void distinctUserCountChanged();
    void distinctContextCountChanged();

private:
    struct Counts
    {
        int users;
        int contexts;
    };

    Counts counts() const { return {m_users.size(), m_contexts.size()}; }
    void emitCountChanges(const Counts& before);
    // Gives the entry its shared user, tag and object; an empty guid or name takes it off.
    void resolve(RecentActivityItem* item, const ActivityItem& record, QSet<OrvoEntity*>& reload);
    void update(RecentActivityItem* item, const ActivityItem& record, QSet<OrvoEntity*>& reload);
    static void loadAll(const QSet<OrvoEntity*>& reload);
    // The day's sum, the section head of its entries and its own list, from the main list's
    // entries of that day.
    void fillDay(RecentActivityDay* day, const QVector<RecentActivityItem*>& entries, const QDate& today);

    QPointer<OrvoSession> m_session;
    GenericModel<RecentActivityItem>* m_items;
    GenericModel<RecentActivityDay>* m_days;
    QMap<QString, QSharedPointer<UserListDataItem>> m_users;
    QMap<QString, QSharedPointer<TagObject>> m_tags;
    QMap<QString, QSharedPointer<OrvoEntity>> m_contexts;
    QMap<QDate, RecentActivityDay*> m_dayIndex;
    QHash<QString, QString> m_effortToContext;
    QMap<QString, QStringList> m_contextPropertyNames;
};

// Appends to target the efforts of effortBackend of at most dayLimit further days (by the day
// their entries stand under; a running effort stands under today), continuing before the oldest
// day target shows, or from the newest effort when it shows none. True when older efforts
// remain. Nothing happens, and false, for a null pointer or an empty list. A dayLimit below 1
// still takes one day.
bool populateRecentActivityFromTimeEfforts(const TimeEffortBackend* effortBackend, RecentActivityBackend* target,
                                           int dayLimit);
