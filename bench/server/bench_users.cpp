// The module "UserServer" and users' picture files in two comparisons, over TLS on loopback
// against the in-process test server, all requests sent by one user (with the login right) on
// her own connection, one request in flight at a time.
//
// Round trips: "UserExists" (the user looked up by login name, her last login stamped, her
// rights enumerated, the activity reported) beside "UserGetProperties" of her "firstname",
// both through a UserClient.
//
// Uploads: a 4000 x 3000 JPEG made in-process (gradients with grain, so that it compresses like
// a photo) replaces the user's picture ("FileServer"/"FileOpen" with the user as parent,
// context "avatarFull", then the stream): the server holds the bytes, decodes them, writes
// them unchanged and an 800 x 800 and a 400 x 400 PNG, commits the three and pushes
// "FileModified" for each. Beside it the same bytes replace one attachment of the user
// (context "attachment"): one file written as it comes in, then, as it is a picture, decoded
// for its 400 x 400 PNG preview; two pushes. Each upload is timed from the open request until
// its last push has arrived; the first of each kind, outside the timing, makes the files the
// timed ones replace. Wall-clock time throughout; the summary prints requests per second, the
// time of one upload and the ratios.
//
// Own main: the client's answers need an event loop. Needs openssl for the test certificate.

#include "benchmain.h"
#include "benchserver.h"
#include "benchwaiter.h"

#include "connection/clientmodule.h"
#include "db/database.h"
#include "files/dbfilepool.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/accountusers.h"
#include "support/modulerequestclient.h"
#include "support/pushsubscription.h"
#include "support/sqlrows.h"
#include "support/streamupload.h"
#include "support/testserver.h"
#include "users/userclient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace AppServer;

namespace {

const QString UserName = QStringLiteral("alice");
const QString Password = QStringLiteral("bench-secret");
const QString FirstName = QStringLiteral("Alice");
const QString FileModule = QStringLiteral("FileServer");
const QString PictureContext = QStringLiteral("avatarFull");
const QString AttachmentContext = QStringLiteral("attachment");
constexpr int PhotoWidth = 4000;
constexpr int PhotoHeight = 3000;
constexpr int PhotoQuality = 90;
// The files each upload writes, each announced by one push, in the server's order: a picture
// set, and an attachment that is a picture with its preview.
const QStringList PictureFiles{PictureContext, QStringLiteral("avatarPortrait"), QStringLiteral("avatarThumb")};
const QStringList AttachmentFiles{AttachmentContext, QStringLiteral("preview")};

class UserPeer;
UserPeer* g_peer = nullptr;
QString g_userGuid;
// The JPEG's bytes, and a file holding them for the stream sender.
QByteArray g_photo;
QString g_photoPath;


// The user's client session: a UserClient and a ModuleRequestClient of "FileServer" on the main
// connection, their answers and pushes counted in the main thread.
class UserPeer
{
public:
    ~UserPeer()
    {
        if (m_users)
            m_users->setDone();
        if (m_files)
            m_files->setDone();
    }

    bool setUp(const TestServer& server)
    {
        if (!connectBenchSession(m_session, server, AuthData(UserName, CryptoUtil::makePassHash(Password)), waiter))
            return false;
        m_users = m_session.createClient<UserClient>(OrvoSession::Main);
        m_files = m_session.createClient<ModuleRequestClient>(OrvoSession::Main);
        if (!m_users || !m_files)
            return false;
        connectUsers();
        connectFiles();
        const QString modified = PushEvent::makeId(FileModule, QStringLiteral("FileOpen"), QStringLiteral("FileModified"));
        m_files->listenToPushEvent(modified);
        return subscribeAll(m_session, {modified});
    }

    // One round trip each; false when it failed or no answer came.
    bool userExists()
    {
        const int target = m_userAnswers + 1;
        m_users->userExists(QJsonObject{{QStringLiteral("os"), QStringLiteral("bench")}});
        return waiter.waitFor(&m_userAnswers, target) && !m_userFailed;
    }
    bool firstName()
    {
        const int target = m_userAnswers + 1;
        m_users->getUserProperties({g_userGuid}, {QStringLiteral("firstname")});
        return waiter.waitFor(&m_userAnswers, target) && !m_userFailed;
    }

    // Streams the photo to a file of the user in the context of files' first, replacing the
    // file replaced when given; true once the server has pushed "FileModified" for each of
    // files, in that order. The open's answer stays in lastData.
    bool upload(const QStringList& files, const QString& replaced)
    {
        const QString& context = files.first();
        QVariantMap params{{QStringLiteral("parentGuid"), g_userGuid},
                           {QStringLiteral("context"), context},
                           {QStringLiteral("fileName"), QStringLiteral("photo.jpg")}};
        if (!replaced.isEmpty())
            params.insert(QStringLiteral("overwriteFileGuid"), replaced);
        const int answered = m_fileAnswers + 1;
        m_modified.clear();
        m_modifiedCount = 0;
        const QString requestId = m_files->request(QStringLiteral("FileOpen"), params);
        if (!waiter.waitFor(&m_fileAnswers, answered) || m_fileCode != DispatchResult::OK)
            return false;
        const StreamUpload stream(m_session.connection(OrvoSession::Main), requestId, g_photoPath);
        return waiter.waitFor(&m_modifiedCount, files.size()) && m_modified == files;
    }

    BenchWaiter waiter{60000};
    QString lastUserGuid;
    bool lastCanLogin = false;
    QJsonArray lastObjects;
    QVariantMap lastData;

private:
    void connectUsers()
    {
        QObject::connect(m_users, &UserClient::sigUserExists, &m_context,
                         [this](const QString& guid, const QString&, bool canLogin, bool) {
                             lastUserGuid = guid;
                             lastCanLogin = canLogin;
                             userAnswered(false);
                         });
        QObject::connect(m_users, &UserClient::sigGetUserProperties, &m_context, [this](const QJsonArray& objects) {
            lastObjects = objects;
            userAnswered(false);
        });
        QObject::connect(m_users, &ClientModule::sigAnyRequestError, &m_context, [this] { userAnswered(true); });
    }

    void connectFiles()
    {
        const auto answered = [this](const QString&, int code, const QVariantMap& data) {
            m_fileCode = code;
            lastData = data;
            ++m_fileAnswers;
            waiter.notify();
        };
        // Each "FileModified" names the context of the file written.
        const auto pushed = [this](const PushListener::Push& push) {
            if (push.event != QLatin1String("FileModified"))
                return;
            m_modified.append(push.data.value(QStringLiteral("context")).toString());
            ++m_modifiedCount;
            waiter.notify();
        };
        m_files->setUp(FileModule, &m_context, answered, pushed);
    }

    void userAnswered(bool failed)
    {
        m_userFailed = m_userFailed || failed;
        ++m_userAnswers;
        waiter.notify();
    }

    QObject m_context;
    OrvoSession m_session;
    UserClient* m_users = nullptr;
    ModuleRequestClient* m_files = nullptr;
    int m_userAnswers = 0;
    bool m_userFailed = false;
    int m_fileAnswers = 0;
    int m_fileCode = -1;
    // The contexts of the files announced since the current upload began.
    QStringList m_modified;
    int m_modifiedCount = 0;
};

void BM_UserExists(benchmark::State& state)
{
    // Outside the timing: the answer names the user, who may log in.
    if (!g_peer->userExists() || g_peer->lastUserGuid != g_userGuid || !g_peer->lastCanLogin) {
        state.SkipWithError("the first request failed or named someone else");
        return;
    }
    for (auto _ : state) {
        if (!g_peer->userExists()) {
            state.SkipWithError("the request failed or was not answered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UserGetProperties(benchmark::State& state)
{
    if (!g_peer->firstName()
        || g_peer->lastObjects.at(0).toObject().value(QStringLiteral("firstname")).toString() != FirstName) {
        state.SkipWithError("the first request failed or did not read the first name");
        return;
    }
    for (auto _ : state) {
        if (!g_peer->firstName()) {
            state.SkipWithError("the request failed or was not answered");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Uploads of the photo that write files, each replacing the ones the first upload made.
void uploadPhotos(benchmark::State& state, const QStringList& files)
{
    if (!g_peer->upload(files, QString())) {
        state.SkipWithError("the first upload failed");
        return;
    }
    const QString replaced = g_peer->lastData.value(QStringLiteral("guid")).toString();
    for (auto _ : state) {
        if (!g_peer->upload(files, replaced)) {
            state.SkipWithError("an upload failed or was not announced");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_photo.size());
}

void BM_PictureUpload(benchmark::State& state)
{
    uploadPhotos(state, PictureFiles);
}

void BM_AttachmentUpload(benchmark::State& state)
{
    uploadPhotos(state, AttachmentFiles);
}

BENCHMARK(BM_UserExists)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UserGetProperties)->UseRealTime()->Unit(benchmark::kMicrosecond);
// A picture upload takes a good part of a second: a longer minimum gives a few of them.
BENCHMARK(BM_PictureUpload)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_AttachmentUpload)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

int grainy(int value, int grain)
{
    return std::clamp(value + grain, 0, 255);
}

// Three crossing gradients with a grain of -16 to 15 per channel and pixel: smooth areas and
// fine noise, so that it compresses about as a 12-megapixel photo does (some 3.5 MB at
// quality 90).
QByteArray makePhoto()
{
    QImage image(PhotoWidth, PhotoHeight, QImage::Format_RGB32);
    quint32 noise = 0x2545f491u;
    const auto grain = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        return int(noise >> 27) - 16;
    };
    for (int y = 0; y < PhotoHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < PhotoWidth; ++x) {
            line[x] = qRgb(grainy(x * 255 / PhotoWidth, grain()), grainy(y * 255 / PhotoHeight, grain()),
                           grainy((x + y) * 255 / (PhotoWidth + PhotoHeight), grain()));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "JPEG", PhotoQuality) ? bytes : QByteArray();
}

// The user on the server's account, with the login right and a first name to read.
bool prepareUser(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    g_userGuid = AccountUsers::createUser(&db, UserName, Password);
    return !g_userGuid.isEmpty()
           && SqlRows::run(&db, QStringLiteral("INSERT OR REPLACE INTO field_firstname_data (entity_id, field_value) "
                                              "SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                           {FirstName, g_userGuid});
}

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\n\"UserServer\" round trips of one user over TLS on loopback, requests/s:\n");
    summary.printPair("", {"UserExists", "BM_UserExists"}, {"UserGetProperties (firstname)", "BM_UserGetProperties"},
                      Measure::PerSecond);
    std::printf("A %d x %d JPEG of %.2f MB (%lld bytes) uploaded by its owner, ms per upload:\n", PhotoWidth,
                PhotoHeight, g_photo.size() / 1e6, static_cast<long long>(g_photo.size()));
    summary.printPair("", {"picture (three files)", "BM_PictureUpload"},
                      {"attachment (file and preview)", "BM_AttachmentUpload"}, Measure::Milliseconds);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    g_photo = makePhoto();
    QTemporaryFile photoFile;
    if (g_photo.isEmpty() || !photoFile.open() || photoFile.write(g_photo) != g_photo.size() || !photoFile.flush()) {
        std::fprintf(stderr, "the JPEG could not be made\n");
        return 1;
    }
    g_photoPath = photoFile.fileName();

    TestServer server;
    const bool started = startBenchServer(server, [](const QString& path) { return prepareUser(path); });
    if (!started)
        return 1;
    auto peer = std::make_unique<UserPeer>();
    if (!peer->setUp(server)) {
        std::fprintf(stderr, "the user's client did not connect\n");
        return 1;
    }
    g_peer = peer.get();

    const int result = runBenchmarks(argc, argv, printSummary);
    g_peer = nullptr;
    peer.reset();
    server.stop();
    return result;
}
