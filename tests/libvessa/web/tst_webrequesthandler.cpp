/*
 * Checks how WebRequestHandler dispatches its two kinds of command. Plain commands receive the
 * whole JSON object on a pool thread; sealed ones receive only the payload, on the calling thread,
 * once signature, recipient, time and guid have been accepted. envelope() builds sealed messages
 * with real RSA keys, and run() sends a message, waits for the AsyncResult and copies its end
 * state. Accepted times and guids are remembered for the whole process, so tests that seal a
 * message must take a fresh base time from nextBaseTime().
 */
#include "web/webrequesthandler.h"

#include "foundation/asyncresult.h"

#include "support/messagecapture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <QPointer>
#include <QSignalSpy>
#include <QSemaphore>

#include <stdexcept>

namespace
{

// Used both for the request and, by default, inside the seal; a sealed request is accepted only if
// the two agree.
const QString SealedPath = QStringLiteral("/account/info");
const QString ServerName = QStringLiteral("server-a");

// A copy of the result's end state, because an AsyncResult is deleted some time after it finishes.
// If returned is false, handleRequest() gave no result, as for an unknown command; returned
// without finished means that the wait ran out.
struct Outcome
{
    bool returned = false;
    bool finished = false;
    bool success = false;
    QJsonValue result;
    QJsonValue error;
};

// Runs one request and waits (event loop running) until its result has finished.
Outcome run(WebRequestHandler& handler, const QString& path, const QString& message, const QString& name = ServerName)
{
    Outcome outcome;
    AsyncResult* result = handler.handleRequest(path, message, name);
    if (!result)
        return outcome;
    outcome.returned = true;
    // Connected only after handleRequest() has returned, so run() counts on finished not having
    // been emitted by then, also for commands that run on the calling thread.
    QObject::connect(result, &AsyncResult::finished, [&outcome, result] {
        outcome.finished = true;
        outcome.success = result->isSuccess();
        outcome.result = result->jsonResult();
        outcome.error = result->jsonError();
    });
    if (!QTest::qWaitFor([&outcome] { return outcome.finished; }, 5000))
        outcome.finished = false;
    return outcome;
}

// Answers with the request it got and whether it ran on the pool.
void echoCommand(const QJsonObject& request, AsyncResult* result)
{
    // The application object lives in the main thread, from which the tests send their requests,
    // so "pool" is false for a command run directly by the caller.
    result->setJsonResult(QJsonObject{ { QStringLiteral("request"), request },
                                       { QStringLiteral("pool"), QThread::currentThread() != QCoreApplication::instance()->thread() } });
    // Set before setFinished(), because run() reads the success flag as soon as finished arrives.
    result->setSuccess();
    result->setFinished();
}

QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One sealed request after the row's first accepted one at the base time.
struct Step
{
    double offset = 0; // seconds after the base time
    QString guid;
    // Signs with the second key pair, whose public half the handler never gets.
    bool foreignKey = false;
    // Path and name as written into the seal. The request itself still goes to SealedPath and
    // ServerName, so a change here makes the recipient wrong.
    QString path = SealedPath;
    QString name = ServerName;
    // Also decides whether the command must have run: one call if true, none if false.
    bool accepted = true;
    QString logLine; // expected among the verbose lines
};

} // namespace

// Lets a QList<Step> travel in a QVariant, as a test data column requires. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(QList<Step>)

class TestWebRequestHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void registrationReplacesFunctionAndMode();
    void plainGetsWholeObjectOnPool_data();
    void plainGetsWholeObjectOnPool();
    void sealedChecks_data();
    void sealedChecks();
    void sealedWithoutUsableKeyIsRefused();
    void replayStateIsSharedBetweenHandlers();
    void throwingCommand_data();
    void throwingCommand();
    void resultOutlivesHandler();

private:
    bool openssl(const QStringList& arguments);
    // The time is a double because JSON numbers are; a qint64 base time of this size converts
    // without loss.
    QString envelope(double time, const QString& guid, const QJsonObject& payload, bool foreignKey = false,
                     const QString& path = SealedPath, const QString& name = ServerName);
    // Seal times only grow: the replay state is one per process.
    qint64 nextBaseTime() { return m_baseTime += 1000; }

    QTemporaryDir m_dir;
    QString m_publicKey;
    // nextBaseTime() adds before it returns, so the first base time is 1700001000 and the next
    // 1700002000. The gap keeps small step offsets such as -1 and 1 clear of the neighbouring
    // tests.
    qint64 m_baseTime = 1700000000;
    // Numbers the digest and signature files, so each envelope has its own and a failed signing
    // can't pick up an older signature.
    int m_signatures = 0;
};

// Key and signature names may be relative, since the command runs in m_dir. A crash, a non-zero
// exit code, a failed start or more than 60 seconds all give false.
bool TestWebRequestHandler::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void TestWebRequestHandler::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("the openssl command is needed to make test keys");
    QVERIFY(m_dir.isValid());
    // The handler is given the public half of "own"; "foreign" makes signatures that are valid in
    // themselves but belong to another key.
    for (const QString& prefix : { QStringLiteral("own"), QStringLiteral("foreign") }) {
        QVERIFY(openssl({ QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                          QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"),
                          prefix + QStringLiteral("-private.pem") }));
        QVERIFY(openssl({ QStringLiteral("pkey"), QStringLiteral("-in"), prefix + QStringLiteral("-private.pem"),
                          QStringLiteral("-pubout"), QStringLiteral("-out"), prefix + QStringLiteral("-public.pem") }));
    }
    m_publicKey = m_dir.filePath(QStringLiteral("own-public.pem"));
}

// The signer encrypts the bare SHA-512 digest of the content text's bytes with PKCS #1 v1.5.
QString TestWebRequestHandler::envelope(double time, const QString& guid, const QJsonObject& payload, bool foreignKey,
                                        const QString& path, const QString& name)
{
    // The seal sits beside the payload in the signed content, so recipient, time and guid can't be
    // changed without breaking the signature.
    const QJsonObject seal{ { QStringLiteral("recipient"),
                              QJsonObject{ { QStringLiteral("path"), path }, { QStringLiteral("name"), name } } },
                            { QStringLiteral("time"), time },
                            { QStringLiteral("guid"), guid } };
    // The base64 text itself is hashed and signed, not the JSON inside it, so key order and
    // spacing play no part when the signature is checked.
    const QByteArray content =
        QJsonDocument(QJsonObject{ { QStringLiteral("seal"), seal }, { QStringLiteral("payload"), payload } })
            .toJson(QJsonDocument::Compact)
            .toBase64();

    const QString number = QString::number(++m_signatures);
    QFile digest(m_dir.filePath(QStringLiteral("digest-") + number));
    if (!digest.open(QIODevice::WriteOnly))
        return QString();
    // The raw 64 digest bytes, not their hex form.
    digest.write(QCryptographicHash::hash(content, QCryptographicHash::Sha512));
    // Flushes the digest to disk before the openssl process reads it.
    digest.close();
    const QString key = foreignKey ? QStringLiteral("foreign-private.pem") : QStringLiteral("own-private.pem");
    const QString signaturePath = QStringLiteral("signature-") + number;
    // Without a digest option pkeyutl signs the input as it stands and adds no hash identifier,
    // which gives the bare form described above. A failure ends in an empty string, which callers
    // can test for.
    if (!openssl({ QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"), key,
                   QStringLiteral("-in"), digest.fileName(), QStringLiteral("-out"), signaturePath }))
        return QString();
    QFile signature(m_dir.filePath(signaturePath));
    if (!signature.open(QIODevice::ReadOnly))
        return QString();
    return json({ { QStringLiteral("content"), QString::fromLatin1(content) },
                  { QStringLiteral("signature"), QString::fromLatin1(signature.readAll().toBase64()) } });
}

// Registers one path three times to show that the latest call replaces both function and mode.
void TestWebRequestHandler::registrationReplacesFunctionAndMode()
{
    WebRequestHandler handler;
    handler.registerCommand(QStringLiteral("/a"), WebRequestHandler::Plain, [](QJsonObject, AsyncResult* result) {
        result->setJsonResult(QStringLiteral("first"));
        result->setFinished();
    });
    QVERIFY(handler.isCommandRegistered(QStringLiteral("/a")));
    QVERIFY(!handler.isCommandRegistered(QStringLiteral("/b")));
    // An unknown path gives no result object at all, whereas a refused request gives one that
    // finishes with an error.
    QVERIFY(!handler.handleRequest(QStringLiteral("/b"), QStringLiteral("{}"), ServerName));

    // Now sealed (and without a key): the plain message is refused, the old function not run.
    handler.registerCommand(QStringLiteral("/a"), WebRequestHandler::Sealed, [](QJsonObject, AsyncResult* result) {
        result->setJsonResult(QStringLiteral("second"));
        result->setFinished();
    });
    Outcome outcome = run(handler, QStringLiteral("/a"), QStringLiteral("{}"));
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.error, QJsonValue(QStringLiteral("Seal verification")));
    // The second function would have set a result, so null shows that it didn't run either.
    QVERIFY(outcome.result.isNull());

    handler.registerCommand(QStringLiteral("/a"), WebRequestHandler::Plain, [](QJsonObject, AsyncResult* result) {
        result->setJsonResult(QStringLiteral("third"));
        result->setFinished();
    });
    outcome = run(handler, QStringLiteral("/a"), QStringLiteral("{}"));
    QCOMPARE(outcome.result, QJsonValue(QStringLiteral("third")));
}

void TestWebRequestHandler::plainGetsWholeObjectOnPool_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QJsonObject>("request");
    // The "content" key makes the object resemble an envelope; a plain command must still get it
    // whole.
    const QJsonObject object{ { QStringLiteral("content"), QStringLiteral("not an envelope") },
                              { QStringLiteral("list"), QJsonArray{ 1, QStringLiteral("zwei") } },
                              { QStringLiteral("text"), QStringLiteral("Grüße") } };
    QTest::newRow("object with a content key") << json(object) << object;
    // Text that isn't JSON, and JSON that isn't an object, don't stop a plain command: it runs
    // with an empty object.
    QTest::newRow("not JSON") << QStringLiteral("{broken") << QJsonObject();
    QTest::newRow("an array") << QStringLiteral("[1, 2]") << QJsonObject();
}

void TestWebRequestHandler::plainGetsWholeObjectOnPool()
{
    QFETCH(QString, message);
    QFETCH(QJsonObject, request);
    WebRequestHandler handler;
    handler.registerCommand(QStringLiteral("/echo"), WebRequestHandler::Plain, echoCommand);
    const Outcome outcome = run(handler, QStringLiteral("/echo"), message);
    QVERIFY(outcome.finished);
    QVERIFY(outcome.success);
    QCOMPARE(outcome.result.toObject().value(QStringLiteral("request")).toObject(), request);
    QCOMPARE(outcome.result.toObject().value(QStringLiteral("pool")), QJsonValue(true));
}

// Fills the fields that vary in most rows; the others keep their defaults, the right key and the
// right recipient.
static Step step(double offset, const QString& guid, bool accepted, const QString& logLine = QString())
{
    Step s;
    s.offset = offset;
    s.guid = guid;
    s.accepted = accepted;
    s.logLine = logLine;
    return s;
}

// The steps of each row follow an accepted "g1" at offset 0. A later time passes, the same time
// passes only with a guid not yet used at that time, and an earlier time is refused.
void TestWebRequestHandler::sealedChecks_data()
{
    QTest::addColumn<QList<Step>>("steps");

    QTest::newRow("later time") << QList<Step>{ step(1, QStringLiteral("g2"), true, QStringLiteral("OK Time")) };
    QTest::newRow("same time, other guid")
        << QList<Step>{ step(0, QStringLiteral("g2"), true, QStringLiteral("OK Guid g2")) };
    QTest::newRow("replay: same time and guid")
        << QList<Step>{ step(0, QStringLiteral("g1"), false, QStringLiteral("FAIL Guid g1")) };
    // All guids of the current time have to be remembered, not just the last: after g2 is
    // accepted, g1 must still count as a replay.
    QTest::newRow("first guid again after a second one")
        << QList<Step>{ step(0, QStringLiteral("g2"), true), step(0, QStringLiteral("g1"), false, QStringLiteral("FAIL Guid")) };
    QTest::newRow("older time with a valid signature")
        << QList<Step>{ step(-1, QStringLiteral("g9"), false, QStringLiteral("FAIL Time")) };
    // If the refused step moved the stored time back to base - 1, the repeated g1 at base would
    // count as later and pass.
    QTest::newRow("a refused request does not reset the replay guard")
        << QList<Step>{ step(-1, QStringLiteral("g9"), false), step(0, QStringLiteral("g1"), false, QStringLiteral("FAIL Guid")) };
    // Far beyond the range of a 64-bit integer; the base time vanishes in the sum. It must not be
    // stored either, or the first seal of the following rows would count as older.
    QTest::newRow("time that is no time") << QList<Step>{ step(1e300, QStringLiteral("g2"), false, QStringLiteral("FAIL Time")) };

    // Offset 1 and a new guid would pass on their own, so in this row and the next two the one
    // altered field is the only reason for the refusal.
    Step foreign = step(1, QStringLiteral("g2"), false, QStringLiteral("FAIL Signature"));
    foreign.foreignKey = true;
    QTest::newRow("foreign signature") << QList<Step>{ foreign };
    Step wrongPath = step(1, QStringLiteral("g2"), false, QStringLiteral("FAIL Recipient (path)"));
    wrongPath.path = QStringLiteral("/account/other");
    QTest::newRow("wrong recipient path") << QList<Step>{ wrongPath };
    Step wrongName = step(1, QStringLiteral("g2"), false, QStringLiteral("FAIL Recipient (name)"));
    wrongName.name = QStringLiteral("server-b");
    QTest::newRow("wrong recipient name") << QList<Step>{ wrongName };
}

// Each row starts with an accepted seal "g1" at a fresh base time, then runs its steps.
void TestWebRequestHandler::sealedChecks()
{
    QFETCH(QList<Step>, steps);
    WebRequestHandler handler;
    handler.setPublicKey(m_publicKey);
    QVERIFY(handler.hasPublicKey());
    // The OK and FAIL lines that the steps look for are expected among the verbose output.
    handler.setVerbose(true);
    // Counts real executions, so a refused request that still ran its command would be noticed.
    int calls = 0;
    handler.registerCommand(SealedPath, WebRequestHandler::Sealed, [&calls](const QJsonObject& request, AsyncResult* result) {
        ++calls;
        echoCommand(request, result);
    });

    const qint64 base = nextBaseTime();
    const QJsonObject payload{ { QStringLiteral("user"), QStringLiteral("anna") } };
    const QString first = envelope(base, QStringLiteral("g1"), payload);
    // An empty envelope means that openssl or a file failed; caught here, it isn't mistaken for a
    // refusal by the handler.
    QVERIFY(!first.isEmpty());
    Outcome outcome = run(handler, SealedPath, first);
    QVERIFY(outcome.success);
    // Only the payload arrives, on the calling thread.
    QCOMPARE(outcome.result.toObject().value(QStringLiteral("request")).toObject(), payload);
    QCOMPARE(outcome.result.toObject().value(QStringLiteral("pool")), QJsonValue(false));

    for (const Step& s : steps) {
        // Only the seal varies; run() below sends each message to the same path and server name.
        const QString message = envelope(double(base) + s.offset, s.guid, payload, s.foreignKey, s.path, s.name);
        QVERIFY(!message.isEmpty());
        const int callsBefore = calls;
        // A new capture for each step, so a line logged by an earlier step can't satisfy this one.
        MessageCapture capture;
        outcome = run(handler, SealedPath, message);
        QVERIFY(outcome.finished);
        QCOMPARE(outcome.success, s.accepted);
        QCOMPARE(calls - callsBefore, s.accepted ? 1 : 0);
        // The caller gets the same text for every kind of refusal; which check failed is told only
        // by the log.
        if (!s.accepted)
            QCOMPARE(outcome.error, QJsonValue(QStringLiteral("Seal verification")));
        if (!s.logLine.isEmpty())
            QVERIFY2(capture.text().contains(s.logLine), qPrintable(capture.text()));
    }
}

void TestWebRequestHandler::sealedWithoutUsableKeyIsRefused()
{
    QFile garbage(m_dir.filePath(QStringLiteral("garbage.pem")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // The PEM markers are there but no key is between them, so finding the markers must not be
    // enough for hasPublicKey().
    garbage.write("-----BEGIN PUBLIC KEY-----\nbm90IGEga2V5\n-----END PUBLIC KEY-----\n");
    garbage.close();

    WebRequestHandler handler;
    int calls = 0;
    handler.registerCommand(SealedPath, WebRequestHandler::Sealed, [&calls](const QJsonObject& request, AsyncResult* result) {
        ++calls;
        echoCommand(request, result);
    });
    // Properly signed and fresh, so the missing key is the only reason left for a refusal.
    const QString valid = envelope(double(nextBaseTime()), QStringLiteral("g1"), QJsonObject());

    // Never set; then a key that is dropped again by a missing file or a file without a key.
    const QStringList keyFiles{ QString(), m_dir.filePath(QStringLiteral("missing.pem")), garbage.fileName() };
    for (const QString& keyFile : keyFiles) {
        if (!keyFile.isEmpty()) {
            // A working key goes in first, to show that a failed setPublicKey() drops it and
            // doesn't go on using it.
            handler.setPublicKey(m_publicKey);
            QVERIFY(handler.hasPublicKey());
            handler.setPublicKey(keyFile);
        }
        QVERIFY(!handler.hasPublicKey());
        const Outcome outcome = run(handler, SealedPath, valid);
        QVERIFY(outcome.finished);
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.error, QJsonValue(QStringLiteral("Seal verification")));
    }
    QCOMPARE(calls, 0);
}

// Two handlers take turns on one time. The message that the first accepts is a replay for the
// second, g2 at the same time passes on the second, and time - 1 is refused by the first.
void TestWebRequestHandler::replayStateIsSharedBetweenHandlers()
{
    WebRequestHandler first;
    WebRequestHandler second;
    for (WebRequestHandler* handler : { &first, &second }) {
        handler->setPublicKey(m_publicKey);
        handler->registerCommand(SealedPath, WebRequestHandler::Sealed, echoCommand);
    }
    const qint64 time = nextBaseTime();
    const QString message = envelope(double(time), QStringLiteral("g1"), QJsonObject());
    QVERIFY(run(first, SealedPath, message).success);
    QVERIFY(!run(second, SealedPath, message).success);
    QVERIFY(run(second, SealedPath, envelope(double(time), QStringLiteral("g2"), QJsonObject())).success);
    QVERIFY(!run(first, SealedPath, envelope(double(time - 1), QStringLiteral("g3"), QJsonObject())).success);
}

void TestWebRequestHandler::throwingCommand_data()
{
    // The mode travels as an int, which QVariant can hold without registering the enum, and is
    // cast back for registerCommand().
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");
    QTest::newRow("plain, on the pool") << int(WebRequestHandler::Plain) << QStringLiteral("Command failed");
    // A sealed command runs as part of the sealed check, so its exception ends in the same error
    // as a refused seal; on the pool it has a text of its own.
    QTest::newRow("sealed") << int(WebRequestHandler::Sealed) << QStringLiteral("Seal verification");
}

void TestWebRequestHandler::throwingCommand()
{
    QFETCH(int, mode);
    QFETCH(QString, error);
    WebRequestHandler handler;
    // Needed by the sealed row only; without a key that row would be refused before the command
    // could throw.
    handler.setPublicKey(m_publicKey);
    handler.registerCommand(SealedPath, WebRequestHandler::Authenticate(mode),
                            [](QJsonObject, AsyncResult*) { throw std::runtime_error("broken"); });
    const QString message = mode == WebRequestHandler::Plain
        ? QStringLiteral("{}")
        : envelope(double(nextBaseTime()), QStringLiteral("g1"), QJsonObject());
    const Outcome outcome = run(handler, SealedPath, message);
    // The exception must neither escape from handleRequest() or the pool thread nor leave the
    // result unfinished, which would keep a client waiting.
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QCOMPARE(outcome.error, QJsonValue(error));
}

// A connection may go (and its handler with it) while a command is still running on the pool.
void TestWebRequestHandler::resultOutlivesHandler()
{
    // The two semaphores hold the command in the middle of its work: "started" tells the test that
    // it is running, "release" keeps it there until the handler is gone.
    QSemaphore started;
    QSemaphore release;
    auto handler = std::make_unique<WebRequestHandler>();
    handler->registerCommand(QStringLiteral("/slow"), WebRequestHandler::Plain,
                             [&started, &release](QJsonObject, AsyncResult* result) {
                                 started.release();
                                 release.acquire();
                                 result->setSuccess();
                                 result->setFinished();
                             });
    // A QPointer, so the test can see whether the result still exists without owning it.
    QPointer<AsyncResult> result = handler->handleRequest(QStringLiteral("/slow"), QStringLiteral("{}"), ServerName);
    QVERIFY(result);
    // Created before the command is released, so the signal can't be missed.
    QSignalSpy finished(result.data(), &AsyncResult::finished);
    // Without this wait the handler might be destroyed before the command has begun, which would
    // be a different case.
    QVERIFY(started.tryAcquire(1, 5000));
    handler.reset();
    // Destroying the handler must not take the result with it, because the command still writes to
    // it.
    QVERIFY(result);
    release.release();
    QVERIFY(finished.wait(5000));
    // Nobody deletes the result here; it has to go by itself once it has finished and the event
    // loop runs.
    QTRY_VERIFY(!result);
}

// A QCoreApplication is enough here, and echoCommand() needs it to tell the main thread from the
// pool.
QTEST_GUILESS_MAIN(TestWebRequestHandler)

#include "tst_webrequesthandler.moc"
