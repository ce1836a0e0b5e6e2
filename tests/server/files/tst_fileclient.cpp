// FileClient against a real server whose sessions meet a stand-in that takes the name
// "FileServer" (it records what arrives and answers as scripted): the parameters each request
// sends, the one signal each answer becomes, refusals reaching the base's error signal alone,
// the upload stream the module drives after the open answer (and what it does when the local
// file is gone by then), and the signals the file pushes become.

#include "files/fileclient.h"

#include "protocol/dispatchresult.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"
#include "support/toeventdata.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

const QString Module = QStringLiteral("FileServer");
const QStringList Functions{"FileList",         "FileOpen",        "FileGetProperties",  "FileSetProperties",
                            "FileDelete",       "FileAbortStream", "FileReadStorageInfo"};

// The server function each request kind goes to.
QString functionOf(int kind)
{
    // Downloads and uploads share FileOpen, so the function name alone does not tell them apart.
    // ReadStorageInfo is served by the default branch, where an unknown kind would end up too.
    switch (kind) {
    case FileClient::ListFiles:
        return "FileList";
    case FileClient::DownloadFile:
    case FileClient::UploadFile:
        return "FileOpen";
    case FileClient::GetFileProperties:
        return "FileGetProperties";
    case FileClient::SetFileProperties:
        return "FileSetProperties";
    case FileClient::DeleteFile:
        return "FileDelete";
    case FileClient::AbortStream:
        return "FileAbortStream";
    default:
        return "FileReadStorageInfo";
    }
}

// Logs the client's signals in order as lists with the name first and the arguments after it, for
// example {"sigFileDeleted", true, "{f}"}. Create it before sending the request, since signals
// emitted earlier are not seen.
class FileSignals : public SignalLog
{
public:
    explicit FileSignals(FileClient* client)
    {
        record(client, &FileClient::sigFileList);
        record(client, &FileClient::sigFileDownloaded);
        record(client, &FileClient::sigGetFileProperties);
        record(client, &FileClient::sigSetFileProperties);
        record(client, &FileClient::sigFileUploadStarting);
        record(client, &FileClient::senderXferTotal);
        record(client, &FileClient::senderXferDone);
        record(client, &FileClient::sigFileUploaded);
        record(client, &FileClient::sigFileUploadIncomplete);
        record(client, &FileClient::sigFileDeleted);
        record(client, &FileClient::sigStreamAborted);
        record(client, &FileClient::sigReadStorageInfo);
        record(client, &FileClient::sigPushFileCreated);
        record(client, &FileClient::sigPushFileDeleted);
        record(client, &FileClient::sigPushFileModified);
        record(client, &FileClient::sigPushStreamAborted);
        record(client, &FileClient::sigPushFileStorageChanged);
        record(client, &ClientModule::sigQueueEmpty);
        // Adds the base's error signal, which the tests see as a "sigError" entry without
        // arguments.
        recordFailures(client);
        // The sender is valid only during the emission: its name is enough.
        QObject::connect(client, &FileClient::uploadStarting, &m_names,
                         [this] { m_uploadStarting.append(QStringLiteral("uploadStarting")); });
    }

    // Kept apart from the log, so it tells whether and how often a sender was announced, but not
    // at which point between the other signals.
    QStringList uploadStarting() const { return m_uploadStarting; }

private:
    // Context object of the connection above. It lives in the test's thread, so the lambda runs
    // there and the list is not touched from the module's thread; destroying it also ends the
    // connection.
    QObject m_names;
    QStringList m_uploadStarting;
};

// Reduces log entries to their signal names, for tests in which the arguments vary or do not
// matter. An empty entry becomes an empty string.
QStringList namesOf(const QList<QVariantList>& values)
{
    QStringList names;
    for (const QVariantList& value : values)
        names << value.value(0).toString();
    return names;
}

// Blocks the module's thread from the construction until the release: what it queues waits.
// The semaphores are shared with the blocked call, which may still be leaving acquire() when
// the blocker is gone.
class ThreadBlocker
{
public:
    // The object must live in another thread whose event loop is running. In the caller's own
    // thread the lambda would run directly and wait for a release that can no longer come.
    explicit ThreadBlocker(QObject* inThread)
    {
        // Local copies, because the lambda must own the semaphores itself and not reach them
        // through this object.
        const std::shared_ptr<QSemaphore> held = m_held;
        const std::shared_ptr<QSemaphore> blocked = m_blocked;
        QMetaObject::invokeMethod(inThread, [held, blocked] {
            blocked->release();
            held->acquire();
        });
        // Returns only when the other thread has entered the lambda. Without this wait the caller
        // could go on while that thread is still working off other events.
        m_blocked->acquire();
    }
    // Lets the thread go on; it then handles what was queued meanwhile, in order.
    ~ThreadBlocker() { m_held->release(); }

private:
    Q_DISABLE_COPY(ThreadBlocker)

    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_blocked = std::make_shared<QSemaphore>();
};

} // namespace

class TestFileClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    void requestsSendTheirParameters_data();
    void requestsSendTheirParameters();
    void answersBecomeOneSignalEach_data();
    void answersBecomeOneSignalEach();
    void refusalsReachTheErrorSignalOnly_data();
    void refusalsReachTheErrorSignalOnly();
    void uploadStreamsTheFileAfterTheAnswer();
    void unreadableFileSendsNothing();
    void uploadThatCannotStartSaysSo();
    void pushesBecomeSignals_data();
    void pushesBecomeSignals();

private:
    FileClient* client(const QStringList& extraIds = {})
    {
        // The extra ids have the form "module;function;event". pushesBecomeSignals() uses them to
        // ask for a pair that the client does not list itself.
        return m_standIn.client<FileClient>(QStringLiteral("gina"), TaskAccount::password(), true, extraIds);
    }
    // A readable file of size bytes in the test's folder.
    QString makeFile(const QString& name, int size = 10)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // Callers that need the file check for the empty path returned here.
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // Left unset because the loop below fills every byte. The factor 31 is odd, so the pattern
        // repeats only after 256 bytes.
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 31 + 7);
        // Closing at the return flushes the bytes, so the client finds the full size when it opens
        // the path.
        file.write(bytes);
        return path;
    }
    // Calls the request method of kind with args in the order of its parameters.
    void request(FileClient* client, int kind, const QVariantList& args, QString* requestGuid = nullptr);
    // Valid arguments for tests that care about the answer and not about what is sent. It is not
    // const because the upload case creates its file.
    QVariantList someArgs(int kind);

    // The server is stopped in cleanupTestCase(), while the account and the folder declared below
    // still exist.
    StandInServer m_standIn{Module, Functions};
    TaskAccount m_account;
    QTemporaryDir m_dir;
};

void TestFileClient::request(FileClient* client, int kind, const QVariantList& args, QString* requestGuid)
{
    // Missing entries of args read as empty values, so a row may give fewer than the method takes.
    // Some methods hand out the request guid through a pointer and others return it; both end up
    // in requestGuid. Listing, deleting, aborting and reading the figures leave it untouched.
    switch (kind) {
    case FileClient::ListFiles:
        // The braces fill the optional part in the order context, filter, property names, which
        // the data rows follow.
        client->listFiles(args.value(0).toString(),
                          {args.value(1).toString(), args.value(2).toString(), args.value(3).toStringList()});
        break;
    case FileClient::DownloadFile: {
        FileClient::OptionalDownloadParameters options;
        // Defaults to -1, the value for which no revision is sent.
        options.revision = args.value(1, -1).toInt();
        client->downloadFile(args.value(0).toString(), options, requestGuid);
        break;
    }
    case FileClient::GetFileProperties: {
        const QString guid = client->getFileProperties(args.value(0).toStringList(), args.value(1).toStringList());
        if (requestGuid)
            *requestGuid = guid;
        break;
    }
    case FileClient::SetFileProperties: {
        const QString guid = client->setFileProperties(args.value(0).toString(), toEventData(args.value(1).toMap()));
        if (requestGuid)
            *requestGuid = guid;
        break;
    }
    case FileClient::UploadFile:
        // uploadFile() returns false when the local file cannot be opened. QVERIFY then leaves
        // this helper only, and the calling test fails later for want of signals.
        QVERIFY(client->uploadFile(args.value(0).toString(), args.value(1).toString(), args.value(2).toString(),
                                   args.value(3).toString(), requestGuid, args.value(4).toString()));
        break;
    case FileClient::DeleteFile:
        client->deleteFile(args.value(0).toString());
        break;
    case FileClient::AbortStream:
        client->abortStream(args.value(0).toString());
        break;
    case FileClient::ReadStorageInfo:
        client->readStorageInfo();
        break;
    default:
        QFAIL("no such request kind");
    }
}

QVariantList TestFileClient::someArgs(int kind)
{
    switch (kind) {
    case FileClient::ListFiles:
        return {"{o}", "", "", QStringList{"name"}};
    case FileClient::GetFileProperties:
        return {QStringList{"{f}"}, QStringList{"name"}};
    case FileClient::SetFileProperties:
        return {"{f}", QVariantMap{{"name", "new"}}};
    case FileClient::UploadFile:
        return {"{o}", "attachment", makeFile("some.bin"), "", ""};
    case FileClient::ReadStorageInfo:
        return {};
    default:
        // Downloading, deleting and aborting each take a single id.
        return {"{f}"};
    }
}

void TestFileClient::initTestCase()
{
    // The call gives null when the needed tools are there. Skipping in initTestCase() skips all
    // the tests of the class, so none of them has to check again.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    // One server serves the whole class, which is why init() has to clear the script between the
    // rows.
    QVERIFY(m_standIn.start(m_account));
}

void TestFileClient::init()
{
    // Drops the answers scripted for the row before. A function without a scripted answer still
    // succeeds, as requestsSendTheirParameters() relies on.
    m_standIn.script->clear();
}

void TestFileClient::cleanupTestCase()
{
    m_standIn.stop();
}

void TestFileClient::pushIdsAndMappings()
{
    // Six ids lead to five mapping numbers, because FileModified arrives from an upload as well as
    // from a property change and both mean the same to the client.
    QCOMPARE(FileClient::pushIds(), QStringList({"FileServer;FileOpen;FileCreated", "FileServer;FileOpen;FileModified",
                                                 "FileServer;FileDelete;FileDeleted",
                                                 "FileServer;FileSetProperties;FileModified",
                                                 "FileServer;FileAbortStream;FileStreamAborted",
                                                 "FileServer;FileReadStorageInfo;StorageInfoChanged"}));
    FileClient* files = client();
    QVERIFY(files);
    QCOMPARE(files->resolvePushMapping("FileOpen", "FileCreated"), 0);
    QCOMPARE(files->resolvePushMapping("FileDelete", "FileDeleted"), 1);
    QCOMPARE(files->resolvePushMapping("FileOpen", "FileModified"), 2);
    QCOMPARE(files->resolvePushMapping("FileSetProperties", "FileModified"), 2);
    QCOMPARE(files->resolvePushMapping("FileAbortStream", "FileStreamAborted"), 3);
    QCOMPARE(files->resolvePushMapping("FileReadStorageInfo", "StorageInfoChanged"), 4);
    // Both names are known here, but not as a pair. The lookup must go by function and event
    // together and give -1 otherwise.
    QCOMPARE(files->resolvePushMapping("FileDelete", "FileModified"), -1);
    QCOMPARE(files->resolvePushMapping("FileList", "FileCreated"), -1);
    files->setDone();
}

void TestFileClient::requestsSendTheirParameters_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("args");
    // The complete set of parameters expected at the server. The maps are compared whole, so a
    // superfluous key fails the row just as a missing one does.
    QTest::addColumn<QVariantMap>("values");

    const QStringList names{"name", "fileSize"};
    // An empty context or filter is left out of the request, while the property list is sent even
    // when empty, as the next row shows.
    QTest::newRow("list, no context nor filter")
        << int(FileClient::ListFiles) << QVariantList{"{o}", "", "", names}
        << QVariantMap{{"srcObjGuid", "{o}"}, {"properties", names}};
    QTest::newRow("list, no properties") << int(FileClient::ListFiles) << QVariantList{"{o}", "", "", QStringList()}
                                         << QVariantMap{{"srcObjGuid", "{o}"}, {"properties", QStringList()}};
    QTest::newRow("list, context") << int(FileClient::ListFiles) << QVariantList{"{o}", "preview", "", names}
                                   << QVariantMap{{"srcObjGuid", "{o}"}, {"properties", names}, {"context", "preview"}};
    QTest::newRow("list, filter") << int(FileClient::ListFiles) << QVariantList{"{o}", "", "pla no", names}
                                  << QVariantMap{{"srcObjGuid", "{o}"}, {"properties", names}, {"filterString", "pla no"}};
    QTest::newRow("list, both") << int(FileClient::ListFiles) << QVariantList{"{o}", "attachment", "x", names}
                                << QVariantMap{{"srcObjGuid", "{o}"},
                                               {"properties", names},
                                               {"context", "attachment"},
                                               {"filterString", "x"}};
    QTest::newRow("download, revision -1") << int(FileClient::DownloadFile) << QVariantList{"{f}", -1}
                                           << QVariantMap{{"guid", "{f}"}};
    // Revision 0 is a real revision and must be sent; only -1 leaves the key out.
    QTest::newRow("download, revision 0") << int(FileClient::DownloadFile) << QVariantList{"{f}", 0}
                                          << QVariantMap{{"guid", "{f}"}, {"revision", 0}};
    QTest::newRow("download, revision 3") << int(FileClient::DownloadFile) << QVariantList{"{f}", 3}
                                          << QVariantMap{{"guid", "{f}"}, {"revision", 3}};
    QTest::newRow("get properties") << int(FileClient::GetFileProperties)
                                    << QVariantList{QStringList{"{f1}", "{f2}"}, names}
                                    << QVariantMap{{"guids", QStringList{"{f1}", "{f2}"}}, {"properties", names}};
    // The guid is merged into the map of properties, and that single object is wrapped in a list.
    QTest::newRow("set properties") << int(FileClient::SetFileProperties)
                                    << QVariantList{"{f}", QVariantMap{{"name", "plan.pdf"}}}
                                    << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "{f}"}, {"name", "plan.pdf"}}}}};
    // Upload rows: the local file is made in the test's folder; "<path>" stands for its path.
    QTest::newRow("upload, name from the path")
        << int(FileClient::UploadFile) << QVariantList{"{o}", "attachment", "<path>a.txt", "", ""}
        << QVariantMap{{"parentGuid", "{o}"}, {"context", "attachment"}, {"fileName", "a.txt"}};
    // Without a slash the whole path is the file name, and the file is found through the working
    // folder.
    QTest::newRow("upload, path without a slash")
        << int(FileClient::UploadFile) << QVariantList{"{o}", "attachment", "b.txt", "", ""}
        << QVariantMap{{"parentGuid", "{o}"}, {"context", "attachment"}, {"fileName", "b.txt"}};
    // A name given by the caller wins over the one in the local path, here "Portrait.jpg" over
    // "c.jpg".
    QTest::newRow("upload, name given") << int(FileClient::UploadFile)
                                        << QVariantList{"{o}", "avatarFull", "<path>c.jpg", "", "Portrait.jpg"}
                                        << QVariantMap{{"parentGuid", "{o}"}, {"context", "avatarFull"},
                                                       {"fileName", "Portrait.jpg"}};
    // The guid of the file to replace is sent under its own key; the rows above show that the key
    // is absent when the guid is empty.
    QTest::newRow("upload, replacement")
        << int(FileClient::UploadFile) << QVariantList{"{o}", "attachment", "<path>d.txt", "{f}", ""}
        << QVariantMap{{"parentGuid", "{o}"}, {"context", "attachment"}, {"fileName", "d.txt"}, {"overwriteFileGuid", "{f}"}};
    QTest::newRow("delete") << int(FileClient::DeleteFile) << QVariantList{"{f}"} << QVariantMap{{"guid", "{f}"}};
    // The client does not hold back an empty guid; refusing it is left to the server.
    QTest::newRow("delete, empty guid") << int(FileClient::DeleteFile) << QVariantList{""} << QVariantMap{{"guid", ""}};
    QTest::newRow("abort") << int(FileClient::AbortStream) << QVariantList{"{s}"} << QVariantMap{{"streamId", "{s}"}};
    QTest::newRow("storage figures") << int(FileClient::ReadStorageInfo) << QVariantList() << QVariantMap();
}

void TestFileClient::requestsSendTheirParameters()
{
    QFETCH(int, kind);
    QFETCH(QVariantList, args);
    QFETCH(QVariantMap, values);

    if (kind == FileClient::UploadFile) {
        const QString path = args.value(2).toString();
        // The marker is 6 characters long: "<path>a.txt" becomes "a.txt" and then a full path in
        // the test's folder, while "b.txt" stays relative.
        const QString name = path.startsWith("<path>") ? path.mid(6) : path;
        QVERIFY(!makeFile(name).isEmpty());
        args[2] = path.startsWith("<path>") ? m_dir.filePath(name) : name;
    }
    // The path without a slash is taken from the working folder.
    const QString before = QDir::currentPath();
    // The working folder belongs to the process, so it holds for the module's thread too and must
    // stay set until the stream has ended.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    FileClient* files = client();
    QVERIFY(files);
    FileSignals seen(files);
    QString requestGuid;
    request(files, kind, args, &requestGuid);
    // The answer (and for an upload the end of its stream) shows that the request has arrived.
    const QString last = kind == FileClient::UploadFile ? "sigFileUploaded" : "sigQueueEmpty";
    // Collects the names over all polls, since each take() removes what it returns. On a failure
    // the list shows how far the request got.
    QStringList names;
    const bool ended = QTest::qWaitFor([&] { return (names << namesOf(seen.take(0, 0))).contains(last); }, 10000);
    // The stream reads the file in the module's thread, through the working folder too.
    QVERIFY(QDir::setCurrent(before));
    // Checked after the working folder is restored, because a failing QVERIFY2 returns at once.
    QVERIFY2(ended, qPrintable(names.join(", ")));
    files->setDone();
    const StandInScript::Request received = m_standIn.takeOneReceived();
    QCOMPARE(received.function, functionOf(kind));
    QCOMPARE(received.values, values);
    const QList<int> handOutGuids{FileClient::DownloadFile, FileClient::GetFileProperties,
                                  FileClient::SetFileProperties, FileClient::UploadFile};
    // The other kinds give the caller no guid, so requestGuid stays empty for them.
    if (handOutGuids.contains(kind))
        QVERIFY(requestGuid.startsWith('{'));
}

void TestFileClient::answersBecomeOneSignalEach_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QVariantList>("signal");

    // The server answers with variant maps, but the signal carries JSON, so the expected value is
    // the same object converted.
    const QVariantMap object{{"guid", "{f}"}, {"name", "plan.pdf"}};
    const QJsonArray objects{QJsonObject::fromVariantMap(object)};
    QTest::newRow("list") << int(FileClient::ListFiles) << QVariantMap{{"objects", QVariantList{object}}}
                          << QVariantList{"sigFileList", objects};
    // An answer without objects still produces its signal, with an empty array, so a caller
    // waiting for the list is not left hanging.
    QTest::newRow("list, no objects") << int(FileClient::ListFiles) << QVariantMap()
                                      << QVariantList{"sigFileList", QJsonArray()};
    QTest::newRow("download") << int(FileClient::DownloadFile) << QVariantMap{{"guid", "{f}"}}
                              << QVariantList{"sigFileDownloaded", true, "{f}"};
    // The success flag comes from the guid in the answer: missing or empty means false, even
    // though the request itself was not refused.
    QTest::newRow("download, no guid") << int(FileClient::DownloadFile) << QVariantMap()
                                       << QVariantList{"sigFileDownloaded", false, ""};
    QTest::newRow("download, empty guid") << int(FileClient::DownloadFile) << QVariantMap{{"guid", ""}}
                                          << QVariantList{"sigFileDownloaded", false, ""};
    QTest::newRow("get properties") << int(FileClient::GetFileProperties) << QVariantMap{{"objects", QVariantList{object}}}
                                    << QVariantList{"sigGetFileProperties", objects};
    // Unlike download and delete, this signal has no success flag; a missing guid is passed on as
    // an empty string.
    QTest::newRow("set properties") << int(FileClient::SetFileProperties) << QVariantMap()
                                    << QVariantList{"sigSetFileProperties", ""};
    QTest::newRow("set properties, guid") << int(FileClient::SetFileProperties) << QVariantMap{{"guid", "{f}"}}
                                          << QVariantList{"sigSetFileProperties", "{f}"};
    QTest::newRow("delete") << int(FileClient::DeleteFile) << QVariantMap{{"guid", "{f}"}}
                            << QVariantList{"sigFileDeleted", true, "{f}"};
    QTest::newRow("delete, no guid") << int(FileClient::DeleteFile) << QVariantMap()
                                     << QVariantList{"sigFileDeleted", false, ""};
    QTest::newRow("abort") << int(FileClient::AbortStream) << QVariantMap{{"streamId", "{s}"}}
                           << QVariantList{"sigStreamAborted", "{s}"};
    // 5 << 32 is 21474836480, which needs more than 32 bits. Cut down to an int it would become 0,
    // so the row guards the width of the figures. Uploads have no row in this table because their
    // answer starts a stream.
    const QVariantMap figures{{"totalBytes", qint64(-1)}, {"usedBytes", qint64(5) << 32}, {"maxFileSize", qint64(1000)}};
    QTest::newRow("storage figures") << int(FileClient::ReadStorageInfo) << QVariantMap{{"storageInfo", figures}}
                                     << QVariantList{"sigReadStorageInfo", QJsonObject::fromVariantMap(figures)};
    QTest::newRow("storage figures, none") << int(FileClient::ReadStorageInfo) << QVariantMap()
                                           << QVariantList{"sigReadStorageInfo", QJsonObject()};
}

void TestFileClient::answersBecomeOneSignalEach()
{
    QFETCH(int, kind);
    QFETCH(QVariantMap, answer);
    QFETCH(QVariantList, signal);

    m_standIn.script->answer(functionOf(kind), answer);
    FileClient* files = client();
    QVERIFY(files);
    FileSignals seen(files);
    request(files, kind, someArgs(kind));
    // The answer's signal must come before the queue reports itself empty, and the comparison
    // covers this order too.
    const QList<QVariantList> expected{signal, QVariantList{"sigQueueEmpty"}};
    QCOMPARE(seen.take(expected.size()), expected);
    // Waits 200 ms for a further entry, so a second signal for the same answer would fail the row.
    QVERIFY(!seen.wait(1, 200));
    files->setDone();
    QCOMPARE(m_standIn.takeOneReceived().function, functionOf(kind));
}

void TestFileClient::refusalsReachTheErrorSignalOnly_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("list without source") << int(FileClient::ListFiles) << int(DispatchResult::ParameterError);
    QTest::newRow("download of no file") << int(FileClient::DownloadFile) << int(DispatchResult::ExecError);
    QTest::newRow("get refused") << int(FileClient::GetFileProperties) << int(DispatchResult::AccessDenied);
    QTest::newRow("rename refused") << int(FileClient::SetFileProperties) << int(DispatchResult::AccessDenied);
    // Uploads appear with two codes, since a refused and a failed open must both keep the stream
    // from starting.
    QTest::newRow("upload refused") << int(FileClient::UploadFile) << int(DispatchResult::AccessDenied);
    QTest::newRow("upload failed") << int(FileClient::UploadFile) << int(DispatchResult::ExecError);
    QTest::newRow("delete of unknown file") << int(FileClient::DeleteFile) << int(DispatchResult::ParameterError);
    QTest::newRow("abort without id") << int(FileClient::AbortStream) << int(DispatchResult::ExecError);
    QTest::newRow("storage figures failed") << int(FileClient::ReadStorageInfo) << int(DispatchResult::ExecError);
}

void TestFileClient::refusalsReachTheErrorSignalOnly()
{
    QFETCH(int, kind);
    QFETCH(int, code);

    // The refusal carries data: none of it may reach an answer signal, and a refused upload
    // sends no byte.
    const QString name = functionOf(kind);
    m_standIn.script->answer(name, {{"objects", QVariantList{QVariantMap{{"guid", "{f}"}}}},
                                    {"guid", "{f}"},
                                    {"streamId", "{s}"},
                                    {"storageInfo", QVariantMap{{"usedBytes", 1}}}}, code);
    FileClient* files = client();
    QVERIFY(files);
    FileSignals seen(files);
    request(files, kind, someArgs(kind));
    // The error takes the place of the answer signal, and the queue still runs empty: a refusal
    // must not block the requests after it.
    QCOMPARE(seen.take(2), QList<QVariantList>({{"sigError"}, {"sigQueueEmpty"}}));
    QVERIFY(!seen.wait(1, 300));
    // No sender was announced, so none of the local file was read for sending.
    QCOMPARE(seen.uploadStarting(), QStringList());
    files->setDone();
    QCOMPARE(m_standIn.takeOneReceived().function, name);
}

void TestFileClient::uploadStreamsTheFileAfterTheAnswer()
{
    // Larger than three chunks of the sender, so progress is reported more than once.
    constexpr int Size = 200000;
    const QString path = makeFile("large.bin", Size);
    m_standIn.script->answer("FileOpen", {{"guid", "{new}"}});
    FileClient* files = client();
    QVERIFY(files);
    FileSignals seen(files);
    QString requestGuid;
    QVERIFY(files->uploadFile("{o}", "attachment", path, QString(), &requestGuid));
    QVERIFY(requestGuid.startsWith('{'));

    QList<QVariantList> values;
    // Either outcome ends the wait, so an upload that breaks off fails at the comparison below
    // instead of after ten seconds.
    QVERIFY(QTest::qWaitFor(
        [&] {
            values << seen.take(0, 0);
            return namesOf(values).contains("sigFileUploaded") || namesOf(values).contains("sigFileUploadIncomplete");
        },
        10000));
    QVERIFY(!seen.wait(1, 300));
    QStringList names = namesOf(values);
    // How many progress reports come, and where the empty queue falls between them, is not fixed.
    // Both are taken out so that the order of the remaining signals can be compared exactly.
    names.removeAll("senderXferDone");
    names.removeAll("sigQueueEmpty");
    QCOMPARE(names, QStringList({"sigFileUploadStarting", "senderXferTotal", "sigFileUploaded"}));
    QCOMPARE(seen.uploadStarting(), QStringList{"uploadStarting"});
    QList<quint64> done;
    for (const QVariantList& value : values) {
        if (value.first() == "senderXferTotal")
            QCOMPARE(value.value(1).toULongLong(), quint64(Size));
        if (value.first() == "senderXferDone")
            done << value.value(1).toULongLong();
    }
    // The size is checked first because last() needs a list that is not empty. The reports are
    // running totals, not chunk sizes: they never decrease and end at 200000.
    QVERIFY(done.size() >= 3);
    QVERIFY(std::is_sorted(done.cbegin(), done.cend()));
    QCOMPARE(done.last(), quint64(Size));
    files->setDone();
    // The open request alone: nothing is aborted.
    const StandInScript::Request received = m_standIn.takeOneReceived();
    QCOMPARE(received.function, QStringLiteral("FileOpen"));
    QCOMPARE(received.values.value("fileName").toString(), QStringLiteral("large.bin"));
}

void TestFileClient::unreadableFileSendsNothing()
{
    FileClient* files = client();
    QVERIFY(files);
    FileSignals seen(files);
    // A recognisable value, to show that a failed call does not write to the caller's variable.
    QString requestGuid = "unchanged";
    QVERIFY(!files->uploadFile("{o}", "attachment", m_dir.filePath("missing.bin"), QString(), &requestGuid));
    QCOMPARE(requestGuid, QStringLiteral("unchanged"));
    // A folder exists as a path but cannot be opened for reading as a file, so it is refused like
    // a missing one.
    QVERIFY(!files->uploadFile("{o}", "attachment", m_dir.path(), QString(), &requestGuid));
    // The module stays usable, and the request after the failures is the first to arrive.
    files->readStorageInfo();
    // The first entries seen belong to the later request, so the two failed calls reported
    // themselves through their return value alone and emitted nothing.
    QCOMPARE(namesOf(seen.take(2)), QStringList({"sigReadStorageInfo", "sigQueueEmpty"}));
    files->setDone();
    QCOMPARE(m_standIn.takeOneReceived().function, QStringLiteral("FileReadStorageInfo"));
}

void TestFileClient::uploadThatCannotStartSaysSo()
{
    // The file has to exist at first: uploadFile() checks it when called, and this test is about
    // the second opening, after the server's answer.
    const QString path = makeFile("vanishing.bin", 1000);
    m_standIn.script->answer("FileOpen", {{"guid", "{new}"}});
    FileClient* files = client();
    QVERIFY(files);
    FileSignals seen(files);
    QString requestGuid;
    {
        // The request leaves only after the file is gone, so the answer finds it gone.
        ThreadBlocker blocker(files);
        // Succeeds although the module's thread is held, so the call merely queues the request and
        // does not wait for that thread.
        QVERIFY(files->uploadFile("{o}", "attachment", path, QString(), &requestGuid));
        QVERIFY(QFile::remove(path));
    }
    // The guid of the request is also the id of its stream. It is known only once uploadFile() has
    // returned, so this answer cannot be scripted together with the first.
    m_standIn.script->answer("FileAbortStream", {{"streamId", requestGuid}});
    QList<QVariantList> values;
    const bool aborted = QTest::qWaitFor(
        [&] {
            values << seen.take(0, 0);
            // The aborted stream is the last step expected, so everything before it is in the list
            // by then.
            return namesOf(values).contains("sigStreamAborted");
        },
        10000);
    QVERIFY2(aborted, qPrintable(namesOf(values).join(", ")));
    QVERIFY(!seen.wait(1, 300));
    values << seen.take(0, 0);
    QStringList names = namesOf(values);
    names.removeAll("sigQueueEmpty");
    // The start is announced on the server's answer, before the file is opened; the failure then
    // follows as an incomplete upload, and last the answer to the abort.
    QCOMPARE(names, QStringList({"sigFileUploadStarting", "sigFileUploadIncomplete", "sigStreamAborted"}));
    // This signal hands out a sender, and without a file none was started.
    QCOMPARE(seen.uploadStarting(), QStringList());
    files->setDone();
    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0).function, QStringLiteral("FileOpen"));
    QCOMPARE(received.at(1).function, QStringLiteral("FileAbortStream"));
    // The server has already accepted the open request, so the client must tell it with the same
    // id that no bytes will follow.
    QCOMPARE(received.at(1).values, QVariantMap({{"streamId", requestGuid}}));
}

void TestFileClient::pushesBecomeSignals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QVariantList>("signal");

    const QVariantMap file{{"guid", "{f}"}, {"parentGuid", "{o}"}, {"context", "attachment"}, {"user", "{u}"}};
    QTest::newRow("created") << "FileOpen" << "FileCreated" << file
                             << QVariantList{"sigPushFileCreated", "{f}", "{o}", "attachment", "{u}"};
    QTest::newRow("modified by an upload") << "FileOpen" << "FileModified" << file
                                           << QVariantList{"sigPushFileModified", "{f}", "{o}", "attachment", "{u}"};
    // A rename names its user under another key and carries neither parent nor context. The client
    // reads just the keys it knows, so the last three arguments are empty.
    QTest::newRow("modified by a rename") << "FileSetProperties" << "FileModified"
                                          << QVariantMap{{"guid", "{f}"}, {"requestUserGuid", "{u}"}}
                                          << QVariantList{"sigPushFileModified", "{f}", "", "", ""};
    QTest::newRow("deleted") << "FileDelete" << "FileDeleted" << file
                             << QVariantList{"sigPushFileDeleted", "{f}", "{o}", "attachment", "{u}"};
    // Missing values do not suppress the signal; each becomes an empty string.
    QTest::newRow("deleted, values missing") << "FileDelete" << "FileDeleted" << QVariantMap()
                                             << QVariantList{"sigPushFileDeleted", "", "", "", ""};
    QTest::newRow("stream aborted") << "FileAbortStream" << "FileStreamAborted" << QVariantMap{{"streamId", "{s}"}}
                                    << QVariantList{"sigPushStreamAborted", "{s}"};
    const QVariantMap figures{{"totalBytes", qint64(100)}, {"usedBytes", qint64(40)}, {"maxFileSize", qint64(-1)}};
    QTest::newRow("storage changed") << "FileReadStorageInfo" << "StorageInfoChanged"
                                     << QVariantMap{{"storageInfo", figures}}
                                     << QVariantList{"sigPushFileStorageChanged", QJsonObject::fromVariantMap(figures)};
    // An empty list means that no signal is expected; the test replaces it with that of a second
    // push.
    QTest::newRow("not a pair of the mapping") << "FileDelete" << "FileModified" << file << QVariantList();
}

void TestFileClient::pushesBecomeSignals()
{
    QFETCH(QString, function);
    QFETCH(QString, event);
    QFETCH(QVariantMap, data);
    QFETCH(QVariantList, signal);

    // Asks for the row's pair explicitly. "FileServer;FileDelete;FileModified" is not among the
    // client's own ids, and the row is meant to test a push that reaches the client and is ignored
    // there.
    FileClient* files = client({QStringLiteral("FileServer;%1;%2").arg(function, event)});
    QVERIFY(files);
    FileSignals seen(files);
    QCOMPARE(m_standIn.raise(function, event, data), 0);
    if (signal.isEmpty()) {
        // Pushes arrive in order: a mapped one after it shows that the first came and went.
        QCOMPARE(m_standIn.raise("FileAbortStream", "FileStreamAborted", {{"streamId", "{after}"}}), 0);
        // If the first push had caused a signal, that signal would be logged before this one and
        // the comparison would fail.
        signal = QVariantList{"sigPushStreamAborted", "{after}"};
    }
    QCOMPARE(seen.take(1), QList<QVariantList>{signal});
    QVERIFY(!seen.wait(1, 200));
    files->setDone();
}

// Creates a core application without a GUI: the waits need an event loop to deliver signals from
// the module's thread.
QTEST_GUILESS_MAIN(TestFileClient)
#include "tst_fileclient.moc"
