// Users' pictures over a real TLS connection: "FileServer"/"FileOpen" with its upload stream
// makes the three files of a picture set (ImageMagick makes the pictures and inspects the
// results), "FileDelete" removes by the file's context, the rights of writing another user's
// picture, refusals that keep the old set, and the file listing below an object.

#include "db/orvosqlquery.h"
#include "files/dbfile.h"
#include "files/dbfilepool.h"
#include "files/fileserver.h"
#include "files/useravatarfilereceiver.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/messagecapture.h"
#include "support/picturefixture.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QTest>

#include <memory>

using namespace AppServer;
using namespace PictureFixture;

namespace {

// Bitwise CRC-32 as PNG chunks carry it: the register starts at all ones, takes the bits of each
// byte lowest first, and is inverted at the end. Leaving out either inversion gives checksums a
// PNG reader rejects.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast keeps the byte to eight bits. Where char is signed, 0x89 would widen to
        // 0xFFFFFF89 and also flip the upper 24 bits of the register.
        crc ^= quint8(byte);
        // The subtraction makes a mask from the lowest bit: 1 gives 0xFFFFFFFF, 0 gives 0. So the
        // polynomial is mixed in just when a set bit is shifted out, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The four bytes of value, most significant first, as PNG stores its numbers: 30000 is 0x7530 and
// becomes 00 00 75 30.
QByteArray bigEndian(quint32 value)
{
    // The sum has to start with a QByteArray so that each + appends a byte; four chars alone would
    // be added up as integers.
    return QByteArray(1, char(value >> 24)) + char(value >> 16) + char(value >> 8) + char(value);
}

// Length, type, data and checksum. The length counts the data alone, while the checksum covers
// type and data, so a chunk takes 12 bytes more than its data: 25 for the 13 bytes of a header.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A PNG whose header announces width x height pixels of 8-bit RGB, followed by image data that
// does not inflate: only a reader that decodes finds it broken.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // Four bytes of width, four of height and five of format make the 13 bytes a PNG header needs.
    // The length 5 must be given, since the literal holds zero bytes at which a plain conversion
    // would stop.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // Every chunk gets a correct checksum, so the file is well formed down to the chunk level and
    // the damage shows up only when the 64 data bytes are inflated.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
           + pngChunk("IDAT", QByteArray(64, '\x5a')) + pngChunk("IEND", QByteArray());
}

} // namespace


// One server, one database connection and one logged-in peer per user serve all tests, and files
// stay from one test to the next. Tests therefore work on users of their own or restore what they
// found: alice must have no files before the first upload, carol never gets a set, and each row of
// rights() leaves its owner without a picture. Expected results are read from the database and the
// disk, pushes from the administrator's connection.
class TestUserPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void uploadMakesThreeFiles();
    void replacementKeepsTheFiles();
    void refusedUploadKeepsTheSet_data();
    void refusedUploadKeepsTheSet();
    void rights_data();
    void rights();
    void replacedFileMustHangUnderTheParent();
    void removalFollowsTheContext();
    void downloadFollowsTheOwnersRights_data();
    void downloadFollowsTheOwnersRights();
    void listFiles();

private:
    // The administrator is kept apart from m_peers. Any other name must be one that initTestCase()
    // connected, because an unknown one would dereference a null pointer. The reference stays good
    // after the copied pointer is gone, as the hash keeps the peer until cleanupTestCase().
    Peer& peer(const QString& name) { return name == QLatin1String("admin") ? *m_admin : *m_peers.value(name); }
    // The user's guid, which is also the parent of that user's files; empty for an unknown name.
    QString user(const QString& name) const { return m_users.value(name); }
    // The user's picture uploaded by peer: a replacement of the current set when there is one,
    // else a new set. The open's answer.
    Answer putPicture(Peer& by, const QString& owner, const QByteArray& bytes,
                      const QString& fileName = QStringLiteral("me.png"));
    // The guids of the "FileModified" pushes (seen by the administrator) of owner's files.
    QStringList modifiedOf(const QString& owner) const;
    // The guids of the user's picture set (full, portrait, thumbnail), uploaded by the user
    // when there is none yet; empty when that failed.
    QStringList pictureSet(const QString& name);
    // "<context> <guid>" of each live file below parent, in entity order.
    QStringList filesOf(const QString& parent);
    QString diskPath(const QString& guid);
    QString nameOf(const QString& fileGuid);
    // ImageMagick's "<format> <width>x<height>" of a stored file.
    QString identify(const QString& guid) { return PictureFixture::identify(m_db.get(), guid); }
    // A null image when the stored bytes do not decode.
    QImage storedImage(const QString& guid) { return QImage::fromData(readAll(diskPath(guid))); }
    // Files below the pool that hold uncommitted bytes.
    int incompleteFiles() const;
    QByteArray makePicture(const QStringList& arguments, const QString& name);

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<Database> m_db;
    QTemporaryDir m_work;
    QHash<QString, QString> m_users;
    // Files of two tasks: "reader" holds read_context on the first only.
    QString m_readableFile;
    QString m_hiddenFile;
    // Besides acting as a user, this peer is the watcher: the tests count and compare the pushes
    // that reach it.
    std::unique_ptr<Peer> m_admin;
    // Shared pointers, because value() hands out a copy of what the hash holds.
    QHash<QString, std::shared_ptr<Peer>> m_peers;
    // 100 x 50 PNG with three stripes; 60 x 60 yellow JPEG.
    QByteArray m_stripes;
    QByteArray m_square;
};

// Users, tasks and the two task files are written straight into the database before the server
// starts; the peers log in once it runs. A failure here keeps the tests from running.
void TestUserPictures::initTestCase()
{
    // The text names what is missing and becomes the skip message; null means that everything is
    // there. A skip at this point skips the whole test program.
    if (const char* missing = missingTools())
        QSKIP(missing);
    QVERIFY(m_work.isValid());
    // Red, green and blue stripes: the centred 50 x 50 holds 8 columns of red, 33 of green and
    // 9 of blue.
    m_stripes = makePicture({QStringLiteral("-size"), QStringLiteral("100x50"), QStringLiteral("xc:red"),
                             QStringLiteral("-fill"), QStringLiteral("lime"), QStringLiteral("-draw"),
                             QStringLiteral("rectangle 33,0 65,49"), QStringLiteral("-fill"), QStringLiteral("blue"),
                             QStringLiteral("-draw"), QStringLiteral("rectangle 66,0 99,49")},
                            QStringLiteral("stripes.png"));
    m_square = makePicture({QStringLiteral("-size"), QStringLiteral("60x60"), QStringLiteral("xc:yellow")},
                           QStringLiteral("square.jpg"));
    // The pixel limits in the tests, 100 * 50 and 60 * 60, and the expected colours rest on these
    // sizes.
    QCOMPARE(QImage::fromData(m_stripes).size(), QSize(100, 50));
    QCOMPARE(QImage::fromData(m_square).size(), QSize(60, 60));

    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    m_db = std::make_unique<Database>();
    // The same database the server is configured with, so the test sees the rows the server
    // writes.
    m_db->init(m_server->server()->config()->m_dbLocation);
    QVERIFY(m_db->isOpen());
    const QStringList plain = {"alice", "bob", "carol", "dave", "erin", "frank"};
    for (const QString& name : plain)
        m_users.insert(name, AccountUsers::createUser(m_db.get(), name, Password));
    // write_user is what lets the editor change another user's picture in rights(); the plain
    // users above are created without naming any rights.
    m_users.insert(QStringLiteral("editor"),
                   AccountUsers::createUser(m_db.get(), QStringLiteral("editor"), Password,
                                            {QStringLiteral("login"), QStringLiteral("write_user")}));
    // SqlUtil holds the database lock while it lives: not past the server's start.
    const QString readable =
        Utility::SqlUtil(m_db.get()).createEntity(nullptr, EntityTypeIds::Task, nullptr, nullptr, TestServer::adminGuid());
    const QString hidden =
        Utility::SqlUtil(m_db.get()).createEntity(nullptr, EntityTypeIds::Task, nullptr, nullptr, TestServer::adminGuid());
    // Has to follow the creation of the tasks, since the right is bound to the guid of the first
    // one.
    m_users.insert(QStringLiteral("reader"),
                   AccountUsers::createUser(m_db.get(), QStringLiteral("reader"), Password, {QStringLiteral("login")},
                                            {{readable, {QStringLiteral("read_context")}}}));
    // createUser()'s results are checked here for all users at once, and the message names the one
    // that failed.
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it)
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
    // Each pair joins a task with the member that receives the guid of its file, so one loop fills
    // both m_readableFile and m_hiddenFile.
    for (const auto& task : {qMakePair(readable, &m_readableFile), qMakePair(hidden, &m_hiddenFile)}) {
        DbFile file(m_db.get());
        QVERIFY(file.openNew(task.first, Attachment, TestServer::adminGuid()));
        file.write("task notes");
        QVERIFY(file.close());
        *task.second = file.fileGuid();
    }
    // Added after the users were created, so that user() knows the administrator too. The login
    // loop below has to pass over this entry, because m_admin logs in with credentials of its own.
    m_users.insert(QStringLiteral("admin"), TestServer::adminGuid());
    QVERIFY(m_server->start());

    m_admin = std::make_unique<Peer>(*m_server, AuthData(TestServer::adminName(), TestServer::adminPassForm()));
    QVERIFY(m_admin->start());
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        if (it.key() == QLatin1String("admin"))
            continue;
        auto peer = std::make_shared<Peer>(*m_server, AuthData(it.key(), CryptoUtil::makePassHash(Password)));
        QVERIFY2(peer->start(), qPrintable(it.key()));
        m_peers.insert(it.key(), peer);
    }
}

// Runs before every test and every data row. The limits are changed by single rows, and a failed
// check leaves its test at once, so they are put back here and not at the end of the tests that
// set them. -1 means no maximum.
void TestUserPictures::init()
{
    m_server->filePool()->setMaxFileSize(-1);
    UserAvatarFileReceiver::setMaxPictureBytes(UserAvatarFileReceiver::DefaultMaxPictureBytes);
    UserAvatarFileReceiver::setMaxPicturePixels(UserAvatarFileReceiver::DefaultMaxPicturePixels);
    m_admin->clearPushes();
}

// The peers were built on the server object, so they go before it.
void TestUserPictures::cleanupTestCase()
{
    m_peers.clear();
    m_admin.reset();
    m_db.reset();
    m_server.reset();
}

QByteArray TestUserPictures::makePicture(const QStringList& arguments, const QString& name)
{
    return PictureFixture::makePicture(m_work, arguments, name);
}

// Looks the current full picture up in the database, so the same call makes a new set or replaces
// the old one depending on what is stored at that moment. The returned answer is that of the open;
// the outcome of the stream shows only in pushes, files and the log.
Answer TestUserPictures::putPicture(Peer& by, const QString& owner, const QByteArray& bytes, const QString& fileName)
{
    QVariantMap params = {{QStringLiteral("parentGuid"), owner},
                          {QStringLiteral("context"), Full},
                          {QStringLiteral("fileName"), fileName}};
    const QStringList files = filesOf(owner);
    for (const QString& file : files) {
        // The blank belongs to the comparison: without it, a context that merely begins with the
        // same letters would match. section() then takes what follows the first blank, which is
        // the guid.
        if (file.startsWith(Full + QLatin1Char(' ')))
            params.insert(QStringLiteral("overwriteFileGuid"), file.section(QLatin1Char(' '), 1));
    }
    return by.upload(params, bytes);
}

QStringList TestUserPictures::modifiedOf(const QString& owner) const
{
    return PictureFixture::modifiedOf(*m_admin, owner);
}

// Uploads only when the user has no files at all, and then waits for three pushes, because the
// open is answered before the files are finished. The order is that of filesOf(), so index 0 is
// the full picture, 1 the portrait and 2 the thumbnail.
QStringList TestUserPictures::pictureSet(const QString& name)
{
    const QString owner = user(name);
    if (filesOf(owner).isEmpty()) {
        m_admin->clearPushes();
        if (putPicture(peer(name), owner, m_stripes).code != DispatchResult::OK
            || !QTest::qWaitFor([&] { return modifiedOf(owner).size() == 3; }, Wait))
            return {};
        // Callers that count pushes afterwards must not find those of this preparation.
        m_admin->clearPushes();
    }
    QStringList guids;
    for (const QString& file : filesOf(owner))
        guids << file.section(QLatin1Char(' '), 1);
    // Anything but three files counts as failure. A user with a set and an attachment has four, so
    // the set must be fetched before an attachment is stored.
    return guids.size() == 3 ? guids : QStringList();
}

QStringList TestUserPictures::filesOf(const QString& parent)
{
    return PictureFixture::filesOf(m_db.get(), parent);
}

QString TestUserPictures::diskPath(const QString& guid)
{
    return PictureFixture::diskPath(m_db.get(), guid);
}

// Empty when the file has no name or the query fails. The query ends with the call, which matters
// because a living query holds the process-wide database lock.
QString TestUserPictures::nameOf(const QString& fileGuid)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("SELECT field_value FROM field_name_data"
                                 " JOIN entity_data USING (entity_id) WHERE guid = ?"));
    query.addBindValue(fileGuid);
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

int TestUserPictures::incompleteFiles() const
{
    int count = 0;
    // Stored files lie in subdirectories of the pool, so a search of the top directory alone would
    // find none.
    QDirIterator it(m_server->filePool()->basePath(), {QStringLiteral("*.incomplete")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

void TestUserPictures::uploadMakesThreeFiles()
{
    const QString alice = user(QStringLiteral("alice"));
    // With a full picture already present, putPicture() would ask for a replacement and this test
    // would not cover a new set.
    QCOMPARE(filesOf(alice), QStringList());
    const Answer opened = putPicture(peer(QStringLiteral("alice")), alice, m_stripes);
    QCOMPARE(opened.code, int(DispatchResult::OK));
    // The answer to the open already names all three files, although the portrait and the
    // thumbnail can be made only after the stream has arrived.
    const QStringList guids = {opened.value("guidAvatar"), opened.value("guidPortrait"), opened.value("guidThumb")};
    QCOMPARE(opened.value("guid"), guids.at(0));

    // One push per file, the uploaded picture first.
    QTRY_COMPARE_WITH_TIMEOUT(modifiedOf(alice).size(), 3, Wait);
    // This list is not filtered by owner. It can be compared by index because init() cleared it
    // and alice's upload is the only one since.
    const QList<QVariantMap> pushes = m_admin->pushes(QStringLiteral("FileModified"));
    const QStringList contexts = {Full, Portrait, Thumb};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pushes.at(i).value(QStringLiteral("guid")).toString(), guids.at(i));
        QCOMPARE(pushes.at(i).value(QStringLiteral("context")).toString(), contexts.at(i));
        QCOMPARE(pushes.at(i).value(QStringLiteral("parentGuid")).toString(), alice);
        QCOMPARE(pushes.at(i).value(QStringLiteral("user")).toString(), alice);
        QCOMPARE(nameOf(guids.at(i)), QStringLiteral("me.png"));
    }
    QCOMPARE(filesOf(alice), QStringList({Full + ' ' + guids.at(0), Portrait + ' ' + guids.at(1), Thumb + ' ' + guids.at(2)}));

    // The uploaded file is kept byte for byte; only the two derived pictures are encoded anew.
    QCOMPARE(readAll(diskPath(guids.at(0))), m_stripes);
    QCOMPARE(identify(guids.at(1)), QStringLiteral("PNG 800x800"));
    QCOMPARE(identify(guids.at(2)), QStringLiteral("PNG 400x400"));
    // Cut from the middle 50 x 50: a red edge, the green middle, a blue edge.
    const QImage portrait = storedImage(guids.at(1));
    // The middle square starts at column 25 and is enlarged 16 times to 800. Pixel 400 comes from
    // column 25 + 25 = 50, which is green; 40 from column 27, red; 760 from column 72, blue. All
    // three lie far enough from a stripe's edge for smoothing not to touch the exact colour.
    QCOMPARE(QColor(portrait.pixel(400, 400)), QColor(Qt::green));
    QCOMPARE(QColor(portrait.pixel(40, 400)), QColor(Qt::red));
    QCOMPARE(QColor(portrait.pixel(760, 400)), QColor(Qt::blue));
    // Here the factor is 8, so pixel 200 again falls on column 50.
    QCOMPARE(QColor(storedImage(guids.at(2)).pixel(200, 200)), QColor(Qt::green));
    QCOMPARE(incompleteFiles(), 0);
}

// A replacement writes into the existing three files: guids, contexts and order stay, while
// content and name change.
void TestUserPictures::replacementKeepsTheFiles()
{
    const QString alice = user(QStringLiteral("alice"));
    const QStringList set = pictureSet(QStringLiteral("alice"));
    QCOMPARE(set.size(), 3);
    const QStringList files = filesOf(alice);
    // Limits are inclusive: a picture of exactly the limits passes.
    UserAvatarFileReceiver::setMaxPictureBytes(m_square.size());
    UserAvatarFileReceiver::setMaxPicturePixels(60 * 60);

    const Answer opened = putPicture(peer(QStringLiteral("alice")), alice, m_square, QStringLiteral("square.jpg"));
    QCOMPARE(opened.code, int(DispatchResult::OK));
    QCOMPARE(QStringList({opened.value("guidAvatar"), opened.value("guidPortrait"), opened.value("guidThumb")}), set);
    QTRY_COMPARE_WITH_TIMEOUT(modifiedOf(alice), set, Wait);

    QCOMPARE(filesOf(alice), files);
    QCOMPARE(readAll(diskPath(set.at(0))), m_square);
    QCOMPARE(identify(set.at(1)), QStringLiteral("PNG 800x800"));
    QCOMPARE(identify(set.at(2)), QStringLiteral("PNG 400x400"));
    // JPEG is lossy, so the yellow is checked with a margin and not for exact equality.
    const QColor middle = storedImage(set.at(1)).pixel(400, 400);
    QVERIFY2(middle.red() > 220 && middle.green() > 220 && middle.blue() < 40, qPrintable(middle.name()));
    for (const QString& guid : set)
        QCOMPARE(nameOf(guid), QStringLiteral("square.jpg"));
}

// Six reasons for a refusal, each for both owners, twelve rows in all. Every row tightens at most
// one limit and names the log text that proves the upload failed for that reason and not for
// another.
void TestUserPictures::refusedUploadKeepsTheSet_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("maxFileSize");
    QTest::addColumn<qint64>("maxPictureBytes");
    QTest::addColumn<qint64>("maxPicturePixels");
    QTest::addColumn<QString>("logged");

    const qint64 bytes = UserAvatarFileReceiver::DefaultMaxPictureBytes;
    const qint64 pixels = UserAvatarFileReceiver::DefaultMaxPicturePixels;
    const QByteArray text("These are notes, not a picture.\n");
    // 121 bytes that announce 900 million pixels, so it is the announced size and not the length
    // of the file that has to refuse it.
    const QByteArray huge = pngHeaderOnly(30000, 30000);
    // bob has a set that is replaced, carol none: hers would be new.
    for (const char* owner : {"bob", "carol"}) {
        // Starts a row, such as "text, bob", and fills in the owner column; the caller streams the
        // other five values into the returned row.
        const auto row = [owner](const char* tag) -> QTestData& {
            return QTest::addRow("%s, %s", tag, owner) << QString::fromLatin1(owner);
        };
        row("text") << text << qint64(-1) << bytes << pixels << QStringLiteral("not a readable picture");
        // Decoding would fail on the data; the header alone refuses it.
        row("header announces too many pixels") << huge << qint64(-1) << bytes << pixels
                                                << QStringLiteral("30000 x 30000 pixels");
        // One below the 5,000 pixels of the picture: 4,999.
        row("a pixel over the limit") << m_stripes << qint64(-1) << bytes << qint64(100 * 50 - 1)
                                      << QStringLiteral("100 x 50 pixels");
        // The logged number is the limit, not the size of the upload.
        row("a byte over the picture cap") << m_stripes << qint64(-1) << qint64(m_stripes.size() - 1) << pixels
                                           << QStringLiteral("more than %1 bytes").arg(m_stripes.size() - 1);
        // The pool's limit for files of any kind, which is separate from the picture cap above and
        // reported with a text of its own.
        row("a byte over the maximum file size") << m_stripes << qint64(m_stripes.size() - 1) << bytes << pixels
                                                 << QStringLiteral("Exceeded file size limit");
        // The upload fits, its portrait does not: the full file was written but is not kept.
        row("portrait over the maximum file size") << m_stripes << qint64(m_stripes.size() + 16) << bytes << pixels
                                                   << QStringLiteral("Exceeded file size limit");
    }
}

void TestUserPictures::refusedUploadKeepsTheSet()
{
    QFETCH(QString, owner);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, maxFileSize);
    QFETCH(qint64, maxPictureBytes);
    QFETCH(qint64, maxPicturePixels);
    QFETCH(QString, logged);

    // pictureSet() must not be called for carol, since it would create the set she is meant to
    // lack.
    const QStringList set = owner == QLatin1String("bob") ? pictureSet(owner) : QStringList();
    const QStringList files = filesOf(user(owner));
    QCOMPARE(files.size(), set.size());
    QList<QByteArray> contents;
    for (const QString& guid : set)
        contents << readAll(diskPath(guid));
    m_admin->clearPushes();

    // Set only after pictureSet() has run: under these limits its own upload could be refused.
    m_server->filePool()->setMaxFileSize(maxFileSize);
    UserAvatarFileReceiver::setMaxPictureBytes(maxPictureBytes);
    UserAvatarFileReceiver::setMaxPicturePixels(maxPicturePixels);
    // Has to exist before the upload starts, or the message could be logged unseen.
    MessageCapture capture;
    // A name other than the stored "me.png", so that the check below can tell whether a refused
    // upload renamed the files.
    const Answer opened = putPicture(peer(owner), user(owner), bytes, QStringLiteral("other.png"));
    // The open succeeds in every row, because what is wrong comes to light only with the stream.
    QCOMPARE(opened.code, int(DispatchResult::OK));
    QVERIFY2(QTest::qWaitFor([&] { return capture.text().contains(logged); }, Wait), qPrintable(capture.text()));

    // New files of the set go, replaced ones keep content and name.
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(user(owner)), files, Wait);
    for (int i = 0; i < set.size(); ++i) {
        QCOMPARE(readAll(diskPath(set.at(i))), contents.at(i));
        QCOMPARE(nameOf(set.at(i)), QStringLiteral("me.png"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(incompleteFiles(), 0, Wait);
    // A round trip of the watcher lets any push that was sent arrive first.
    QCOMPARE(m_admin->ask(QStringLiteral("FileDelete"), {{QStringLiteral("guid"), QString()}}).code,
             int(DispatchResult::ParameterError));
    QCOMPARE(m_admin->pushes(QStringLiteral("FileModified")).size(), 0);
}

// The rows rely on each other's clean end: each starts with an owner who has no picture.
void TestUserPictures::rights_data()
{
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<int>("code");

    QTest::newRow("own picture") << "dave" << "dave" << int(DispatchResult::OK);
    QTest::newRow("another user's picture") << "erin" << "dave" << int(DispatchResult::AccessDenied);
    QTest::newRow("write_user") << "editor" << "erin" << int(DispatchResult::OK);
    QTest::newRow("administrator") << "admin" << "erin" << int(DispatchResult::OK);
}

void TestUserPictures::rights()
{
    QFETCH(QString, actor);
    QFETCH(QString, owner);
    QFETCH(int, code);

    // Upload: refused before anything is opened.
    const QStringList before = filesOf(user(owner));
    const Answer opened = putPicture(peer(actor), user(owner), m_stripes);
    QCOMPARE(opened.code, code);
    if (code == DispatchResult::OK) {
        QTRY_COMPARE_WITH_TIMEOUT(modifiedOf(user(owner)).size(), 3, Wait);
        // The push names the user who acted, not the one whose picture it is.
        QCOMPARE(m_admin->pushes(QStringLiteral("FileModified")).value(0).value(QStringLiteral("user")).toString(),
                 user(actor));
    } else {
        QCOMPARE(filesOf(user(owner)), before);
    }

    // Removal of the portrait: the same right, and the whole set or nothing goes.
    const QStringList set = pictureSet(owner);
    QCOMPARE(set.size(), 3);
    m_admin->clearPushes();
    const Answer removed = peer(actor).ask(QStringLiteral("FileDelete"), {{QStringLiteral("guid"), set.at(1)}});
    QCOMPARE(removed.code, code);
    if (code == DispatchResult::OK) {
        // Checked without waiting, as the files must be gone when the answer arrives; only the
        // pushes may come later.
        QCOMPARE(filesOf(user(owner)), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(m_admin->pushes(QStringLiteral("FileDeleted")).size(), 3, Wait);
    } else {
        QCOMPARE(filesOf(user(owner)).size(), 3);
        // Leaves the owner as the other rows expect: without a picture.
        QCOMPARE(peer(owner).ask(QStringLiteral("FileDelete"), {{QStringLiteral("guid"), set.at(0)}}).code,
                 int(DispatchResult::OK));
    }
    QCOMPARE(filesOf(user(owner)), QStringList());
}

void TestUserPictures::replacedFileMustHangUnderTheParent()
{
    const QString dave = user(QStringLiteral("dave"));
    const QString erin = user(QStringLiteral("erin"));
    const QByteArray notes("dave's notes\n");
    const Answer stored = peer(QStringLiteral("dave")).upload(
        {{QStringLiteral("parentGuid"), dave}, {QStringLiteral("context"), Attachment},
         {QStringLiteral("fileName"), QStringLiteral("notes.txt")}},
        notes);
    QCOMPARE(stored.code, int(DispatchResult::OK));
    const QString attachment = stored.value("guid");
    // Waits until the file is stored, so that the attempt below meets a finished file with known
    // content.
    QTRY_COMPARE_WITH_TIMEOUT(modifiedOf(dave), QStringList{attachment}, Wait);

    // Erin names her own user as parent, which she may write, and dave's file as the one to
    // replace.
    const Answer replaced = peer(QStringLiteral("erin")).upload(
        {{QStringLiteral("parentGuid"), erin}, {QStringLiteral("context"), Attachment},
         {QStringLiteral("fileName"), QStringLiteral("notes.txt")}, {QStringLiteral("overwriteFileGuid"), attachment}},
        QByteArray("erin's text\n"));
    // The right to write the named parent is not enough: the file to be replaced belongs to
    // another user's object.
    QCOMPARE(replaced.code, int(DispatchResult::AccessDenied));
    QCOMPARE(readAll(diskPath(attachment)), notes);
    QCOMPARE(peer(QStringLiteral("dave")).ask(QStringLiteral("FileDelete"), {{QStringLiteral("guid"), attachment}}).code,
             int(DispatchResult::OK));
}

void TestUserPictures::removalFollowsTheContext()
{
    const QString frank = user(QStringLiteral("frank"));
    const QStringList set = pictureSet(QStringLiteral("frank"));
    QCOMPARE(set.size(), 3);
    // Serves twice: as the files that must survive the removal of the attachment, and as the
    // expected order of the pushes when the set goes.
    const QStringList pictures = filesOf(frank);
    const Answer stored = peer(QStringLiteral("frank")).upload(
        {{QStringLiteral("parentGuid"), frank}, {QStringLiteral("context"), Attachment},
         {QStringLiteral("fileName"), QStringLiteral("notes.txt")}},
        QByteArray("notes\n"));
    QCOMPARE(stored.code, int(DispatchResult::OK));
    const QString attachment = stored.value("guid");
    QTRY_COMPARE_WITH_TIMEOUT(modifiedOf(frank), QStringList{attachment}, Wait);
    // The attachment comes last because it was created after the set and the list follows entity
    // order.
    QCOMPARE(filesOf(frank), QStringList(pictures) << Attachment + ' ' + attachment);

    // Only the attachment goes.
    Answer removed = peer(QStringLiteral("frank")).ask(QStringLiteral("FileDelete"), {{QStringLiteral("guid"), attachment}});
    QCOMPARE(removed.code, int(DispatchResult::OK));
    QCOMPARE(removed.value("guid"), attachment);
    QCOMPARE(filesOf(frank), pictures);
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->pushes(QStringLiteral("FileDeleted")).size(), 1, Wait);
    QCOMPARE(m_admin->pushes(QStringLiteral("FileDeleted")).at(0).value(QStringLiteral("context")).toString(), Attachment);
    m_admin->clearPushes();

    // Any file of the set takes the whole set.
    removed = peer(QStringLiteral("frank")).ask(QStringLiteral("FileDelete"), {{QStringLiteral("guid"), set.at(2)}});
    QCOMPARE(removed.code, int(DispatchResult::OK));
    QCOMPARE(filesOf(frank), QStringList());
    for (const QString& guid : set)
        QVERIFY(!QFile::exists(diskPath(guid)));
    QTRY_COMPARE_WITH_TIMEOUT(m_admin->pushes(QStringLiteral("FileDeleted")).size(), 3, Wait);
    QStringList deleted;
    for (const QVariantMap& push : m_admin->pushes(QStringLiteral("FileDeleted"))) {
        QCOMPARE(push.value(QStringLiteral("parentGuid")).toString(), frank);
        QCOMPARE(push.value(QStringLiteral("user")).toString(), frank);
        deleted << push.value(QStringLiteral("context")).toString() + ' ' + push.value(QStringLiteral("guid")).toString();
    }
    // The pushes come in entity order, full picture first, although the request named the
    // thumbnail.
    QCOMPARE(deleted, pictures);

    // Nothing to remove.
    QCOMPARE(peer(QStringLiteral("frank")).ask(QStringLiteral("FileDelete"), {{QStringLiteral("guid"), set.at(0)}}).code,
             int(DispatchResult::ParameterError));
    QCOMPARE(peer(QStringLiteral("frank")).ask(QStringLiteral("FileDelete"), {}).code, int(DispatchResult::ParameterError));
}

// The file column holds either a key, "readable" or "hidden", or a literal guid.
void TestUserPictures::downloadFollowsTheOwnersRights_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("code");

    QTest::newRow("file of a readable task") << "reader" << "readable" << int(DispatchResult::OK);
    QTest::newRow("file of a task outside the reader's contexts") << "reader" << "hidden" << int(DispatchResult::AccessDenied);
    QTest::newRow("administrator") << "admin" << "hidden" << int(DispatchResult::OK);
    // A context right narrows what its holder may read: reader, who has one for the first task, is
    // refused the hidden file, while alice, who has none, gets it.
    QTest::newRow("user without context rights") << "alice" << "hidden" << int(DispatchResult::OK);
    QTest::newRow("no such file") << "reader" << "{00000000-0000-4000-8000-00000000beef}" << int(DispatchResult::ExecError);
}

void TestUserPictures::downloadFollowsTheOwnersRights()
{
    QFETCH(QString, reader);
    QFETCH(QString, file);
    QFETCH(int, code);

    // A download names only the file: the task it hangs under decides.
    const QHash<QString, QString> files = {{QStringLiteral("readable"), m_readableFile},
                                           {QStringLiteral("hidden"), m_hiddenFile}};
    // A value that is not a key falls back to itself, which lets the row with the literal guid
    // through unchanged.
    const QString guid = files.value(file, file);
    const Answer answer = peer(reader).ask(QStringLiteral("FileOpen"), {{QStringLiteral("guid"), guid}});
    QCOMPARE(answer.code, code);
    // A refused open must not name the file either.
    QCOMPARE(answer.value("guid"), code == DispatchResult::OK ? guid : QString());
}

// Calls the listing directly on the test's database connection, without a peer or a request.
void TestUserPictures::listFiles()
{
    // A project with a task below it and a subtask below that, each with a file; a deleted file
    // and a file of an unrelated task.
    const auto entity = [this](qint32 type) {
        return Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, TestServer::adminGuid());
    };
    const QString project = entity(EntityTypeIds::Project);
    const QString task = entity(EntityTypeIds::Task);
    const QString subtask = entity(EntityTypeIds::Task);
    const QString other = entity(EntityTypeIds::Task);
    {
        LinkServer::SharedFunctionality links(m_db.get());
        QVERIFY(links.addLinks(LinkTypeIds::Child, project, {task}).first);
        QVERIFY(links.addLinks(LinkTypeIds::Child, task, {subtask}).first);
        // Reached twice: listed once.
        QVERIFY(links.addLinks(LinkTypeIds::Child, project, {subtask}).first);
    }
    Session session(m_db.get(), nullptr);
    // Stores a file whose content is its own name and returns the guid, or an empty string on
    // failure. The name is written separately as a property, and it is what the filter texts below
    // are matched against.
    const auto store = [&](const QString& parent, const QString& context, const QString& name) {
        DbFile file(m_db.get());
        if (!file.openNew(parent, context, TestServer::adminGuid()))
            return QString();
        file.write(name.toUtf8());
        if (!file.close())
            return QString();
        PropertyAccess(&session, BundleIds::File, file.fileGuid(), PropertyAccess::Local).writeValue(PropertyIds::Name, name);
        return file.fileGuid();
    };
    const QString plan = store(project, Attachment, QStringLiteral("plan alpha.txt"));
    const QString budget = store(task, Attachment, QStringLiteral("budget beta.txt"));
    const QString sketch = store(subtask, QStringLiteral("preview"), QStringLiteral("sketch alpha.png"));
    const QString gone = store(task, Attachment, QStringLiteral("gone.txt"));
    QVERIFY(!store(other, Attachment, QStringLiteral("plan other.txt")).isEmpty());
    QVERIFY(!plan.isEmpty() && !budget.isEmpty() && !sketch.isEmpty() && !gone.isEmpty());
    {
        OrvoSqlQuery query(m_db.get());
        // Only the flag is set; the row stays, so the listing itself has to leave the file out.
        QVERIFY(query.prepare(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?")));
        query.addBindValue(gone);
        QVERIFY(query.exec());
    }

    using Files = FileServer::SharedFunctionality;
    Files files(&session);
    const auto below = [&](const QString& context, const QString& filter) {
        return files.listFiles(Files::WithDescendants, project, context, filter);
    };
    QCOMPARE(files.listFiles(Files::ObjectOnly, project, QString(), QString()), QStringList{plan});
    QCOMPARE(files.listFiles(Files::ObjectOnly, task, QString(), QString()), QStringList{budget});
    // The subtask hangs below both the project and the task, yet its sketch appears once. The
    // deleted file and that of the unrelated task are missing.
    QCOMPARE(below(QString(), QString()), QStringList({plan, budget, sketch}));
    QCOMPARE(below(QStringLiteral("preview"), QString()), QStringList{sketch});
    QCOMPARE(below(QStringLiteral("avatarFull"), QString()), QStringList());
    // An unknown context gives an empty list and is not treated as no context, which would list
    // everything.
    QCOMPARE(below(QStringLiteral("no such context"), QString()), QStringList());
    QCOMPARE(below(QString(), QStringLiteral("alp")), QStringList({plan, sketch}));
    // All words of the filter must match, in any order: "plan alpha.txt" has both, "sketch
    // alpha.png" lacks "pla". In the next check, "alp" and "bud" each match a file but never the
    // same one.
    QCOMPARE(below(QString(), QStringLiteral("alp pla")), QStringList{plan});
    QCOMPARE(below(QString(), QStringLiteral("alp bud")), QStringList());
    // Context and filter apply together: the sketch matches "alpha" too, but its context is
    // "preview".
    QCOMPARE(below(Attachment, QStringLiteral("alpha")), QStringList{plan});
}

QTEST_MAIN(TestUserPictures)
#include "tst_userpictures.moc"
