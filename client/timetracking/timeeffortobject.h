#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

// One time effort as a list delivered it: a plain record, always held by shared pointer, never
// changed after it was read (a change on the server comes as a new list). The dates come in
// pairs: the UTC value of the wire and the same moment in local time, which the day sums and
// the views use. A finish date is null while the effort runs.
class TimeEffortObject
{
public:
    // The record of one element of a list answer. A missing key reads as an empty text or an
    // empty object; an empty "finishDate" leaves the effort running. Entity type names unknown
    // to the type registry give 0.
    static QSharedPointer<TimeEffortObject> fromJson(const QJsonObject& object);

    // Seconds from start to now while running; start to finish once finished. Never negative:
    // a finish not after the start, or a running effort that starts after now (a clock behind
    // the one that started it), counts 0, so no sum shrinks.
    qint64 duration(const QDateTime& now) const;
    // The seconds of the effort between dayStart and now, on the local dates; 0 when it ended
    // before dayStart (or at it), and 0 rather than negative when it starts after its end or
    // after now.
    qint64 durationToday(const QDateTime& dayStart, const QDateTime& now) const;
    bool isRunning() const { return finishDate.isNull(); }

    QString guid;
    QDateTime startDate;
    QDateTime finishDate;
    QDateTime startDateLocal;
    QDateTime finishDateLocal;
    QString annotation;
    // The tag's name; empty for none.
    QString tag;
    // The task or project the effort is recorded on.
    QString contextGuid;
    int contextEntityType = 0;
    QString creatorGuid;
    int creatorEntityType = 0;
};

using TimeEffortPtr = QSharedPointer<TimeEffortObject>;
