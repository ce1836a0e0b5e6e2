/*
 * Looks up a command by path, parses the message and runs the command either on the global thread
 * pool or, after its envelope has passed the checks, on the calling thread. handleRequest() hands
 * back the result, which the command finishes. For a sealed request openSeal() checks key,
 * signature, recipient and time in that order, and only then is the payload released. The time
 * check comes last because it is the one that changes the process-wide seal state, which a mutex
 * guards against handlers on other threads.
 */
#include "webrequesthandler.h"

#include "foundation/asyncresult.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSslKey>
#include <QThreadPool>

#include <cmath>

namespace
{

const QString SealRefused = QStringLiteral("Seal verification");
const QString CommandFailed = QStringLiteral("Command failed");

// Seals later than year 9999 (or not numbers at all) cannot be compared as times.
constexpr double MaxSealSeconds = 253402300799.0;

// Shared by all handlers of the process: a replay is refused whichever server it reaches.
struct SealState
{
    QMutex mutex;
    QDateTime lastTime;
    // Guids accepted at lastTime; one remembered guid alone would let A, B, A through.
    QSet<QString> guidsAtLastTime;
};

SealState& sealState()
{
    static SealState state;
    return state;
}

// Broken JSON or a top-level array yields an empty object, so later lookups find nothing instead
// of failing.
QJsonObject objectFromJson(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

void refuse(AsyncResult* result, const QString& error)
{
    result->setError(error);
    result->setFinished();
}

} // namespace

WebRequestHandler::WebRequestHandler(QObject* parent)
    : QObject(parent)
{
}

void WebRequestHandler::registerCommand(const QString& path, Authenticate mode, const Command& command)
{
    m_commands.insert(path, qMakePair(command, mode));
}

bool WebRequestHandler::isCommandRegistered(const QString& path) const
{
    return m_commands.contains(path);
}

void WebRequestHandler::setPublicKey(const QString& keyFile)
{
    QFile file(keyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_crypto.release();
        m_hasKey = false;
        return;
    }
    const QByteArray pem = file.readAll();
    m_crypto.setKey(pem, CryptoUtil::RsaPublicKey);
    // The key holder cannot say whether it found a key; Qt's reader of the same block can.
    m_hasKey = !QSslKey(pem, QSsl::Rsa, QSsl::Pem, QSsl::PublicKey).isNull();
}

AsyncResult* WebRequestHandler::handleRequest(const QString& path, const QString& message, const QString& name)
{
    const auto entry = m_commands.constFind(path);
    if (entry == m_commands.constEnd())
        return nullptr;
    const QJsonObject request = objectFromJson(message.toUtf8());
    // No parent: a command may finish its result from another thread after the handler (and
    // with it the connection) is gone; the result deletes itself once it has finished.
    auto* result = new AsyncResult;
    if (entry->second == Plain)
        runPlain(entry->first, request, result);
    else
        runSealed(entry->first, request, result, path, name);
    return result;
}

void WebRequestHandler::runPlain(const Command& command, const QJsonObject& request, AsyncResult* result) const
{
    // The lambda copies the command and the request, so the job does not depend on m_commands or
    // on this handler while it waits in the pool.
    QThreadPool::globalInstance()->start([command, request, result] {
        // An exception must not leave a pool thread: it would end the process.
        try {
            command(request, result);
        } catch (...) {
            refuse(result, CommandFailed);
        }
    });
}

void WebRequestHandler::runSealed(const Command& command, const QJsonObject& request, AsyncResult* result,
                                  const QString& path, const QString& name)
{
    try {
        QJsonObject payload;
        if (!openSeal(request, path, name, &payload)) {
            refuse(result, SealRefused);
            return;
        }
        command(payload, result);
    } catch (...) {
        refuse(result, SealRefused);
    }
}

bool WebRequestHandler::openSeal(const QJsonObject& request, const QString& path, const QString& name,
                                 QJsonObject* payload) const
{
    if (!m_hasKey) {
        debug(QStringLiteral("FAIL No public key for sealed request"));
        return false;
    }
    // The signature covers the Base64 text itself, so the check uses these undecoded bytes; the
    // content is decoded and parsed only once it holds.
    const QByteArray content = request.value(QLatin1String("content")).toString().toLatin1();
    const QByteArray signature = QByteArray::fromBase64(request.value(QLatin1String("signature")).toString().toLatin1());
    if (!m_crypto.verifySignature(signature, content)) {
        debug(QStringLiteral("FAIL Signature"));
        return false;
    }
    debug(QStringLiteral("OK Signature"));

    const QJsonObject inner = objectFromJson(QByteArray::fromBase64(content));
    const QJsonObject seal = inner.value(QLatin1String("seal")).toObject();
    const QJsonObject recipient = seal.value(QLatin1String("recipient")).toObject();
    const QJsonValue recipientPath = recipient.value(QLatin1String("path"));
    if (!recipientPath.isString() || recipientPath.toString() != path) {
        debug(QStringLiteral("FAIL Recipient (path)"));
        return false;
    }
    // Without isString() a missing name would read as an empty string and match a server whose
    // name is not set.
    const QJsonValue recipientName = recipient.value(QLatin1String("name"));
    if (!recipientName.isString() || recipientName.toString() != name) {
        debug(QStringLiteral("FAIL Recipient (name)"));
        return false;
    }
    debug(QStringLiteral("OK Recipient"));

    // Must stay behind the other checks: acceptance records the time and guid, so a misaddressed
    // seal tested here first would use up its guid.
    if (!acceptSealTime(seal))
        return false;
    *payload = inner.value(QLatin1String("payload")).toObject();
    return true;
}

// Example: after a first seal at time 100 with guid A, 100/B is accepted, 100/A is refused as a
// repeat and 99/C as too old; 101/A is accepted and resets the set to {A}. A time of 100.9 is
// truncated and counts as 100.
bool WebRequestHandler::acceptSealTime(const QJsonObject& seal) const
{
    // A missing time reads as 0, that is 1970-01-01.
    const double seconds = std::trunc(seal.value(QLatin1String("time")).toDouble());
    const QString guid = seal.value(QLatin1String("guid")).toString();
    // Tested before the cast below, since converting a double outside the range of qint64 is
    // undefined behaviour.
    if (!std::isfinite(seconds) || std::fabs(seconds) > MaxSealSeconds) {
        debug(QStringLiteral("FAIL Time (not a time)"));
        return false;
    }
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime);

    // The lock is held to the end of the function: two threads presenting the same seal must not
    // both pass the contains() test before one inserts the guid.
    SealState& state = sealState();
    QMutexLocker locker(&state.mutex);
    if (state.lastTime.isNull() || state.lastTime < time) {
        debug(QStringLiteral("OK Time %1 %2").arg(state.lastTime.toString(Qt::ISODate), time.toString(Qt::ISODate)));
        state.lastTime = time;
        // Guids of older seconds can go, as the time comparison alone refuses them from now on.
        state.guidsAtLastTime = { guid };
        return true;
    }
    if (state.lastTime != time) {
        debug(QStringLiteral("FAIL Time %1 %2").arg(state.lastTime.toString(Qt::ISODate), time.toString(Qt::ISODate)));
        return false;
    }
    if (state.guidsAtLastTime.contains(guid)) {
        debug(QStringLiteral("FAIL Guid %1").arg(guid));
        return false;
    }
    debug(QStringLiteral("OK Guid %1").arg(guid));
    state.guidsAtLastTime.insert(guid);
    return true;
}

void WebRequestHandler::debug(const QString& line) const
{
    if (m_verbose)
        qDebug().noquote() << line;
}
