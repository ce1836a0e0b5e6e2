// Pictures of customers and businesses over a real TLS connection: "FileServer"/"FileOpen" of
// a picture ("avatarFull") of a business or customer stores the upload and derives a portrait
// and a thumbnail that show the whole picture, fitted into 800 x 800 and 400 x 400 (ImageMagick
// makes the pictures and inspects the stored files), announced by three "FileModified" pushes;
// a picture that does not decode or is too large keeps nothing and pushes nothing, as for users;
// an attachment of a customer is stored as it is.

#include "files/useravatarfilereceiver.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/messagecapture.h"
#include "support/picturefixture.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <memory>

using namespace AppServer;
using namespace PictureFixture;

namespace {

constexpr qint32 CustomerType = 17;
constexpr qint32 BusinessType = 18;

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
    QString identify(const QString& guid) { return PictureFixture::identify(m_db.get(), guid); }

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
    if (const char* missing = missingTools())
        QSKIP(missing);
    QVERIFY(m_work.isValid());
    m_wide = makePicture({QStringLiteral("-size"), QStringLiteral("1000x500"), QStringLiteral("xc:red"),
                          QStringLiteral("-fill"), QStringLiteral("blue"), QStringLiteral("-draw"),
                          QStringLiteral("rectangle 500,0 999,499")},
                         QStringLiteral("wide.png"));
    QCOMPARE(QImage::fromData(m_wide).size(), QSize(1000, 500));

    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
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
    return PictureFixture::makePicture(m_work, arguments, name);
}

QString TestCustomerPictures::newOwner(qint32 type)
{
    return Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, TestServer::adminGuid());
}

QStringList TestCustomerPictures::modifiedOf(const QString& owner) const
{
    return PictureFixture::modifiedOf(*m_watcher, owner);
}

QStringList TestCustomerPictures::filesOf(const QString& parent)
{
    return PictureFixture::filesOf(m_db.get(), parent);
}

QString TestCustomerPictures::diskPath(const QString& guid)
{
    return PictureFixture::diskPath(m_db.get(), guid);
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
