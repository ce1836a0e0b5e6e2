/*
 * Asks the server for the start and finish of given efforts and shows them as timeline bars. A
 * session and a guid must be set before setBlockingEfforts(), which otherwise does nothing. The
 * answer arrives through a signal in onGetTimeEffortProperties(), which replaces the bars shown so
 * far.
 */
#include "timeblockingtask.h"

#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "session/orvosession.h"
#include "timetracking/timeeffortclient.h"

#include <QJsonObject>
#include <QVector>

TimeBlockingTask::TimeBlockingTask(QObject* parent)
    : QObject(parent)
    , m_blockingEfforts(new GenericModel<TimelineEvent>(this))
{
}

void TimeBlockingTask::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void TimeBlockingTask::setBlockingEfforts(const QStringList& effortGuids)
{
    if (!m_session || m_guid.isEmpty())
        return;
    auto* client = m_session->createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!client)
        return;
    // Connected before the request goes out, so that the answer finds its receiver.
    connect(client, &AppServer::TimeEffortClient::sigGetTimeEffortProperties, this,
            &TimeBlockingTask::onGetTimeEffortProperties);
    client->getTimeEffortProperties(effortGuids, {QStringLiteral("startDate"), QStringLiteral("finishDate")});
    client->setDone();
}

void TimeBlockingTask::onGetTimeEffortProperties(const QJsonArray& objects)
{
    // Read once, so all running efforts in one answer end at the same second.
    const qint64 now = LocalClock::nowUtc().toSecsSinceEpoch();
    QVector<TimelineEvent*> bars;
    bars.reserve(objects.size());
    for (const QJsonValue& value : objects) {
        const QJsonObject effort = value.toObject();
        const QDateTime begin = utcDateTimeFromString(effort.value(QLatin1String("startDate")).toString());
        const QDateTime end = utcDateTimeFromString(effort.value(QLatin1String("finishDate")).toString());
        // A running effort has no finish yet: it blocks up to now.
        bars.append(new TimelineEvent(this, begin.isValid() ? begin.toSecsSinceEpoch() : 0,
                                      end.isValid() ? end.toSecsSinceEpoch() : now,
                                      effort.value(QLatin1String("guid")).toString(),
                                      TimelineSemantics::RelatedType::TimeEffort, 0, QString(), QStringList()));
    }
    // The old bars stay until the new ones are complete; an empty answer leaves the list empty.
    m_blockingEfforts->clear();
    m_blockingEfforts->append(bars);
}
