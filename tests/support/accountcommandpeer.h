#pragma once

// The hosting side of the account command channel as tests play it: one command sent by the
// Python websockets package (tests/server/core/accountcommand.py, run by the interpreter named
// in VELTRANE_PYTHON3, the script in VELTRANE_ACCOUNTCOMMAND) over the account's "_cmd" local
// socket. The server answers from the test thread's event loop, so the wait spins it.
// Header-only.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTest>

namespace AccountCommandPeer {

constexpr int Timeout = 20000;

// The reply object of one command ({"success", "result"...}), or an empty object with the
// peer's output in report.
inline QJsonObject send(const QString& socketPath, const QString& path, const QJsonObject& request,
                        QByteArray* report = nullptr)
{
    QProcess process;
    process.start(qEnvironmentVariable("VELTRANE_PYTHON3"),
                  {QStringLiteral("-I"), qEnvironmentVariable("VELTRANE_ACCOUNTCOMMAND"), socketPath, path,
                   QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))});
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, Timeout)) {
        process.kill();
        process.waitForFinished(5000);
    }
    const QByteArray output = process.readAllStandardOutput();
    if (report)
        *report = output + process.readAllStandardError();
    return QJsonDocument::fromJson(output).object();
}

} // namespace AccountCommandPeer
