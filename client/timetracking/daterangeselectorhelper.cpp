/*
 * Numbers each call, turns the settings into a period and filters, and sends them through a client
 * created for that call. The answer handler carries the call's number and bounds with it, so the
 * counter is the only state that calls share.
 */
#include "daterangeselectorhelper.h"

#include "foundation/datetimeutils.h"
#include "timetracking/timeeffortclient.h"

DateRangeSelectorHelper::DateRangeSelectorHelper(QObject* parent)
    : SessionObject(parent)
{
    busyObject()->setObjectName(QStringLiteral("DateRangeSelectorHelper"));
}

void DateRangeSelectorHelper::loadUserEfforts(const QString& userGuid, const QJsonObject& settings,
                                              const QStringList& queryProperties, const QString& commentFilter)
{
    // Counted before anything is sent: a request that cannot go out still supersedes the last.
    const quint64 request = ++m_latestRequest;
    if (!session())
        return;
    auto* client = session()->createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);

    QDateTime begin;
    QDateTime end;
    makeDateTimeRangeFromFilter(settings, begin, end);
    // Converted before the handler captures them, so the request and effortList carry the same
    // bounds.
    begin = begin.toUTC();
    end = end.toUTC();
    const QString filterText = settings.value(QStringLiteral("filterText")).toString();
    QStringList tags;
    for (const QJsonValue& tag : settings.value(QStringLiteral("filterTags")).toArray())
        tags.append(tag.toString());

    connect(client, &AppServer::TimeEffortClient::sigTimeEffortList, this,
            [this, request, begin, end](const QJsonArray& efforts) {
                // With calls 1 and 2 under way the counter is 2: answer 1 is dropped and answer 2
                // passes, whichever arrives first.
                if (request == m_latestRequest)
                    Q_EMIT effortList(efforts, begin, end);
            });
    client->listTimeEfforts(QString(), QString(), userGuid, begin, end, queryProperties, commentFilter, filterText,
                            tags);
    client->setDone();
}
