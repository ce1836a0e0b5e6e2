#pragma once

#include "session/sessionobject.h"
#include "timelinesemantics.h"

#include <QString>
#include <QStringList>

class GenericModelBase;
class QSortFilterProxyModel;
class TimelineEvent;
class TimelineEventFilter;
class UserListDataItem;
template<class T>
class GenericModel;

// One row of the timeline: a person's efforts as bars, or an object's schedule as points (an
// estimated start, a due date). The row owns its events, its two event lists with their viewport
// filters and its user item.
//
// Events are added without model notices, so a fill of thousands costs one view rebuild: add them
// to a row the view has not seen yet (before the backend's endAdd()), or between the row's
// beginAdd() and endAdd().
//
// GUI thread only.
class TimelineRow : public SessionObject
{
    Q_OBJECT
    /// The bars, in time order once the backend has sorted them.
    Q_PROPERTY(GenericModelBase* timelineEvents READ timelineEvents CONSTANT)
    /// The bars that overlap the viewport.
    Q_PROPERTY(QSortFilterProxyModel* filteredTimelineEvents READ filteredTimelineEvents CONSTANT)
    /// The points.
    Q_PROPERTY(GenericModelBase* specificTimeEvents READ specificTimeEvents CONSTANT)
    /// The points inside the viewport.
    Q_PROPERTY(QSortFilterProxyModel* filteredSpecificTimeEvents READ filteredSpecificTimeEvents CONSTANT)
    /// The row's person; callers set its guid.
    Q_PROPERTY(UserListDataItem* user READ user CONSTANT)
    /// The caption, for example the total time.
    Q_PROPERTY(QString description READ description NOTIFY descriptionChanged)
    /// Lanes the row needs; the view makes it max(this, 1) row heights tall.
    Q_PROPERTY(uint maxEventDensity READ maxEventDensity NOTIFY maxEventDensityChanged)
    /// Total seconds of the row's efforts; the backend puts rows with more time first.
    Q_PROPERTY(qint64 secondsSum READ secondsSum NOTIFY secondsSumChanged)
    /// Icon shown in place of a user picture (for example "action/schedule").
    Q_PROPERTY(QString iconSource READ iconSource WRITE setIconSource NOTIFY iconSourceChanged)

public:
    explicit TimelineRow(QObject* parent = nullptr);

    GenericModelBase* timelineEvents() const;
    QSortFilterProxyModel* filteredTimelineEvents() const;
    GenericModelBase* specificTimeEvents() const;
    QSortFilterProxyModel* filteredSpecificTimeEvents() const;
    UserListDataItem* user() const { return m_user; }
    QString description() const { return m_description; }
    uint maxEventDensity() const { return m_maxEventDensity; }
    qint64 secondsSum() const { return m_secondsSum; }
    QString iconSource() const { return m_iconSource; }

    // Each stores and signals only a changed value.
    void setDescription(const QString& description);
    void setMaxEventDensity(int density);
    void setSecondsSum(qint64 seconds);
    void setIconSource(const QString& source);

    // A new event, owned by the row: a point when begin or end is 0, a bar otherwise. A begin
    // after the end is kept as given. No model notice (see the class comment).
    TimelineEvent* addEvent(qint64 begin, qint64 end, const QString& relatedGuid,
                            TimelineSemantics::RelatedType relatedType, int densityOffset,
                            const QString& description, const QStringList& tags);
    // Bracket additions to a row the view already shows: one reset of both event lists.
    void beginAdd();
    void endAdd();

    // Typed access for the backend's sorting, layout and neighbour walks.
    GenericModel<TimelineEvent>* bars() const { return m_bars; }
    GenericModel<TimelineEvent>* points() const { return m_points; }
    TimelineEventFilter* barFilter() const { return m_barFilter; }
    TimelineEventFilter* pointFilter() const { return m_pointFilter; }

Q_SIGNALS:
    void descriptionChanged();
    void maxEventDensityChanged();
    void secondsSumChanged();
    void iconSourceChanged();

private:
    GenericModel<TimelineEvent>* m_bars;
    TimelineEventFilter* m_barFilter;
    GenericModel<TimelineEvent>* m_points;
    TimelineEventFilter* m_pointFilter;
    UserListDataItem* m_user;
    QString m_description;
    uint m_maxEventDensity = 1;
    qint64 m_secondsSum = 0;
    QString m_iconSource;
};
