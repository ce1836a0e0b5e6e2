/*
 * Charts the efforts of a backend per creator. A new effort backend or a loaded list starts a
 * short timer; when it fires, the creators' names are requested, and the answer is joined with the
 * efforts into one series per creator. The result goes into a data object that is also registered
 * on the session's web channel. Both an effort backend and a session must be set before an update
 * does anything.
 */
#include "timeeffortchartbackend.h"

#include "foundation/colortext.h"
#include "foundation/localclock.h"
#include "foundation/palette.h"
#include "framework/entitysemantics.h"
#include "session/orvosession.h"
#include "timetracking/timeeffortbackend.h"
#include "users/userclient.h"

#include <QJsonObject>
#include <QTimerEvent>
#include <QUuid>
#include <QWebChannel>

namespace {

constexpr int UpdateDelayMs = 33;
constexpr int UserNamesTimeoutMs = 60000;

// Indexes the answer by guid so that publish() can look up each creator directly; of two entries
// with the same guid the later one stays.
QJsonObject usersByGuid(const QJsonArray& users)
{
    QJsonObject result;
    for (const QJsonValue& user : users)
        result.insert(user.toObject().value(QStringLiteral("guid")).toString(), user);
    return result;
}

} // namespace

TimeEffortChartBackend::TimeEffortChartBackend(QObject* parent)
    : QObject(parent)
{
    // registerWithWebChannel() uses this name as the object's id, so it has to exist before a
    // session is set.
    setObjectName(QUuid::createUuid().toString(QUuid::WithBraces));
    connect(this, &TimeEffortChartBackend::effortBackendChanged, this, &TimeEffortChartBackend::scheduleUpdate);
}

TimeEffortChartBackend::~TimeEffortChartBackend()
{
    // m_data is a member and dies right after this body, so the channel has to let go of it first.
    unregisterFromWebChannel();
}

OrvoSession* TimeEffortChartBackend::session() const
{
    return m_session;
}

void TimeEffortChartBackend::setSession(OrvoSession* session)
{
    if (m_session == session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (m_session) {
        // The channel may not exist yet, in which case the direct call below does nothing and this
        // signal registers the data later.
        connect(m_session, &OrvoSession::webChannelStarted, this, &TimeEffortChartBackend::registerWithWebChannel);
        registerWithWebChannel();
    }
    Q_EMIT sessionChanged();
}

TimeEffortBackend* TimeEffortChartBackend::effortBackend() const
{
    return m_effortBackend;
}

void TimeEffortChartBackend::setEffortBackend(TimeEffortBackend* backend)
{
    if (m_effortBackend == backend)
        return;
    if (m_effortBackend)
        disconnect(m_effortBackend, nullptr, this, nullptr);
    m_effortBackend = backend;
    if (m_effortBackend)
        connect(m_effortBackend, &TimeEffortBackend::loaded, this, &TimeEffortChartBackend::scheduleUpdate);
    // The constructor connected this signal to scheduleUpdate(), so a backend that has already
    // loaded its list is charted without waiting for the next one.
    Q_EMIT effortBackendChanged();
}

void TimeEffortChartBackend::registerWithWebChannel()
{
    if (m_session && m_session->webChannel())
        m_session->webChannel()->registerObject(objectName(), &m_data);
}

void TimeEffortChartBackend::unregisterFromWebChannel()
{
    if (m_session && m_session->webChannel())
        m_session->webChannel()->deregisterObject(&m_data);
}

void TimeEffortChartBackend::scheduleUpdate()
{
    // Each trigger restarts the wait: triggers at 0 and 20 ms lead to a single update at about 53
    // ms.
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = startTimer(UpdateDelayMs, Qt::CoarseTimer);
}

void TimeEffortChartBackend::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId)
        return;
    // startTimer() repeats until killed; the zero tells scheduleUpdate() that no timer is pending.
    killTimer(m_timerId);
    m_timerId = 0;
    update();
}

void TimeEffortChartBackend::update()
{
    if (!m_effortBackend || !m_session)
        return;
    auto* client = m_session->createClient<AppServer::UserClient>(OrvoSession::Main);
    if (!client)
        return;
    // The number, the creators and the guarded backend pointer are captured by the answer's
    // handler. If update 2 is sent before the answer to update 1 arrives, that answer finds
    // m_update at 2 and is dropped.
    const quint64 update = ++m_update;
    const QMultiMap<QString, QString> snapshot = m_effortBackend->effortGuidsByCreator;
    const QPointer<TimeEffortBackend> efforts = m_effortBackend;
    connect(client, &AppServer::UserClient::sigGetUserProperties, this,
            [this, update, snapshot, efforts](const QJsonArray& users) {
                // A newer update asked again, or the records to chart are gone.
                if (update != m_update || !efforts)
                    return;
                publish(snapshot, *efforts, users);
            });
    client->getUserProperties(snapshot.uniqueKeys(),
                              {QStringLiteral("firstname"), QStringLiteral("lastname"), QStringLiteral("username")},
                              UserNamesTimeoutMs);
    client->setDone();
}

void TimeEffortChartBackend::publish(const QMultiMap<QString, QString>& effortsByCreator,
                                     const TimeEffortBackend& efforts, const QJsonArray& users)
{
    const QDateTime now = LocalClock::nowUtc();
    const QJsonObject userObjects = usersByGuid(users);
    QJsonArray series;
    QStringList userGuids;
    // uniqueKeys() comes in ascending order, which fixes the order of the series and of
    // m_userGuids alike.
    for (const QString& creator : effortsByCreator.uniqueKeys()) {
        if (creator.isEmpty())
            continue;
        QJsonArray spans;
        qint64 seconds = 0;
        for (const QString& effortGuid : effortsByCreator.values(creator)) {
            const TimeEffortPtr effort = efforts.timeEffortFromGuid(effortGuid);
            // The guids come from the snapshot but the records are looked up now, so an effort
            // that a later list no longer has is skipped. A creator with no task efforts still
            // gets a series, with no spans and 0 seconds.
            if (!effort || effort->contextEntityType != EntitySemantics::EntityTask)
                continue;
            const QDateTime end = effort->finishDate.isNull() ? now : effort->finishDate;
            spans.append(QJsonArray{effort->startDate.toMSecsSinceEpoch(), end.toMSecsSinceEpoch()});
            // Spans are in milliseconds, the sum in seconds: an effort from 10:00:00 to 10:01:30
            // adds 90. A start later than the end adds 0 instead of lowering the sum.
            seconds += std::max<qint64>(0, effort->startDate.secsTo(end));
        }
        // A creator missing from the answer gives an empty object, so the series stays, with "@"
        // as its displayId and a blank name.
        const QJsonObject user = userObjects.value(creator).toObject();
        const QJsonObject meta{
            {QStringLiteral("color"),
             QLatin1Char('#') + colorToHexString(Palette::instance()->colorFromGuid(creator).rgba())},
            {QStringLiteral("displayId"), QLatin1Char('@') + user.value(QStringLiteral("username")).toString()},
            {QStringLiteral("name"), QStringLiteral("%1 %2").arg(user.value(QStringLiteral("firstname")).toString(),
                                                                 user.value(QStringLiteral("lastname")).toString())},
            {QStringLiteral("seconds"), seconds}};
        series.append(QJsonObject{{QStringLiteral("guid"), creator}, {QStringLiteral("efforts"), spans},
                                  {QStringLiteral("meta"), meta}});
        userGuids << creator;
    }
    m_data.setStackedAreaData(series);
    m_userGuids = userGuids;
    Q_EMIT userGuidsChanged();
}
