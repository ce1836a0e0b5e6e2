/*
 * Turns activity records into two linked lists, the single entries and the days their ends fall
 * on, and gives records with equal user, tag or object keys the same shared object. Both fills
 * pass a record through update() and resolve(); resolve() finds or makes the shared objects in the
 * maps and collects the booked-on ones to load again, which loadAll() does after the entries are
 * filled. Section heads are written only once a day's sum is complete, because they quote it.
 * populateRecentActivityFromTimeEfforts() feeds the appending fill from the effort list, one batch
 * of days per call.
 */
#include "recentactivitybackend.h"

#include "foundation/localclock.h"
#include "framework/entitysemantics.h"
#include "framework/genericmodel.h"
#include "session/orvoentity.h"
#include "session/orvosession.h"
#include "tags/tagobject.h"
#include "timetracking/recentactivityday.h"
#include "timetracking/recentactivityitem.h"
#include "timetracking/timeeffortbackend.h"
#include "session/userlistdataitem.h"

#include <QDebug>

#include <algorithm>

namespace {

// Shared objects go with the last entry that shows them; views may still read them during the
// event that dropped them.
template<class T>
QSharedPointer<T> makeSharedActivityObject()
{
    return QSharedPointer<T>(new T, &QObject::deleteLater);
}

// Reorders the model's items to the order of keyOf's positions and announces every row.
template<class T, class KeyOf>
void sortActivityByKeyPosition(GenericModel<T>* model, const QHash<QString, int>& position, KeyOf keyOf)
{
    // The vector is reordered behind the model's back, hence the notification after the sort. A
    // key missing from position would count as 0 and mix with the first row, so callers must pass
    // a position for each row present.
    QVector<T*>& items = model->bulkItems();
    std::stable_sort(items.begin(), items.end(), [&](const T* a, const T* b) {
        return position.value(keyOf(a)) < position.value(keyOf(b));
    });
    model->notifyAllRowsChanged();
}

// The caller passes one fixed now for a whole pass, so a running effort gets the same end, and
// thus the same day, wherever the pass asks, even around midnight.
QDateTime activityEndOf(const TimeEffortPtr& effort, const QDateTime& now)
{
    return effort->isRunning() ? now : effort->finishDateLocal;
}

} // namespace

RecentActivityBackend::RecentActivityBackend(QObject* parent)
    : QObject(parent)
    , m_items(new GenericModel<RecentActivityItem>(this))
    , m_days(new GenericModel<RecentActivityDay>(this))
{
    // The properties to ask for per type of booked-on object. A type without an entry here gives
    // resolve() an empty name list.
    m_contextPropertyNames.insert(
        EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask),
        {QStringLiteral("name"), QStringLiteral("displayId"), QStringLiteral("entityType"), QStringLiteral("color"),
         QStringLiteral("tags")});
    m_contextPropertyNames.insert(EntitySemantics::stringFromEntityType(EntitySemantics::EntityTag),
                                  {QStringLiteral("name")});
}

RecentActivityBackend::~RecentActivityBackend() = default;

GenericModelBase* RecentActivityBackend::itemModel() const
{
    return m_items;
}

GenericModelBase* RecentActivityBackend::dayModel() const
{
    return m_days;
}

void RecentActivityBackend::setSession(OrvoSession* session)
{
    if (session == m_session)
        return;
    // Shared objects get their session only when they are made, so those of the old session have
    // to leave the maps before the new one is set.
    clear();
    m_session = session;
    Q_EMIT sessionChanged();
}

void RecentActivityBackend::clear()
{
    m_items->clear();
    m_days->clear();
    m_users.clear();
    m_tags.clear();
    m_contexts.clear();
    // The index holds plain pointers to the days in m_days. Left filled, it would make the next
    // addActivityItems() put entries into days that are no longer listed.
    m_dayIndex.clear();
    m_effortToContext.clear();
}

QString RecentActivityBackend::contextObjectGuidFromEffortGuid(const QString& effortGuid) const
{
    qDebug() << "context of effort" << effortGuid << "among" << m_effortToContext;
    return m_effortToContext.value(effortGuid);
}

QString RecentActivityBackend::makeSectionName(const RecentActivityDay& day, const QDate& today)
{
    // Counts from the day to today: 3 May seen on 4 May gives 1, yesterday. A day in the future
    // gives a negative number and falls through to its date label.
    const qint64 daysAgo = day.date().daysTo(today);
    QString label;
    if (daysAgo == 0)
        label = tr("Heute");
    else if (daysAgo == 1)
        label = tr("Gestern");
    else
        label = day.dayLabel();
    return QStringLiteral("%1 - %2").arg(label, day.durationText());
}

void RecentActivityBackend::emitCountChanges(const Counts& before)
{
    // Comparing sizes is enough, since a fill only inserts into these maps and never removes.
    if (before.users != m_users.size())
        Q_EMIT distinctUserCountChanged();
    if (before.contexts != m_contexts.size())
        Q_EMIT distinctContextCountChanged();
}

void RecentActivityBackend::resolve(RecentActivityItem* item, const ActivityItem& record,
                                    QSet<OrvoEntity*>& reload)
{
    if (record.userGuid.isEmpty()) {
        item->setUser({});
    } else {
        // The reference is the map's own slot, null for a guid not met before, so the assignment
        // below also stores the new object for later records. Tags and contexts work the same way.
        QSharedPointer<UserListDataItem>& user = m_users[record.userGuid];
        if (!user) {
            user = makeSharedActivityObject<UserListDataItem>();
            user->setSession(m_session);
            user->setUserGuid(record.userGuid);
        }
        item->setUser(user);
    }

    if (record.tag.isEmpty()) {
        item->setTag({});
    } else {
        QSharedPointer<TagObject>& tag = m_tags[record.tag];
        if (!tag) {
            tag = makeSharedActivityObject<TagObject>();
            tag->setName(record.tag);
        }
        item->setTag(tag);
    }

    if (record.contextGuid.isEmpty()) {
        item->setContext({});
        return;
    }
    QSharedPointer<OrvoEntity>& context = m_contexts[record.contextGuid];
    if (context) {
        // Also reached when the object was made earlier in the same fill. Three records on one new
        // object load it through its guid first, and the set then holds it once for loadAll().
        reload.insert(context.data());
    } else {
        context = makeSharedActivityObject<OrvoEntity>();
        // Session and property names have to be in place before the guid, which starts the load.
        context->setSession(m_session);
        context->setPropertyNames(m_contextPropertyNames.value(record.contextEntityType));
        // Setting the guid loads the object.
        context->setGuid(record.contextGuid);
    }
    item->setContext(context);
}

// Used for new and for kept entries; the setters stay silent where a kept entry already has the
// value. The section head is not set here, since the day's sum is not known yet.
void RecentActivityBackend::update(RecentActivityItem* item, const ActivityItem& record, QSet<OrvoEntity*>& reload)
{
    item->setBegin(record.begin);
    item->setEnd(record.end);
    item->setComment(record.comment);
    item->setEffortGuid(record.effortGuid);
    resolve(item, record, reload);
}

// The plain pointers stay valid because m_contexts holds a reference to each object of its own.
void RecentActivityBackend::loadAll(const QSet<OrvoEntity*>& reload)
{
    for (OrvoEntity* entity : reload)
        entity->load();
}

void RecentActivityBackend::addActivityItems(const QVector<ActivityItem>& records)
{
    const Counts before = counts();
    QSet<OrvoEntity*> reload;
    QVector<RecentActivityDay*> newDays;
    for (const ActivityItem& record : records) {
        auto* item = new RecentActivityItem;
        update(item, record, reload);
        m_items->append(item);
        // The end decides the day: an effort from 23:00 to 00:30 stands under the second date. A
        // new slot starts as null and is filled through the reference.
        RecentActivityDay*& day = m_dayIndex[record.end.date()];
        if (!day) {
            day = new RecentActivityDay;
            day->setDate(record.end.date());
            newDays.append(day);
        }
        // Must follow update(), because the day adds the entry's seconds at this moment and shares
        // its record. Guids are not compared here, so a repeated one gives a second entry.
        day->addItem(*item);
        m_effortToContext.insert(record.effortGuid, record.contextGuid);
    }
    loadAll(reload);

    const QDate today = LocalClock::today();
    // Runs after all records are in, so the head shows the full sum. The heads are set through the
    // day's objects; the main list's entries share the records but emit no signal, which the row
    // notification below makes up for.
    for (RecentActivityDay* day : qAsConst(newDays)) {
        const QString section = makeSectionName(*day, today);
        for (RecentActivityItem* entry : day->items()->items())
            entry->setDateSection(section);
    }

    QVector<RecentActivityItem*>& items = m_items->bulkItems();
    std::stable_sort(items.begin(), items.end(),
                     [](const RecentActivityItem* a, const RecentActivityItem* b) { return a->end() > b->end(); });
    m_items->notifyAllRowsChanged();

    emitCountChanges(before);
    // Days are appended in the order their first record came.
    // populateRecentActivityFromTimeEfforts() passes later ends first and takes the last day as
    // the oldest shown.
    m_days->append(newDays);
}

// Works in two rounds, entries by effort guid and then days by date. Each round keeps the objects
// that match, removes the rest, appends what is new and sorts into the wanted order. The days come
// second because they are derived from the finished entry list.
void RecentActivityBackend::setActivityItems(const QVector<ActivityItem>& records)
{
    const Counts before = counts();

    QStringList keys;
    QHash<QString, int> position;
    for (int i = 0; i < records.size(); ++i) {
        const ActivityItem& record = records.at(i);
        m_effortToContext.insert(record.effortGuid, record.contextGuid);
        if (position.contains(record.effortGuid))
            continue;
        // Guids A, B, A, C give the positions A 0, B 1, C 2; the repeat takes no position.
        position.insert(record.effortGuid, keys.size());
        keys.append(record.effortGuid);
    }
    // The record of each key: the first one of its effort.
    QHash<QString, int> recordOf;
    // Walking backwards lets the lowest index overwrite later ones: with A at 0 and 2, first 2 is
    // stored, then 0.
    for (int i = records.size() - 1; i >= 0; --i)
        recordOf.insert(records.at(i).effortGuid, i);

    QSet<OrvoEntity*> reload;
    Q_EMIT m_items->beforeSync();
    QSet<QString> matched;
    // A copy, since removeAt() changes the model's list during the loop. row is the index in the
    // live model and moves on only past kept entries: with X, A, B and X gone, X is removed at row
    // 0, A then stands at 0 and B at 1.
    const QVector<RecentActivityItem*> current = m_items->items();
    int row = 0;
    for (RecentActivityItem* item : current) {
        const QString key = item->effortGuid();
        // The second test drops further entries with a guid already kept, which addActivityItems()
        // can have listed.
        if (position.contains(key) && !matched.contains(key)) {
            matched.insert(key);
            update(item, records.at(recordOf.value(key)), reload);
            ++row;
        } else {
            m_items->removeAt(row);
        }
    }
    for (const QString& key : qAsConst(keys)) {
        if (matched.contains(key))
            continue;
        auto* item = new RecentActivityItem;
        update(item, records.at(recordOf.value(key)), reload);
        m_items->append(item);
    }
    // New entries were appended at the end; this moves them between the kept ones.
    sortActivityByKeyPosition(m_items, position, [](const RecentActivityItem* item) { return item->effortGuid(); });
    Q_EMIT m_items->afterSync();
    loadAll(reload);

    // The days, in order of their first entry.
    QVector<QDate> dates;
    QHash<QDate, QVector<RecentActivityItem*>> entriesOf;
    for (RecentActivityItem* item : m_items->items()) {
        const QDate date = item->end().date();
        // Has to be asked before the operator[] below, which creates the date's slot.
        if (!entriesOf.contains(date))
            dates.append(date);
        entriesOf[date].append(item);
    }
    // Dates become ISO strings because the sort helper looks positions up by string.
    QHash<QString, int> datePosition;
    for (int i = 0; i < dates.size(); ++i)
        datePosition.insert(dates.at(i).toString(Qt::ISODate), i);

    const QDate today = LocalClock::today();
    Q_EMIT m_days->beforeSync();
    QSet<QDate> daysMatched;
    const QVector<RecentActivityDay*> currentDays = m_days->items();
    row = 0;
    for (RecentActivityDay* day : currentDays) {
        if (entriesOf.contains(day->date()) && !daysMatched.contains(day->date())) {
            daysMatched.insert(day->date());
            fillDay(day, entriesOf.value(day->date()), today);
            ++row;
        } else {
            m_days->removeAt(row);
        }
    }
    for (const QDate& date : qAsConst(dates)) {
        if (daysMatched.contains(date))
            continue;
        auto* day = new RecentActivityDay;
        day->setDate(date);
        fillDay(day, entriesOf.value(date), today);
        m_days->append(day);
    }
    sortActivityByKeyPosition(m_days, datePosition,
                   [](const RecentActivityDay* day) { return day->date().toString(Qt::ISODate); });
    Q_EMIT m_days->afterSync();

    // Built anew because removed days would leave stale pointers behind, and addActivityItems()
    // finds its days through this index.
    m_dayIndex.clear();
    for (RecentActivityDay* day : m_days->items())
        m_dayIndex.insert(day->date(), day);
    emitCountChanges(before);
}

void RecentActivityBackend::fillDay(RecentActivityDay* day, const QVector<RecentActivityItem*>& entries,
                                    const QDate& today)
{
    qint64 seconds = 0;
    for (const RecentActivityItem* entry : entries)
        seconds += entry->seconds();
    // Set before the head is made, since makeSectionName() reads it: entries of 3600 and 5400
    // seconds give a head showing 9000 seconds.
    day->setDurationSeconds(seconds);
    const QString section = makeSectionName(*day, today);
    QHash<QString, int> position;
    for (RecentActivityItem* entry : entries) {
        entry->setDateSection(section);
        position.insert(entry->effortGuid(), position.size());
    }

    GenericModel<RecentActivityItem>* own = day->items();
    Q_EMIT own->beforeSync();
    QSet<QString> present;
    const QVector<RecentActivityItem*> current = own->items();
    int row = 0;
    for (RecentActivityItem* item : current) {
        if (position.contains(item->effortGuid()) && !present.contains(item->effortGuid())) {
            present.insert(item->effortGuid());
            ++row;
        } else {
            own->removeAt(row);
        }
    }
    for (RecentActivityItem* entry : entries) {
        if (!present.contains(entry->effortGuid()))
            own->append(entry->sharedCopy());
    }
    // Kept objects read the record update() wrote through the main entry but emit nothing
    // themselves, so this row notification also announces their new values.
    sortActivityByKeyPosition(own, position, [](const RecentActivityItem* item) { return item->effortGuid(); });
    Q_EMIT own->afterSync();
}

bool populateRecentActivityFromTimeEfforts(const TimeEffortBackend* effortBackend, RecentActivityBackend* target,
                                           int dayLimit)
{
    if (!effortBackend || !target || effortBackend->efforts.isEmpty())
        return false;
    const QVector<TimeEffortPtr>& efforts = effortBackend->efforts;
    const QDateTime now = LocalClock::now();

    // The list is ordered by end, a running effort ending now, so the day an entry stands under
    // never rises along it. Continuing from the oldest day shown skips the running efforts at
    // the head: they stand under today, which is shown already.
    int first = 0;
    if (target->days()->rowCount() > 0) {
        // With 10 May as the oldest day shown, before is 9 May, and the loop stops at the first
        // effort standing under 9 May or earlier.
        const QDate before = target->days()->items().last()->date().addDays(-1);
        while (first < efforts.size() && activityEndOf(efforts.at(first), now).date() > before)
            ++first;
        if (first == efforts.size())
            return false;
    }

    QVector<RecentActivityBackend::ActivityItem> records;
    QDate runDate = activityEndOf(efforts.at(first), now).date();
    // Counts only days that have efforts, the first one included. With a dayLimit of 2 and efforts
    // on 9, 9, 7 and 6 May, the loop breaks at the 6th, so a day is not split between batches and
    // the result is true.
    int runs = 1;
    int index = first;
    for (; index < efforts.size(); ++index) {
        const TimeEffortPtr& effort = efforts.at(index);
        const QDateTime end = activityEndOf(effort, now);
        if (end.date() != runDate) {
            if (runs >= dayLimit)
                break;
            ++runs;
            runDate = end.date();
        }
        // The values follow the member order of ActivityItem. Several neighbours are strings, so a
        // swapped pair would still compile.
        records.append({effort->startDateLocal, end, effort->annotation, effort->creatorGuid, effort->tag,
                        effort->contextGuid,
                        EntitySemantics::stringFromEntityType(
                            static_cast<EntitySemantics::EntityType>(effort->contextEntityType)),
                        effort->guid});
    }
    target->addActivityItems(records);
    return index < efforts.size();
}
