#include "daterangeselectorhelper.h"

#include "foundation/datetimeutils.h"
#include "protocol/dispatchresult.h"
#include "timetracking/timeeffortclient.h"

DateRangeSelectorHelper::DateRangeSelectorHelper(QObject* parent)
    : SessionObject(parent)
{
}

void DateRangeSelectorHelper::loadUserEfforts(const QString& userGuid, const QJsonObject& settings,
                                              const QStringList& queryProperties, const QString& commentFilter)
{
    const quint64 request = ++m_request;
    auto* client = session() ? session()->createClient<AppServer::TimeEffortClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    QDateTime begin;
    QDateTime end;
    makeDateTimeRangeFromFilter(settings, begin, end);
    begin = begin.toUTC();
    end = end.toUTC();
    QStringList tags;
    for (const QJsonValue& tag : settings.value(QStringLiteral("filterTags")).toArray())
        tags << tag.toString();
    const QString filterText = settings.value(QStringLiteral("filterText")).toString();

    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortList, this,
            [this, request, begin, end](const QJsonArray& efforts) {
                if (request == m_request)
                    Q_EMIT effortList(efforts, begin, end);
            });
    const auto failed = [this, request] {
        if (request == m_request)
            Q_EMIT loadFailed();
    };
    connect(client, &AppServer::ClientModule::sigError, this, failed);
    connect(client, &AppServer::ClientModule::sigTimeout, this, failed);
    client->listTimeEfforts(QString(), QString(), userGuid, begin, end, queryProperties, commentFilter, filterText,
                            tags);
    client->setDone();
}
