#include "benchloadaverage.h"
#include "benchrounds.h"
#include "benchtaskserver.h"
#include "benchtimingapplication.h"

#include "files/fileabortstream.h"
#include "files/fileclient.h"
#include "files/fileopen.h"
#include "files/fileserver.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferresponse.h"
#include "session/transfers/orvofile.h"
#include "protocol/pushevent.h"
#include "support/desktopsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

// One 50 MB file moved between Gina Rauch's session and the in-process server over loopback TLS,
// both ways, through the session's transfer queue and, in the same run, through a bare
// FileClient on the same secondary connection.
//
// Queue side: FileTransferManager::queue() to finished(Ok): for the upload the job's OrvoFile
// streams the file, and the job ends on the server's "FileModified" push for Gina; the download
// goes into memory. Bare side: FileClient::uploadFile to the same push at a bare listening
// module (the same end: the server has stored the file), and FileClient::downloadFile to the
// stream's end with the chunks appended to one array. Each side is the median of the rounds; the
// ratio is queue / bare. "Last byte to finished" is the queue's own cost after the bytes: from
// the update() that reports the last byte to finished(Ok). The GUI thread's longest event during
// the queue's transfers is printed too.
//
// Run by hand: nice taskset -c 6,7 build/bench/client/bench_filetransfer [rounds]

namespace {

constexpr int FileBytes = 50 * 1000 * 1000;
constexpr int WaitMs = 120000;
int Rounds = 3;

using TimingApplication = BenchTimingApplication<QCoreApplication>;

struct QueueRun
{
    qint64 totalNs = -1;
    qint64 lastByteNs = -1;
    QByteArray data;
    quint64 hash = 0;
};

// One job through the queue, timed from queue() to finished(Ok); -1 on another end.
QueueRun runQueued(FileTransferManager& manager, const FileTransferRequest& request)
{
    QueueRun run;
    QObject context;
    bool ended = false;
    QElapsedTimer clock;
    FileTransferResponse* response = manager.queue(request);
    if (!response)
        return run;
    QObject::connect(response, &FileTransferResponse::update, &context, [&](qlonglong total, qlonglong current) {
        if (total > 0 && current == total)
            run.lastByteNs = clock.nsecsElapsed();
    });
    QObject::connect(response, &FileTransferResponse::finished, &context,
                     [&, response](FileTransferResponse::FinishCode code) {
                         if (code == FileTransferResponse::Ok)
                             run.totalNs = clock.nsecsElapsed();
                         run.data = response->data();
                         run.hash = response->hashValue();
                         ended = true;
                     });
    clock.start();
    // A job that never ends counts as failed.
    return QTest::qWaitFor([&] { return ended; }, WaitMs) ? run : QueueRun();
}

} // namespace

int main(int argc, char** argv)
{
    TimingApplication app(argc, argv);
    Rounds = roundsFromArguments(argc, argv, Rounds);
    BenchTaskServer server;
    if (!server.start())
        return 2;
    TaskServerFixture& fixture = server.fixture;
    DesktopSession desktop;
    desktop.useAccount(fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    if (!desktop.login())
        return 2;
    OrvoSession& session = desktop.session;
    const QString parent = fixture.guid(QStringLiteral("TP"));
    const QString user = session.loggedInUserGuid();

    QByteArray bytes(FileBytes, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    const QString path = server.dir.filePath(QStringLiteral("fifty.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 2;
    }
    const quint64 expectedHash = OrvoFile::fnv1a64(bytes);

    // A bare listener of the upload's push, and the guid of each new file from it.
    auto* pushes = session.createClient<AppServer::FileClient>(OrvoSession::Main);
    pushes->listenToPushEvent(AppServer::PushEvent::makeId(AppServer::FileServer::staticName(),
                                                           AppServer::FileOpen::staticSignature(),
                                                           AppServer::FileOpen::eventName(AppServer::FileOpen::FileModified)));
    QString lastCreated;
    QObject::connect(pushes, &AppServer::FileClient::sigPushFileModified, &app,
                     [&](const QString& guid, const QString&, const QString&, const QString& by) {
                         if (by == user)
                             lastCreated = guid;
                     });
    QTest::qWait(500);

    FileTransferManager& manager = *session.fileTransferManager();
    std::vector<qint64> queueUp, queueDown, bareUp, bareDown, upTail, downTail;
    qint64 longestNs = 0;
    QString longestWhat;
    for (int round = 0; round < Rounds; ++round) {
        // ---- queue ----------------------------------------------------------------------------
        app.resetLongest();
        app.startMeasuring();
        FileTransferRequest upload;
        upload.configureUpload(QString(), parent, QStringLiteral("attachment"), QUrl::fromLocalFile(path),
                               QStringLiteral("queue %1.bin").arg(round));
        lastCreated.clear();
        const QueueRun up = runQueued(manager, upload);
        if (up.totalNs < 0 || !QTest::qWaitFor([&] { return !lastCreated.isEmpty(); }, WaitMs))
            return 1;
        const QString stored = lastCreated;
        FileTransferRequest download;
        download.configureDownload(stored);
        QueueRun down = runQueued(manager, download);
        app.stopMeasuring();
        if (down.totalNs < 0 || down.data.size() != bytes.size() || down.hash != expectedHash || up.hash != expectedHash)
            return 1;
        down.data.clear();
        if (app.longestNs() > longestNs) {
            longestNs = app.longestNs();
            longestWhat = app.longestWhat();
        }
        queueUp.push_back(up.totalNs);
        queueDown.push_back(down.totalNs);
        upTail.push_back(up.totalNs - up.lastByteNs);
        downTail.push_back(down.totalNs - down.lastByteNs);
        QTest::qWait(200);

        // ---- bare -----------------------------------------------------------------------------
        {
            auto* module = session.createClient<AppServer::FileClient>(OrvoSession::Secondary);
            lastCreated.clear();
            QElapsedTimer clock;
            clock.start();
            module->uploadFile(parent, QStringLiteral("attachment"), path, QString(), nullptr,
                               QStringLiteral("bare %1.bin").arg(round));
            if (!QTest::qWaitFor([&] { return !lastCreated.isEmpty(); }, WaitMs))
                return 1;
            bareUp.push_back(clock.nsecsElapsed());
            module->setDone();
        }
        {
            auto* module = session.createClient<AppServer::FileClient>(OrvoSession::Secondary);
            QByteArray bareBytes;
            bool done = false;
            QObject bareContext;
            QObject::connect(module, &AppServer::ClientModule::sigStreamData, &bareContext,
                             [&](const AppServer::OrvoStreamData&, const QByteArray& chunk) { bareBytes.append(chunk); });
            QObject::connect(module, &AppServer::ClientModule::sigStreamDone, &bareContext, [&] { done = true; });
            QElapsedTimer clock;
            clock.start();
            module->downloadFile(lastCreated, {});
            module->setDone();
            if (!QTest::qWaitFor([&] { return done; }, WaitMs) || bareBytes.size() != bytes.size())
                return 1;
            bareDown.push_back(clock.nsecsElapsed());
        }
        QTest::qWait(200);
    }
    pushes->setDone();

    const auto line = [](const char* what, qint64 queueNs, qint64 bareNs) {
        std::printf("%-10s queue %9.1f ms   bare FileClient %9.1f ms   ratio %.2f   (%.0f MB/s through the queue)\n",
                    what, ms(queueNs), ms(bareNs), double(queueNs) / double(bareNs),
                    FileBytes / 1e6 / (double(queueNs) / 1e9));
    };
    std::printf("50 MB file, %d rounds, medians; load average %s\n", Rounds, qPrintable(benchLoadAverage()));
    line("upload", median(queueUp), median(bareUp));
    line("download", median(queueDown), median(bareDown));
    std::printf("last byte to finished(Ok): upload %.1f ms, download %.1f ms\n", ms(median(upTail)),
                ms(median(downTail)));
    std::printf("longest GUI-thread event during the queue's transfers: %.1f ms (%s)\n", ms(longestNs),
                qPrintable(longestWhat));
    return 0;
}
