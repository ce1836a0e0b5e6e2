#pragma once

#include "session/sessionobject.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Turns a period selection (the settings object of the activity and statistics pages: "scale",
// the offsets "day" … "year", "rangeBegin"/"rangeEnd", "filterText", "filterTags") into one
// request for the efforts a user booked in that period, and hands the answer on.
//
// Only the latest request counts: an answer of an earlier one that arrives later is dropped, so
// a month's answer never replaces the week asked for after it. A request that fails, times out
// or cannot be sent (no connection) brings no effortList. GUI thread only.
class DateRangeSelectorHelper : public SessionObject
{
    Q_OBJECT

public:
    explicit DateRangeSelectorHelper(QObject* parent = nullptr);

public Q_SLOTS:
    // The efforts of userGuid in the settings' period, with the properties asked for; the
    // comment filter and the full-text filter are sent as given.
    void loadUserEfforts(const QString& userGuid, const QJsonObject& settings, const QStringList& queryProperties,
                         const QString& commentFilter);

Q_SIGNALS:
    // The answer of the latest request, with the period asked for (UTC, end exclusive).
    void effortList(const QJsonArray& effortObjects, const QDateTime& clampBegin, const QDateTime& clampEnd);

private:
    quint64 m_latestRequest = 0;
};
