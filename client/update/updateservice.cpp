/*
 * Runs version checks and installations as two flows that share m_state and m_versionInfo.
 * checkForUpdates() creates an AsyncResult and stops the timer; the answer arrives in
 * onVersionJson() or onServerNotReachable(), and both end the result through finishCheck(), which
 * brings the timer back by way of resumePeriodicUpdates(). A successful answer stays in
 * m_versionInfo, and update() passes it to the installer, so a check has to come before an update.
 * The installer's signals return through connectPlatformUpdate(), which turns them into state,
 * progress and the service's own signals.
 */
#include "updateservice.h"

#include "checkupdateswebsocket.h"
#include "iplatformupdate.h"
#include "updateservicelinux.h"

#include "app/applocation.h"
#include "app/devoptions.h"
#include "app/serviceconfig.h"
#include "foundation/asyncresult.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonObject>
#include <QMetaEnum>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace {

const QString ResultUpToDate = QStringLiteral("up_to_date");
const QString ResultUpdateRequired = QStringLiteral("update_required");
const QString ResultNetworkError = QStringLiteral("network_error");
const QString ResultNotReachable = QStringLiteral("update_server_not_reachable");

// Missing or mistyped members become empty values instead of errors, because Qt's JSON conversions
// fall back to defaults.
UpdateService::VersionOption readVersionOption(const QJsonObject& object)
{
    UpdateService::VersionOption option;
    option.url = QUrl::fromUserInput(object.value(QLatin1String("url")).toString());
    option.sha256 = object.value(QLatin1String("hash")).toObject().value(QLatin1String("sha256")).toString();
    option.signature = QByteArray::fromBase64(object.value(QLatin1String("signature")).toString().toLatin1());
    return option;
}

// The cast keeps a minus sign out of the text, since a major number of 128 or more makes the
// packed int negative. Version 1.2.3 prints as 0x1020300, without a leading zero.
QString versionHex(int value)
{
    return QStringLiteral("0x") + QString::number(quint32(value), 16).toUpper();
}

} // namespace

UpdateService::UpdateService(QObject* parent)
    : QObject(parent)
    , m_periodicTimer(new QTimer(this))
    , m_checkTimeoutMs(CheckUpdatesWebSocket::DefaultTimeoutMs)
{
    // The timer is only configured here; it first starts when a check ends or someone calls
    // resumePeriodicUpdates().
    m_periodicTimer->setInterval(PeriodicTickMs);
    connect(m_periodicTimer, &QTimer::timeout, this, &UpdateService::onPeriodicUpdate);
    m_updateServerUrl = DevOptions::instance()->useLocalUpdater() ? QStringLiteral("wss://localhost")
                                                                  : ServiceConfig::current().updateServerUrl.toString();
    setPlatformUpdate(new UpdateServiceLinux(this));
}

UpdateService::~UpdateService() = default;

void UpdateService::setPlatformUpdate(IPlatformUpdate* platformUpdate)
{
    delete m_platformUpdate;
    m_platformUpdate = platformUpdate;
    if (!m_platformUpdate)
        return;
    m_platformUpdate->setParent(this);
    // mid(1) drops the program path and keeps the rest; an empty list stays empty. A new installer
    // gets the arguments here because setRestartArguments() may have run before it existed.
    m_platformUpdate->setRunArguments(m_restartArguments.mid(1));
    connectPlatformUpdate();
}

void UpdateService::connectPlatformUpdate()
{
    IPlatformUpdate* installer = m_platformUpdate;
    connect(installer, &IPlatformUpdate::downloadProgress, this, [this](qlonglong received, qlonglong total) {
        Q_EMIT downloadProgress(received, total);
        // A total of zero or below means the size is unknown, so progress stays 0 and nothing is
        // divided by zero. 512 of 2048 bytes give 25.
        setProgress(total > 0 ? double(received) / double(total) * 100.0 : 0.0);
    });
    connect(installer, &IPlatformUpdate::updateStarted, this, [this] {
        // Progress is reset before the state changes, so a view reacting to stateChanged() doesn't
        // read the figure of an earlier update.
        setProgress(0);
        setState(Updating);
        Q_EMIT updateStarted();
    });
    connect(installer, &IPlatformUpdate::networkError, this, [this] {
        qWarning() << "FAIL networkError while updating";
        setProgress(0);
        setState(Idle);
        Q_EMIT networkError();
    });
    connect(installer, &IPlatformUpdate::updateFailed, this, [this] {
        qWarning() << "FAIL updateFailed";
        setProgress(0);
        setState(Idle);
        Q_EMIT updateFailed();
    });
    connect(installer, &IPlatformUpdate::updateSucceeded, this, [this] {
        qDebug() << "OK updateSucceeded";
        // The 100 stays until the next update starts or fails.
        setProgress(100);
        setState(Idle);
        Q_EMIT updateSucceeded();
    });
}

void UpdateService::setVersion(int version)
{
    if (m_version == version)
        return;
    m_version = version;
    Q_EMIT versionChanged();
}

void UpdateService::setUpdateServerUrl(const QString& url)
{
    if (m_updateServerUrl == url)
        return;
    m_updateServerUrl = url;
    Q_EMIT updateServerUrlChanged();
}

// The installer gets its own list at once; the Linux one reads it when it builds the install job,
// so a change made during the download still counts.
void UpdateService::setRestartArguments(const QStringList& arguments)
{
    m_restartArguments = arguments;
    if (m_platformUpdate)
        m_platformUpdate->setRunArguments(arguments.mid(1));
}

bool UpdateService::periodicChecksActive() const
{
    return m_periodicTimer->isActive();
}

void UpdateService::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime UpdateService::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void UpdateService::setState(State state)
{
    // Several paths set Idle when the service is idle already; this check keeps them from sending
    // stateChanged() again.
    if (m_state == state)
        return;
    m_state = state;
    qDebug() << "UpdateService state" << QMetaEnum::fromType<State>().valueToKey(state);
    Q_EMIT stateChanged();
}

void UpdateService::setProgress(double progress)
{
    // Equal in qFuzzyCompare's sense counts as unchanged; 0 only equals 0.
    if (progress == m_progress || (m_progress != 0 && progress != 0 && qFuzzyCompare(progress, m_progress)))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

// Example: "1.2.3" gives 1 << 24 | 2 << 16 | 3 << 8 = 0x01020300, and "2.10" gives 0x020A0000. The
// lowest byte stays 0, so packed values compare in version order as long as each number fits its
// byte and the major stays below 128.
int UpdateService::packVersion(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    quint32 packed = 0;
    int index = 0;
    QRegularExpressionMatchIterator it = digits.globalMatch(text);
    while (it.hasNext() && index < 3) {
        // toUInt() gives 0 for a run of digits too large for 32 bits.
        const quint32 number = it.next().captured(1).toUInt();
        packed |= number << (24 - 8 * index);
        ++index;
    }
    return int(packed);
}

// An answer without latestVersion packs to 0, which is not above any local version from 0 up, so
// it later counts as up to date.
UpdateService::VersionInfo UpdateService::parseVersionInfo(const QJsonObject& result)
{
    VersionInfo info;
    info.latestVersion = packVersion(result.value(QLatin1String("latestVersion")).toString());
    info.latestCompatibleVersion = packVersion(result.value(QLatin1String("lastCompatibleVersion")).toString());
    info.full = readVersionOption(result.value(QLatin1String("full")).toObject());
    info.update = readVersionOption(result.value(QLatin1String("update")).toObject());
    return info;
}

AsyncResult* UpdateService::checkForUpdates(const QString& accountName)
{
    auto* result = new AsyncResult(this);
    m_accountName = accountName;
    suspendPeriodicUpdates();
    // Connected before any path can finish the result, so the schedule that was just suspended
    // comes back however this check ends.
    connect(result, &AsyncResult::finished, this, &UpdateService::resumePeriodicUpdates);

    if (DevOptions::instance()->alwaysPassUpdate()) {
        result->setResult(ResultUpToDate);
        result->setSuccess();
        result->setFinished();
        Q_EMIT upToDate();
        return result;
    }

    if (m_check) {
        // A late answer of the replaced check must not reach onVersionJson(), where it would
        // finish the new result.
        m_check->disconnect(this);
        m_check->deleteLater();
    }
    // The result of an earlier check that never got its answer ends now, without resuming the
    // periodic checks under the new one.
    if (m_result && !m_result->isFinished()) {
        disconnect(m_result, &AsyncResult::finished, this, &UpdateService::resumePeriodicUpdates);
        // No setSuccess() here, so whoever waits for the older check sees it end as a failure.
        m_result->setResult(ResultNotReachable);
        m_result->setFinished();
    }
    // Has to be set before the URL is judged, because onServerNotReachable() ends whatever
    // m_result points to.
    m_result = result;

    const QUrl url = QUrl::fromUserInput(m_updateServerUrl);
    qDebug() << "Update server" << url;
    const bool webSocket = url.scheme() == QLatin1String("ws") || url.scheme() == QLatin1String("wss");
    if (!webSocket || !ServiceConfig::isAllowedTransport(url)) {
        qWarning() << "FAIL No update check over" << url;
        // Ends the new result before it is returned, so the caller may receive one that is already
        // finished.
        onServerNotReachable();
        return result;
    }
    auto* check = new CheckUpdatesWebSocket(this);
    m_check = check;
    check->setTimeoutMs(m_checkTimeoutMs);
    setState(CheckingForUpdates);
    // Both signals are connected before the check starts, so that even an immediate answer is
    // caught.
    connect(check, &IUpdateCheck::versionInfo, this, &UpdateService::onVersionJson);
    connect(check, &IUpdateCheck::updateServerNotReachable, this, &UpdateService::onServerNotReachable);
    check->checkForUpdates(url, accountName);
    return result;
}

void UpdateService::finishCheck(const QString& text, bool success)
{
    // Keeps a result from ending twice. The pointer also turns null by itself once the result has
    // been deleted.
    if (!m_result || m_result->isFinished())
        return;
    m_result->setResult(text);
    // Success is set before setFinished() because slots on finished(), such as the one in
    // onPeriodicUpdate(), read it.
    if (success)
        m_result->setSuccess();
    m_result->setFinished();
}

void UpdateService::onVersionJson(const QJsonObject& answer)
{
    qDebug() << "VersionJson" << answer;
    // Only a JSON true passes; a missing member, the number 1 or the string "true" counts as
    // failure.
    if (answer.value(QLatin1String("success")) != QJsonValue(true)) {
        qWarning() << "FAIL";
        finishCheck(ResultNetworkError, false);
        setState(Idle);
        Q_EMIT networkError();
        return;
    }
    const VersionInfo info = parseVersionInfo(answer.value(QLatin1String("result")).toObject());
    // With the local version at 0, every positive latest version counts as newer. The running
    // version is really overwritten, and versionChanged() goes out.
    if (DevOptions::instance()->alwaysTriggerUpdate() && m_version != 0)
        setVersion(0);
    // Stored before any signal, so a slot on updateRequired() can call update() straight away and
    // the installer gets this answer.
    m_versionInfo = info;
    // Example: a local 1.2.3 (0x01020300) is below a remote 1.3.0 (0x01030000), so an update is
    // required. Equal or newer local versions are up to date.
    if (m_version < info.latestVersion) {
        qDebug() << "OK Update required: " << "Local:" << qPrintable(versionHex(m_version)) << "Remote:" << info;
        finishCheck(ResultUpdateRequired, true);
        setState(Idle);
        // Sent for checks begun by the timer too; onPeriodicUpdate() adds a second signal that
        // carries true.
        Q_EMIT updateRequired(false);
    } else {
        qDebug() << "OK Up-to-date:" << info;
        finishCheck(ResultUpToDate, true);
        setState(Idle);
        Q_EMIT upToDate();
    }
}

// Serves both a URL refused in checkForUpdates() and a transport that got no usable answer.
void UpdateService::onServerNotReachable()
{
    finishCheck(ResultNotReachable, false);
    setState(Idle);
    Q_EMIT updateServerNotReachable();
}

void UpdateService::suspendPeriodicUpdates()
{
    qDebug() << "suspendPeriodicUpdates";
    m_periodicTimer->stop();
}

void UpdateService::resumePeriodicUpdates()
{
    // A check that ends at 10:00 makes the next one due at 14:00; the minute tick notices it up to
    // a minute later.
    m_nextPeriodicCheck = now().addSecs(PeriodicCheckSeconds);
    m_periodicTimer->start();
    qDebug() << "resumePeriodicUpdates" << m_nextPeriodicCheck;
}

void UpdateService::onPeriodicUpdate()
{
    // The due time is compared with now() at every tick, so a clock set through setClock() governs
    // the schedule. Without a valid due time no check starts.
    if (!m_nextPeriodicCheck.isValid() || now() < m_nextPeriodicCheck) {
        m_periodicTimer->start();
        return;
    }
    // Repeats the check for the account of the last call. It stops the timer, and the end of the
    // result starts it again.
    AsyncResult* result = checkForUpdates(m_accountName);
    connect(result, &AsyncResult::finished, this, [this, result] {
        const QString text = result->result().toString();
        qDebug() << "onPeriodicUpdate" << result->isSuccess() << text;
        if (result->isSuccess() && text == ResultUpdateRequired)
            Q_EMIT updateRequired(true);
    });
}

void UpdateService::update()
{
    if (!m_platformUpdate) {
        qWarning() << "No update service interface registered for this OS.";
        return;
    }
    m_platformUpdate->update(m_version, m_versionInfo);
}

void UpdateService::finish()
{
    if (m_platformUpdate)
        m_platformUpdate->finish();
}

void UpdateService::restartApplication()
{
    const QString program = AppLocation::programPath();
    // m_restartArguments begins with the program path, which startDetached() takes separately.
    const QStringList arguments = m_restartArguments.mid(1);
    qDebug() << "restarting" << QFileInfo(program).fileName() << m_restartArguments;
    if (m_platformUpdate && m_platformUpdate->awaitsProgramEnd()) {
        // The update script starts the new version once this process has ended.
        Q_EMIT applicationRestarted();
        return;
    }
    // By absolute path: a bare name would run whatever PATH finds first.
    if (QProcess::startDetached(program, arguments))
        Q_EMIT applicationRestarted();
    else
        qWarning() << "FAIL Could not start" << program;
}

// Leaves the signature out of the log. The state saver gives the caller's stream its own spacing
// and quoting back.
QDebug operator<<(QDebug debug, const UpdateService::VersionOption& option)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "UpdateService::VersionOption {\n"
                              << "    url = " << option.url.toString() << "\n"
                              << "    sha256 = " << option.sha256 << "\n"
                              << "  }";
    return debug;
}

QDebug operator<<(QDebug debug, const UpdateService::VersionInfo& info)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "UpdateService::VersionInfo {\n"
                              << "  latestVersion = " << versionHex(info.latestVersion) << "\n"
                              << "  latestCompatibleVersion = " << versionHex(info.latestCompatibleVersion) << "\n"
                              << "  full = " << info.full << "\n"
                              << "  update = " << info.update << "\n"
                              << "}";
    return debug;
}
