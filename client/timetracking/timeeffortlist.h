#pragma once

#include "timetracking/timeeffortobject.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWeakPointer>

// One list answer turned into everything TimeEffortBackend shows of it: the records sorted by
// end, their lookups, the active effort and the sums. Making it costs tens of milliseconds at
// ten thousand efforts (JSON, strings, local dates, the maps, the sort), more than a frame, so
// the backend makes it on the thread pool: fromAnswer reads nothing but its arguments and the
// entity type registry, which is fixed before any client starts. The records are plain values
// behind shared pointers, so the GUI thread takes the finished list over by swapping the
// containers, and the list it gave up can be released off the GUI thread as well.
class TimeEffortList
{
public:
    struct Sums
    {
        qint64 all = 0;
        qint64 today = 0;
    };

    // The list of effortObjects (elements that are no JSON object are skipped) at the server's
    // clock serverClockUtc, loggedInUserGuid's first running effort in the answer's order being
    // the active one.
    // listedCreator: the creator the list was asked for (empty: any); a list keyed by its creator
    // carries no creator per effort, and its efforts are that one's.
    static TimeEffortList fromAnswer(const QJsonArray& effortObjects, const QDateTime& serverClockUtc,
                                     const QString& loggedInUserGuid, const QString& listedCreator);
    // The sums of efforts at nowUtc, the day being nowUtc's local day; a record without start
    // counts nothing.
    static Sums sumsAt(const QVector<TimeEffortPtr>& efforts, const QDateTime& nowUtc);

    // Latest end first; a running effort ends at the server's clock.
    QVector<TimeEffortPtr> efforts;
    QHash<QString, QWeakPointer<TimeEffortObject>> effortsByGuid;
    QMultiMap<QString, QString> effortGuidsByCreator;
    QMultiMap<QString, QString> effortGuidsByContext;
    QString activeContextGuid;
    QString activeEffortGuid;
    // The creators of the running efforts, each once, in the answer's order.
    QStringList activeCreators;
    Sums sums;
    QDateTime serverClock;
};
