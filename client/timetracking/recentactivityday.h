#pragma once

#include <QDate>
#include <QExplicitlySharedDataPointer>
#include <QObject>
#include <QSharedData>
#include <QSharedPointer>
#include <QString>

class GenericModelBase;
class RecentActivityItem;
template<class T>
class GenericModel;

// One calendar day of the recent-activity list: its entries (objects sharing their records with
// the main list's entries) and the sum of their seconds. Objects made by sharedCopy() share the
// record, the day's entry list included, which lives as long as any of them.
//
// GUI thread only.
class RecentActivityDay : public QObject
{
    Q_OBJECT
    /// The entries whose end falls on the day.
    Q_PROPERTY(GenericModelBase* itemModel READ itemModel CONSTANT)
    Q_PROPERTY(QDate date READ date NOTIFY dateChanged)
    /// "dddd, d. MMM".
    Q_PROPERTY(QString dayLabel READ dayLabel NOTIFY dayLabelChanged)
    /// The day's sum in words, in hours.
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationTextChanged)
    /// The day itself, for delegates.
    Q_PROPERTY(RecentActivityDay* object READ object CONSTANT)

public:
    explicit RecentActivityDay(GenericModelBase* parent = nullptr);

    // A new object over this day's record.
    RecentActivityDay* sharedCopy() const;

    GenericModelBase* itemModel() const;
    GenericModel<RecentActivityItem>* items() const { return d->items.data(); }
    QDate date() const { return d->date; }
    QString dayLabel() const;
    QString durationText() const;
    qint64 durationSeconds() const { return d->durationSeconds; }
    RecentActivityDay* object() { return this; }

    void setDate(const QDate& date);
    void setDurationSeconds(qint64 seconds);
    // Lists an object sharing item's record and adds its seconds to the day's sum.
    void addItem(const RecentActivityItem& item);

Q_SIGNALS:
    void dateChanged();
    void dayLabelChanged();
    void durationTextChanged();

private:
    struct Data : QSharedData
    {
        QSharedPointer<GenericModel<RecentActivityItem>> items;
        QDate date;
        qint64 durationSeconds = 0;
    };

    QExplicitlySharedDataPointer<Data> d;
};
