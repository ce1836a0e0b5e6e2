#pragma once

#include "session/sessionobject.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Turns the period selector's settings ("scale" with its offset, or an own range, and the text
// and tag filter) into one request for a person's efforts, and hands the answer on with the
// period that was asked for. Every call supersedes the ones before it: an answer or failure of
// an older request is dropped, so a slow month load can never overwrite the week asked for
// after it. GUI thread only.
class DateRangeSelectorHelper : public SessionObject
{
    Q_OBJECT

public:
    explicit DateRangeSelectorHelper(QObject* parent = nullptr);

public Q_SLOTS:
    // Asks for userGuid's efforts in the settings' period with queryProperties; commentFilter
    // filters the comments, settings "filterText" the full text, settings "filterTags" the tags.
    // Without a connected session nothing is sent, yet the call still supersedes older ones.
    void loadUserEfforts(const QString& userGuid, const QJsonObject& settings, const QStringList& queryProperties,
                         const QString& commentFilter);

Q_SIGNALS:
    // The answer of the latest request; clampBegin and clampEnd (UTC) bound the period asked.
    void effortList(const QJsonArray& effortObjects, const QDateTime& clampBegin, const QDateTime& clampEnd);
    // The latest request was refused or not answered in time.
    void loadFailed();

private:
    quint64 m_request = 0;
};
