// Pictures of customers and businesses over a real TLS connection: "FileServer"/"FileOpen" of
// a picture ("avatarFull") of a business or customer stores the upload and derives a portrait
// and a thumbnail that show the whole picture, fitted into 800 x 800 and 400 x 400 (ImageMagick
// makes the pictures and inspects the stored files), announced by three "FileModified" pushes;
// a picture that does not decode or is too large keeps nothing and pushes nothing, as for users;
// an attachment of a customer is stored as it is.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlutil.h"
#include "files/dbfilepool.h"
#include "files/useravatarfilereceiver.h"
#include "protocol/authdata.h"
#include "protocol/client.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "session/orvosession.h"
#include "support/accountusers.h"
#include "support/messagecapture.h"
#include "support/modulerequestclient.h"
#include "support/pushlog.h"
#include "support/pushsubscription.h"
#include "support/streamupload.h"
#include "support/testserver.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 20000;
constexpr qint32 CustomerType = 17;
constexpr qint32 BusinessType = 18;
const QString Module = QStringLiteral("FileServer");
const QString Full = QStringLiteral("avatarFull");
const QString Portrait = QStringLiteral("avatarPortrait");
const QString Thumb = QStringLiteral("avatarThumb");
const QString Attachment = QStringLiteral("attachment");
const QString Password = QStringLiteral("picture-secret");

struct Answer
{
    int code = -1;
    QVariantMap data;
    QString value(const char* name) const { return data.value(QLatin1String(name)).toString(); }
};

// One user's connection with its requests to "FileServer"; answers and pushes are collected in
// the test thread.
class Peer
{
public:
    Peer(const TestServer& server, const AuthData& auth)
    {
        *m_session.authData() = auth;
        m_session.setTrustedCertificates({server.certificate().certificate()});
        m_session.connection(OrvoSession::Main)->connectToHostSsl(QStringLiteral("127.0.0.1"), server.port());
    }

    // Connects, makes the module and subscribes it to the file pushes.
    bool start()
    {
        Client* connection = m_session.connection(OrvoSession::Main);
        if (!QTest::qWaitFor([connection] { return connection->connectionState() == Client::ConnectionState::Connected; },
                             Wait))
            return false;
        m_files = m_session.createClient<ModuleRequestClient>(OrvoSession::Main);
        if (!m_files)
            return false;
        m_files->setUp(
            Module, &m_context,
            [this](const QString& id, int code, const QVariantMap& data) { m_answers.insert(id, {code, data}); },
            [this](const PushListener::Push& push) { m_pushes.append(push); });
        const QStringList ids = {PushEvent::makeId(Module, QStringLiteral("FileOpen"), QStringLiteral("FileModified")),
                                 PushEvent::makeId(Module, QStringLiteral("FileDelete"), QStringLiteral("FileDeleted"))};
        for (const QString& id : ids)
            m_files->listenToPushEvent(id);
        return subscribeAll(m_session, ids, Wait);
    }

    Answer ask(const QString& function, const QVariantMap& params, QString* requestId = nullptr)
    {
        const QString id = m_files->request(function, params);
        if (requestId)
            *requestId = id;
        if (!QTest::qWaitFor([&] { return m_answers.contains(id); }, Wait))
            return {};
        return m_answers.take(id);
    }

    // "FileOpen" with params; when it is answered 0, streams bytes under its request id and
    // waits until the client has sent them. The open's answer.
    Answer upload(const QVariantMap& params, const QByteArray& bytes)
    {
        QString requestId;
        const Answer opened = ask(QStringLiteral("FileOpen"), params, &requestId);
        if (opened.code != DispatchResult::OK)
            return opened;
        QTemporaryFile source;
        if (!source.open() || source.write(bytes) != bytes.size())
            return {};
        source.close();
        StreamUpload upload(m_session.connection(OrvoSession::Main), requestId, source.fileName());
        if (!upload.waitForEnd(Wait))
            qWarning("upload did not end");
        return opened;
    }

    QList<QVariantMap> pushes(const QString& name) const { return m_pushes.dataOfEvent(name); }
    void clearPushes() { m_pushes.clear(); }

private:
    OrvoSession m_session;
    ModuleRequestClient* m_files = nullptr;
    QObject m_context;
    QHash<QString, Answer> m_answers;
    PushLog m_pushes;
};

// The standard output of program, run to its end without blocking the test thread's loop.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, Wait)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestCustomerPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void logoOfABusiness();
    void picturesAreFitted_data();
    void picturesAreFitted();
    void refusedPictureKeepsNothing_data();
    void refusedPictureKeepsNothing();
    void attachmentIsStoredAsItIs();

private:
    // A picture made by ImageMagick's convert from arguments into the file name (its suffix
    // chooses the format).
    QByteArray makePicture(const QStringList& arguments, const QString& name);
    // A new customer or business, made apart from the server.
    QString newOwner(qint32 type);
    // The administrator uploads bytes as the owner's picture.
    Answer putPicture(const QString& owner, const QByteArray& bytes, const QString& context = Full)
    {
        return m_admin->upload({{QStringLiteral("parentGuid"), owner},
                                {QStringLiteral("context"), context},
                                {QStringLiteral("fileName"), QStringLiteral("picture.png")}},
                               bytes);
    }
    // The guids of the "FileModified" pushes the watcher received about the owner's files.
    QStringList modifiedOf(const QString& owner) const;
    // "<context> <guid>" of each live file below parent, in entity order.
    QStringList filesOf(const QString& parent);
    QString diskPath(const QString& guid);
    // ImageMagick's "<format> <width>x<height>" of a stored file.
    QString identify(const QString& guid)
    {
        return run(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), diskPath(guid)});
    }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Database> m_db;
    QTemporaryDir m_work;
    std::unique_ptr<Peer> m_admin;
    // A user with the login right only, who watches the pushes.
    std::unique_ptr<Peer> m_watcher;
    QString m_watcherGuid;
    // A 1000 x 500 PNG: the left half red, the right half blue.
    QByteArray m_wide;
};

void TestCustomerPictures::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty())
        QSKIP("ImageMagick (convert, identify) is needed for the pictures");
    QVERIFY(m_work.isValid());
    m_wide = makePicture({QStringLiteral("-size"), QStringLiteral("1000x500"), QStringLiteral("xc:red"),
                          QStringLiteral("-fill"), QStringLiteral("blue"), QStringLiteral("-draw"),
                          QStringLiteral("rectangle 500,0 999,499")},
                         QStringLiteral("wide.png"));
    QCOMPARE(QImage::fromData(m_wide).size(), QSize(1000, 500));

    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    DbFilePool::instance()->setBasePath(m_server->path() + QStringLiteral("/files"));
    m_db = std::make_unique<Database>();
    m_db->init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db->isOpen());
    m_watcherGuid = AccountUsers::createUser(m_db.get(), QStringLiteral("watcher"), Password);
    QVERIFY(!m_watcherGuid.isEmpty());
    QVERIFY(m_server->start());

    m_admin = std::make_unique<Peer>(*m_server, AuthData(TestServer::adminName(), TestServer::adminPassForm()));
    QVERIFY(m_admin->start());
    m_watcher = std::make_unique<Peer>(*m_server, AuthData(QStringLiteral("watcher"), CryptoUtil::makePassHash(Password)));
    QVERIFY(m_watcher->start());
}

void TestCustomerPictures::init()
{
    UserAvatarFileReceiver::setMaxPictureBytes(UserAvatarFileReceiver::DefaultMaxPictureBytes);
    UserAvatarFileReceiver::setMaxPicturePixels(UserAvatarFileReceiver::DefaultMaxPicturePixels);
    m_watcher->clearPushes();
}

void TestCustomerPictures::cleanupTestCase()
{
    m_watcher.reset();
    m_admin.reset();
    m_db.reset();
    m_server.reset();
}

QByteArray TestCustomerPictures::makePicture(const QStringList& arguments, const QString& name)
{
    const QString path = m_work.filePath(name);
    run(QStringLiteral("convert"), QStringList(arguments) << path);
    return readAll(path);
}

QString TestCustomerPictures::newOwner(qint32 type)
{
    return Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, TestServer::adminGuid());
}

QStringList TestCustomerPictures::modifiedOf(const QString& owner) const
{
    QStringList guids;
    for (const QVariantMap& push : m_watcher->pushes(QStringLiteral("FileModified"))) {
        if (push.value(QStringLiteral("parentGuid")).toString() == owner)
            guids << push.value(QStringLiteral("guid")).toString();
    }
    return guids;
}

QStringList TestCustomerPictures::filesOf(const QString& parent)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("SELECT context.name, file.guid FROM field_file_data"
                                 " JOIN entity_data AS owner ON owner.entity_id = field_file_data.entity_id"
                                 " JOIN entity_data AS file ON file.entity_id = field_file_data.field_value_id"
                                 " JOIN field_file_context_options AS context ON context.id = field_file_data.field_context"
                                 " WHERE owner.guid = ? AND file.deleted = 0 ORDER BY file.entity_id"));
    query.addBindValue(parent);
    QStringList files;
    if (query.exec()) {
        while (query.next())
            files << query.value(0).toString() + QLatin1Char(' ') + query.value(1).toString();
    }
    return files;
}

QString TestCustomerPictures::diskPath(const QString& guid)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = ?"));
    query.addBindValue(guid);
    const int id = query.exec() && query.next() ? query.value(0).toInt() : 0;
    return DbFilePool::instance()->filePath(id);
}

void TestCustomerPictures::logoOfABusiness()
{
    const QString business = newOwner(BusinessType);
    QVERIFY(!business.isEmpty());
    const Answer opened = putPicture(business, m_wide);
    QCOMPARE(opened.code, int(DispatchResult::OK));
    const QStringList guids = {opened.value("guidAvatar"), opened.value("guidPortrait"), opened.value("guidThumb")};

    // One push per file, in the order full, portrait, thumbnail, naming the uploader.
    QTRY_COMPARE_WITH_TIMEOUT(modifiedOf(business), guids, Wait);
    const QList<QVariantMap> pushes = m_watcher->pushes(QStringLiteral("FileModified"));
    const QStringList contexts = {Full, Portrait, Thumb};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pushes.at(i).value(QStringLiteral("context")).toString(), contexts.at(i));
        QCOMPARE(pushes.at(i).value(QStringLiteral("user")).toString(), TestServer::adminGuid());
    }
    QCOMPARE(filesOf(business),
             QStringList({Full + ' ' + guids.at(0), Portrait + ' ' + guids.at(1), Thumb + ' ' + guids.at(2)}));

    QCOMPARE(readAll(diskPath(guids.at(0))), m_wide);
    QCOMPARE(identify(guids.at(1)), QStringLiteral("PNG 800x400"));
    QCOMPARE(identify(guids.at(2)), QStringLiteral("PNG 400x200"));
    // The whole picture, not its centre: both colours reach the edges.
    const QImage portrait = QImage::fromData(readAll(diskPath(guids.at(1))));
    QCOMPARE(QColor(portrait.pixel(10, 200)), QColor(Qt::red));
    QCOMPARE(QColor(portrait.pixel(790, 200)), QColor(Qt::blue));
}

void TestCustomerPictures::picturesAreFitted_data()
{
    QTest::addColumn<QStringList>("convert");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("portrait");
    QTest::addColumn<QString>("thumb");

    const auto plain = [](const char* size) {
        return QStringList{QStringLiteral("-size"), QString::fromLatin1(size), QStringLiteral("xc:green")};
    };
    QTest::newRow("small picture stays as it is") << plain("300x200") << "small.png" << "PNG 300x200" << "PNG 300x200";
    QTest::newRow("longer side of 400") << plain("400x100") << "edge.png" << "PNG 400x100" << "PNG 400x100";
    QTest::newRow("medium picture is enlarged for the portrait")
        << plain("600x600") << "medium.jpg" << "PNG 800x800" << "PNG 400x400";
    QTest::newRow("upright picture fits by its height") << plain("250x1000") << "upright.jpg" << "PNG 200x800"
                                                        << "PNG 100x400";
}

void TestCustomerPictures::picturesAreFitted()
{
    QFETCH(QStringList, convert);
    QFETCH(QString, name);
    QFETCH(QString, portrait);
    QFETCH(QString, thumb);

    const QString customer = newOwner(CustomerType);
    const QByteArray bytes = makePicture(convert, name);
    const Answer opened = putPicture(customer, bytes);
    QCOMPARE(opened.code, int(DispatchResult::OK));
    QTRY_COMPARE_WITH_TIMEOUT(modifiedOf(customer).size(), 3, Wait);
    QCOMPARE(readAll(diskPath(opened.value("guidAvatar"))), bytes);
    QCOMPARE(identify(opened.value("guidPortrait")), portrait);
    QCOMPARE(identify(opened.value("guidThumb")), thumb);
}

void TestCustomerPictures::refusedPictureKeepsNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxPicturePixels");
    QTest::addColumn<QString>("logged");

    QTest::newRow("not a picture") << QByteArray("Rechnungsadresse, kein Bild\n")
                                   << UserAvatarFileReceiver::DefaultMaxPicturePixels
                                   << QStringLiteral("not a readable picture");
    QTest::newRow("a pixel over the limit") << m_wide << qint64(1000 * 500 - 1) << QStringLiteral("1000 x 500 pixels");
}

void TestCustomerPictures::refusedPictureKeepsNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxPicturePixels);
    QFETCH(QString, logged);

    const QString customer = newOwner(CustomerType);
    UserAvatarFileReceiver::setMaxPicturePixels(maxPicturePixels);
    MessageCapture capture;
    QCOMPARE(putPicture(customer, bytes).code, int(DispatchResult::OK));
    QVERIFY2(QTest::qWaitFor([&] { return capture.text().contains(logged); }, Wait), qPrintable(capture.text()));
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(customer), QStringList(), Wait);
    // A round trip of the watcher lets any push that was sent arrive first.
    QCOMPARE(m_watcher->ask(QStringLiteral("FileDelete"), {{QStringLiteral("guid"), QString()}}).code,
             int(DispatchResult::ParameterError));
    QCOMPARE(modifiedOf(customer), QStringList());
}

void TestCustomerPictures::attachmentIsStoredAsItIs()
{
    const QString customer = newOwner(CustomerType);
    const Answer stored = putPicture(customer, m_wide, Attachment);
    QCOMPARE(stored.code, int(DispatchResult::OK));
    const QString attachment = stored.value("guid");
    QTRY_COMPARE_WITH_TIMEOUT(modifiedOf(customer), QStringList{attachment}, Wait);
    QCOMPARE(filesOf(customer), QStringList{Attachment + ' ' + attachment});
    QCOMPARE(readAll(diskPath(attachment)), m_wide);
}

QTEST_MAIN(TestCustomerPictures)
#include "tst_customerpictures.moc"
