#pragma once

#include <QSortFilterProxyModel>

class TimelineEvent;
template<class T>
class GenericModel;

// The events of one timeline row that the viewport (minTimestamp, maxTimestamp) shows. In bar
// mode it passes bars that overlap the open span (a bar that only touches it is outside); in
// point mode it passes points strictly inside it, and never a bar. It re-filters only when its
// bounds change, not on source changes.
class TimelineEventFilter : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(qint64 minTimestamp READ minTimestamp)
    Q_PROPERTY(qint64 maxTimestamp READ maxTimestamp)

public:
    // The mode is fixed for the filter's life: the row makes one filter of each.
    explicit TimelineEventFilter(bool specificTimeMode, QObject* parent = nullptr);

    qint64 minTimestamp() const { return m_minTimestamp; }
    qint64 maxTimestamp() const { return m_maxTimestamp; }
    bool specificTimeMode() const { return m_specificTimeMode; }

    // Stores both and re-filters when either differs; no signal.
    void setTimestamps(qint64 min, qint64 max);

    // The event behind proxy row index; null when there is none.
    Q_INVOKABLE QObject* get(int index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // The source as a list of events, looked up on first use.
    GenericModel<TimelineEvent>* events() const;

    const bool m_specificTimeMode;
    qint64 m_minTimestamp = 0;
    qint64 m_maxTimestamp = 0;
    mutable GenericModel<TimelineEvent>* m_events = nullptr;
};
