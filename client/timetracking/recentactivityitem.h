#pragma once

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QObject>
#include <QSharedData>
#include <QSharedPointer>
#include <QString>

class GenericModelBase;
class OrvoEntity;
class TagObject;
class UserListDataItem;

// One entry of the recent-activity list: an effort's span with its comment, tag, user and the
// object it was booked on. The day lists show the same entries as the main list through objects
// that share one record (sharedCopy()), so a change made through one object is seen by all; the
// change signal comes only from the object whose setter ran.
//
// The texts are computed when read; an entry of a running effort keeps the end it was given.
// GUI thread only.
class RecentActivityItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime begin READ begin NOTIFY beginChanged)
    Q_PROPERTY(QDateTime end READ end NOTIFY endChanged)
    /// The end as "hh:mm".
    Q_PROPERTY(QString endTimeText READ endTimeText NOTIFY endChanged)
    /// "hh:mm - hh:mm".
    Q_PROPERTY(QString rangeTimeText READ rangeTimeText NOTIFY rangeTimeTextChanged)
    /// The span in words, in hours ("2 Stunden und 30 Minuten").
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationTextChanged)
    /// "01h 05m", "45s"; empty for a span of 0 seconds.
    Q_PROPERTY(QString shortDurationText READ shortDurationText NOTIFY shortDurationTextChanged)
    Q_PROPERTY(QString comment READ comment NOTIFY commentChanged)
    /// The section head of the entry's day: "Heute - …", "Gestern - …" or the date and the sum.
    Q_PROPERTY(QString dateSection READ dateSection NOTIFY dateSectionChanged)
    Q_PROPERTY(QString effortGuid READ effortGuid NOTIFY effortGuidChanged)
    /// Shared by all entries of the tag; null for none.
    Q_PROPERTY(TagObject* tag READ tag NOTIFY tagChanged)
    /// Shared by all entries of the user; null for none.
    Q_PROPERTY(UserListDataItem* user READ user NOTIFY userChanged)
    /// The booked-on object, shared by all its entries; null for none.
    Q_PROPERTY(OrvoEntity* context READ context NOTIFY contextChanged)
    /// The entry itself, for delegates.
    Q_PROPERTY(RecentActivityItem* object READ object CONSTANT)

public:
    explicit RecentActivityItem(GenericModelBase* parent = nullptr);

    // A new object over this entry's record, owned by whoever lists it.
    RecentActivityItem* sharedCopy() const;

    QDateTime begin() const { return d->begin; }
    QDateTime end() const { return d->end; }
    QString endTimeText() const;
    QString rangeTimeText() const;
    QString durationText() const;
    QString shortDurationText() const;
    QString comment() const { return d->comment; }
    QString dateSection() const { return d->dateSection; }
    QString effortGuid() const { return d->effortGuid; }
    TagObject* tag() const { return d->tag.data(); }
    UserListDataItem* user() const { return d->user.data(); }
    OrvoEntity* context() const { return d->context.data(); }
    RecentActivityItem* object() { return this; }
    // Seconds from begin to end; 0 rather than negative.
    qint64 seconds() const;

    // Each does nothing for an equal value (pointers compare by object).
    void setBegin(const QDateTime& begin);
    void setEnd(const QDateTime& end);
    void setComment(const QString& comment);
    void setDateSection(const QString& section);
    void setEffortGuid(const QString& guid);
    void setTag(const QSharedPointer<TagObject>& tag);
    void setUser(const QSharedPointer<UserListDataItem>& user);
    void setContext(const QSharedPointer<OrvoEntity>& context);

Q_SIGNALS:
    void commentChanged();
    void dateSectionChanged();
    void beginChanged();
    void endChanged();
    void rangeTimeTextChanged();
    void durationTextChanged();
    void shortDurationTextChanged();
    void effortGuidChanged();
    void tagChanged();
    void userChanged();
    void contextChanged();

private:
    struct Data : QSharedData
    {
        QDateTime begin;
        QDateTime end;
        QString comment;
        QString dateSection;
        QString effortGuid;
        QSharedPointer<TagObject> tag;
        QSharedPointer<UserListDataItem> user;
        QSharedPointer<OrvoEntity> context;
    };

    void emitSpanChanged();

    QExplicitlySharedDataPointer<Data> d;
};
