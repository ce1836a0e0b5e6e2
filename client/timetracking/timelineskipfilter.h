#pragma once

#include <QSortFilterProxyModel>

class TimelineSkip;
template<class T>
class GenericModel;

// The collapsed stretches that overlap the viewport's open span (minTimestamp, maxTimestamp).
// It re-filters only when its bounds change, not on source changes.
class TimelineSkipFilter : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(qint64 minTimestamp READ minTimestamp)
    Q_PROPERTY(qint64 maxTimestamp READ maxTimestamp)

public:
    explicit TimelineSkipFilter(QObject* parent = nullptr);

    qint64 minTimestamp() const { return m_minTimestamp; }
    qint64 maxTimestamp() const { return m_maxTimestamp; }

    // Stores both and re-filters when either differs; no signal.
    void setTimestamps(qint64 min, qint64 max);

    // The skip behind proxy row index; null when there is none or the filter has not filtered yet.
    Q_INVOKABLE QObject* get(int index) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    mutable GenericModel<TimelineSkip>* m_skips = nullptr;
    qint64 m_minTimestamp = 0;
    qint64 m_maxTimestamp = 0;
};
