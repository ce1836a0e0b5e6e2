/*
 * Checks which handler IFileHandler::create() picks for an open mode, an owner and a context, how
 * a factory in the FileHandler registry changes that choice, and what removing an attachment takes
 * with it. No server runs: the tests call the classes directly on a fresh copy of the template
 * database with a file directory of its own, which init() builds and cleanup() drops around every
 * data row. The registry is shared by the whole process and filled once in initTestCase(), so a
 * test that sets a factory has to put the former one back.
 */
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/dbfile.h"
#include "files/dbfilepool.h"
#include "files/filehandler.h"
#include "protocol/dispatchresult.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

const QString AdminGuid = QStringLiteral("{00000000-0000-0000-0000-000000000001}");

// Does nothing when called; only its type matters. It has no Q_OBJECT, so metaObject() would name
// a base class, and registry() recognises it by dynamic_cast instead.
class RecordingHandler : public IFileHandler
{
public:
    void fileOpen(QString, QString, QString, QString, QString, OpenMode, RequestEvent*, DispatchResult*,
                  ServerFunction*) override
    {
    }
    void fileRemove(QString, QString, QString, RequestEvent*, DispatchResult*) override {}
};

} // namespace

class TestFileHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void handlerChoice_data();
    void handlerChoice();
    void registry();
    void removingAnAttachmentKeepsThePictures();

private:
    // Returns the new file's guid, or an empty string when it could not be stored.
    QString storeFile(const QString& parentGuid, const QString& context);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    // Maps the owner names used in the data rows to guids. The guids are new for every row, so the
    // rows can hold only the names.
    QHash<QString, QString> m_parents;
};

void TestFileHandler::initTestCase()
{
    OrvoAccount::installApplication();
    // A local is enough: the factories it registers stay in the singleton after it is gone.
    OrvoApplication app;
    app.configureFileHandler(*FileHandler::instance());
}

void TestFileHandler::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    // The cache outlives the database of the previous row. Without clearing it, entities of that
    // database could be found in this one.
    DbEntityCache::instance()->clearDatabaseState();
    {
        // The template's administrator gets a fixed guid.
        OrvoSqlQuery query(m_db.get());
        QVERIFY(query.prepare(QStringLiteral("UPDATE entity_data SET guid = ? WHERE entity_id = 1")));
        query.bindValue(0, AdminGuid);
        QVERIFY(query.exec());
    }
    DbFilePool::defaultPool()->setBasePath(m_dir->filePath(QStringLiteral("files")));
    Utility::SqlUtil util(m_db.get());
    // The second argument of createEntity() is the entity type, and the handler choice depends on
    // it. "nothing" is a guid without an entity.
    m_parents = {
        {QStringLiteral("user"), AdminGuid},
        {QStringLiteral("customer"), util.createEntity(nullptr, 17)},
        {QStringLiteral("business"), util.createEntity(nullptr, 18)},
        {QStringLiteral("task"), util.createEntity(nullptr, 7)},
        {QStringLiteral("nothing"), QStringLiteral("{00000000-0000-0000-0000-0000000000ff}")},
    };
    // Catches an entity that could not be created, which would otherwise look like an owner
    // without a picture handler.
    for (const QString& guid : qAsConst(m_parents))
        QVERIFY(!guid.isEmpty());
}

void TestFileHandler::cleanup()
{
    // The database file lies in the directory, so it has to be closed before the directory is
    // removed.
    m_db.reset();
    m_dir.reset();
}

void TestFileHandler::handlerChoice_data()
{
    QTest::addColumn<QStringList>("parents");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("context");
    QTest::addColumn<bool>("picture");

    // Each row is tried with all of these owners, and handlerChoice() loops over them.
    const QStringList owners = {"user", "customer", "business"};
    const auto row = [&](const char* tag, const QStringList& parents, int mode, const char* context, bool picture) {
        QTest::newRow(tag) << parents << mode << QString::fromLatin1(context) << picture;
    };
    row("picture upload", owners, IFileHandler::New, "avatarFull", true);
    row("picture replacement", owners, IFileHandler::Replace, "avatarFull", true);
    row("portrait upload", owners, IFileHandler::New, "avatarPortrait", false);
    row("thumbnail upload", owners, IFileHandler::Replace, "avatarThumb", false);
    row("attachment upload", owners, IFileHandler::New, "attachment", false);
    row("preview upload", owners, IFileHandler::New, "preview", false);
    // Differs from "avatarFull" only in the case of one letter, so contexts have to be compared
    // exactly.
    row("unknown context", owners, IFileHandler::New, "avatarfull", false);
    row("read of a picture", owners, IFileHandler::Read, "avatarFull", false);
    row("removal of a picture", owners, IFileHandler::Remove, "avatarFull", true);
    // On removal all three picture contexts go to the picture handler, while an upload does so
    // only for "avatarFull".
    row("removal of a portrait", owners, IFileHandler::Remove, "avatarPortrait", true);
    row("removal of a thumbnail", owners, IFileHandler::Remove, "avatarThumb", true);
    row("removal of an attachment", owners, IFileHandler::Remove, "attachment", false);
    row("removal of a preview", owners, IFileHandler::Remove, "preview", false);
    row("other entities", {"task", "nothing"}, IFileHandler::New, "avatarFull", false);
    row("other entities remove", {"task", "nothing"}, IFileHandler::Remove, "avatarFull", false);
}

void TestFileHandler::handlerChoice()
{
    QFETCH(QStringList, parents);
    QFETCH(int, mode);
    QFETCH(QString, context);
    QFETCH(bool, picture);

    for (const QString& parent : parents) {
        // The mode travels through the data table as an int and is cast back here.
        const auto handler = IFileHandler::create(IFileHandler::OpenMode(mode), m_db.get(), m_parents.value(parent), context);
        QVERIFY(handler);
        // Picture rows expect one class for the user and another for both customer and business.
        const QByteArray expected = !picture ? "AppServer::DefaultFileHandler"
            : parent == QStringLiteral("user") ? "AppServer::UserAvatarFileHandler"
                                               : "AppServer::CustomerAvatarFileHandler";
        QCOMPARE(QByteArray(handler->metaObject()->className()), expected);
        // The picture handlers answer false here and the default handler true.
        QCOMPARE(handler->emitsFileOpenDone(), !picture);
    }
}

void TestFileHandler::registry()
{
    FileHandler* registry = FileHandler::instance();
    // Type 7 is the type of the "task" entity. It has no factory yet, so the last line of this
    // test puts an empty one back.
    const FileHandler::Factory saved = registry->factory(7);
    QVERIFY(!saved);

    int calls = 0;
    // Holds a reference to the local counter, so this factory must not stay registered after the
    // test returns.
    registry->setFactory(7, [&calls](IFileHandler::OpenMode, const QString&, const QString&) {
        ++calls;
        return QSharedPointer<IFileHandler>();
    });
    // A factory that declines gives the default handler.
    auto handler = IFileHandler::create(IFileHandler::New, m_db.get(), m_parents.value("task"), "attachment");
    QCOMPARE(QByteArray(handler->metaObject()->className()), QByteArray("AppServer::DefaultFileHandler"));
    QCOMPARE(calls, 1);

    // A second factory replaces the first.
    registry->setFactory(7, [](IFileHandler::OpenMode, const QString&, const QString&) {
        return QSharedPointer<IFileHandler>(new RecordingHandler);
    });
    handler = IFileHandler::create(IFileHandler::New, m_db.get(), m_parents.value("task"), "attachment");
    QVERIFY(dynamic_cast<RecordingHandler*>(handler.data()));
    // Still 1: the second create() did not reach the replaced factory.
    QCOMPARE(calls, 1);
    registry->setFactory(7, saved);
}

QString TestFileHandler::storeFile(const QString& parentGuid, const QString& context)
{
    DbFile file(m_db.get());
    if (!file.openNew(parentGuid, context, AdminGuid))
        return QString();
    // The content is the name of the context, which lets the removal test recognise each picture
    // by its bytes.
    file.write(context.toUtf8());
    return file.close() ? file.fileGuid() : QString();
}

void TestFileHandler::removingAnAttachmentKeepsThePictures()
{
    const QStringList pictures = {"avatarFull", "avatarPortrait", "avatarThumb"};
    for (const QString& context : pictures)
        QVERIFY(!storeFile(AdminGuid, context).isEmpty());
    const QString attachment = storeFile(AdminGuid, "attachment");
    // Hangs on the attachment and not on the user, so it can only disappear along with the
    // attachment.
    const QString preview = storeFile(attachment, "preview");
    QVERIFY(!preview.isEmpty());

    // The hub keeps a pointer to the session and the request one to the hub, so they are declared
    // in this order and destroyed in reverse.
    Session session(m_db.get(), nullptr);
    ProtocolHub hub;
    hub.setSession(&session);
    RequestEvent request(nullptr, &hub);
    DispatchResult result;

    const auto handler = IFileHandler::create(IFileHandler::Remove, m_db.get(), AdminGuid, "attachment");
    // Called directly, so the outcome is read from result and not from an answer sent over a
    // connection.
    handler->fileRemove(attachment, AdminGuid, "attachment", &request, &result);
    QCOMPARE(result.responseCode, DispatchResult::OK);
    QCOMPARE(result.data("guid").value.toString(), attachment);

    DbFile probe(m_db.get());
    // An empty guid means that the user has no file left in this context.
    QCOMPARE(probe.firstFileGuid(AdminGuid, "attachment"), QString());
    QVERIFY(!probe.openRead(attachment));
    // Its preview went with it; the pictures stay.
    QVERIFY(!probe.openRead(preview));
    for (const QString& context : pictures) {
        const QString guid = probe.firstFileGuid(AdminGuid, context);
        QVERIFY2(!guid.isEmpty(), qPrintable(context));
        DbFile reader(m_db.get());
        QVERIFY(reader.openRead(guid));
        // Finding the guid is not enough: the content must also still be there and belong to the
        // right picture.
        QCOMPARE(reader.read(), context.toUtf8());
    }
}

QTEST_MAIN(TestFileHandler)
#include "tst_filehandler.moc"
