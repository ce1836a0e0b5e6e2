// The export and import of tags on a copy of the template database, through the registry that
// TagServer fills: a tag travels by its exact name, is reused whoever imports it, and is made
// only for a user who holds "write_tags".

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "protocol/authtoken.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "tags/tagserver.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

const QString AdminGuid = QStringLiteral("{0d5e0000-0000-4000-8000-000000000001}");
// Has to be the id of the "tag" row in types_entity: makeTag creates entities by this number,
// while tags() finds them by the type's name.
constexpr qint32 TagType = 3;

using Selection = SerialDocument::PropertySelection;

} // namespace

// Each data row runs on its own database copy with its own session. Tags are set up by plain SQL,
// a user is put into the session with actAs, and the Serializer is then run on a document of that
// session.
class TestTagSerialization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportWritesTheSelectedProperties_data();
    void exportWritesTheSelectedProperties();
    void import_data();
    void import();
    void roundTripFindsTheSameTag();

private:
    void actAs(const QString& userGuid);
    QString makeTag(const QString& name);
    // Every tag as "name|deleted|creator's name", sorted.
    QStringList tags() const;

    QTemporaryDir m_dir;
    // Numbers the copies, tags-1.db3, tags-2.db3 and so on, so that a row does not open the file
    // an earlier row has written to.
    int m_copy = 0;
    std::unique_ptr<Database> m_db;
    // Built on the raw pointer held by m_db, so it is declared after it and is destroyed first.
    std::unique_ptr<Session> m_session;
};

void TestTagSerialization::initTestCase()
{
    QVERIFY(m_dir.isValid());
    OrvoAccount::installApplication();
    // Needed once before any Serializer is used. The temporary TagServer is gone after this line,
    // so the tests count on the registration outlasting it.
    TagServer().registerSerializationHandlers();
}

void TestTagSerialization::init()
{
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(m_dir, QStringLiteral("tags-%1.db3").arg(++m_copy), m_db.get(), AdminGuid));
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
}

void TestTagSerialization::cleanup()
{
    // The failure setting is static and would outlive the database, so it is cleared here even
    // when a check has left the test early.
    Database::failStatements(QString(), 0);
    // The session goes before the database whose pointer it was given.
    m_session.reset();
    m_db.reset();
}

// Makes the user the session's current one by caching a token with access already granted, so no
// login takes place. A later call uses the same digest.
void TestTagSerialization::actAs(const QString& userGuid)
{
    AuthToken token;
    token.setUserGuid(userGuid);
    token.setAccessGranted();
    m_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
}

// Creates the entity and adds its name row directly, without looking for a tag of that name. That
// is how import() gets two tags named "alpha". The INSERT finds the entity id through the guid.
QString TestTagSerialization::makeTag(const QString& name)
{
    const QString guid = Utility::SqlUtil(m_db.get()).createEntity(nullptr, TagType);
    // qFatal ends the whole run. QVERIFY cannot be used here, because it returns without a value
    // and this method returns a string.
    if (guid.isEmpty()
        || !SqlRows::run(m_db.get(),
                         QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) "
                                        "SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                         {name, guid}))
        qFatal("cannot make tag %s", qPrintable(name));
    return guid;
}

QStringList TestTagSerialization::tags() const
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral(
        "SELECT n.field_value || '|' || e.deleted || '|' || c.field_value FROM entity_data e "
        "JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'tag' "
        "JOIN field_name_data n ON n.entity_id = e.entity_id JOIN field_name_data c ON c.entity_id = e.creator"));
    QStringList rows;
    // A failed query gives a marker row, so it cannot pass for a database without tags.
    if (!query.exec())
        return {QStringLiteral("<failed>")};
    while (query.next())
        rows << query.value(0).toString();
    rows.sort();
    return rows;
}

void TestTagSerialization::exportWritesTheSelectedProperties_data()
{
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QJsonObject>("exported");

    QTest::newRow("the name by default") << Selection() << true << QJsonObject{{"name", "Phase 1"}};
    QTest::newRow("an empty set is the default") << Selection{{TagType, {}}} << true
                                                 << QJsonObject{{"name", "Phase 1"}};
    // The selection is keyed by entity type. A set under 7 says nothing about type 3, so the tag
    // falls back to its default, the name alone.
    QTest::newRow("another type's set is not the tag's") << Selection{{7, {"entityType"}}} << true
                                                         << QJsonObject{{"name", "Phase 1"}};
    QTest::newRow("the tag's own set") << Selection{{TagType, {"entityType", "name"}}} << true
                                       << QJsonObject{{"name", "Phase 1"}, {"entityType", "tag"}};
    // Exporting a guid that is not found gives an empty object.
    QTest::newRow("an unknown guid") << Selection() << false << QJsonObject();
}

void TestTagSerialization::exportWritesTheSelectedProperties()
{
    QFETCH(Selection, selection);
    QFETCH(bool, known);
    QFETCH(QJsonObject, exported);

    const QString guid = makeTag(QStringLiteral("Phase 1"));
    actAs(AdminGuid);
    SerialDocument document(m_session.get());
    Serializer serializer(&document, TagType, selection);
    QCOMPARE(serializer.exportEntity(known ? guid : QStringLiteral("{00000000-0000-4000-8000-0000000000ff}")),
             exported);
}

// A row's outcome is read by its length: one character is an error code, anything longer a
// success. A new success word must therefore have at least two characters.
void TestTagSerialization::import_data()
{
    QTest::addColumn<bool>("writeTags");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<Selection>("selection");
    QTest::addColumn<QString>("failing");
    // "existing": the live tag alpha; "new": a tag made by the importer; else the logged error.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("tags");

    const QJsonObject alpha{{"name", "alpha"}};
    const QJsonObject phase{{"name", "Phase 1"}};
    // Made before: alpha, a deleted alpha, a deleted gone.
    const QStringList before{"alpha|0|admin", "alpha|1|admin", "gone|1|admin"};
    // The right is needed for making a tag, not for finding one: the importer lacks write_tags and
    // still gets alpha's guid.
    QTest::newRow("an existing name needs no right") << false << alpha << Selection() << "" << "existing" << before;
    QTest::newRow("a new name with write_tags")
        << true << phase << Selection() << "" << "new" << QStringList(before) + QStringList{"Phase 1|0|importer"};
    QTest::newRow("the name of a deleted tag only")
        << true << QJsonObject{{"name", "gone"}} << Selection() << "" << "new"
        << QStringList(before) + QStringList{"gone|0|importer"};
    // Names are compared exactly, so "Alpha" does not find "alpha" and a second tag is made beside
    // it.
    QTest::newRow("names differ in case") << true << QJsonObject{{"name", "Alpha"}} << Selection() << "" << "new"
                                          << QStringList(before) + QStringList{"Alpha|0|importer"};
    // The codes tell the refusals apart: 0 for the missing right, 1 for an empty or absent name, 2
    // for a selection that leaves the name out, 3 for a tag that could not be created. In all four
    // the stored tags stay as they were.
    QTest::newRow("a new name without write_tags") << false << phase << Selection() << "" << "0" << before;
    QTest::newRow("an empty name") << true << QJsonObject{{"name", ""}} << Selection() << "" << "1" << before;
    QTest::newRow("no name") << true << QJsonObject{{"entityType", "tag"}} << Selection() << "" << "1" << before;
    // The object names a live tag and the user holds the right, yet the import fails, because the
    // selection decides which properties count.
    QTest::newRow("a selection without the name")
        << true << alpha << Selection{{TagType, {"entityType"}}} << "" << "2" << before;
    QTest::newRow("the tag cannot be made") << true << phase << Selection() << "INSERT INTO entity_data" << "3"
                                            << before;
}

void TestTagSerialization::import()
{
    QFETCH(bool, writeTags);
    QFETCH(QJsonObject, object);
    QFETCH(Selection, selection);
    QFETCH(QString, failing);
    QFETCH(QString, outcome);
    QFETCH(QStringList, tags);

    const QString alpha = makeTag(QStringLiteral("alpha"));
    // The second alpha is marked deleted, so a lookup that ignored the flag could return the wrong
    // one of two equal names.
    QVERIFY(SqlRows::run(m_db.get(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {makeTag(QStringLiteral("alpha"))}));
    QVERIFY(SqlRows::run(m_db.get(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                         {makeTag(QStringLiteral("gone"))}));
    // Rows append their new tag at the end, while tags() returns a sorted list.
    // "Alpha|0|importer", for one, belongs before "alpha|0|admin".
    tags.sort();
    QStringList rights{QStringLiteral("login")};
    if (writeTags)
        rights << QStringLiteral("write_tags");
    actAs(AccountUsers::createUser(m_db.get(), QStringLiteral("importer"), QStringLiteral("pw"), rights));

    const bool error = outcome.size() == 1;
    if (error) {
        // Has to be set before the import. Qt Test fails the test if the message never comes, so
        // this is the check of the error code. The closing $ keeps code 1 from matching a longer
        // number that starts with 1.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("importTagEntity.* errorCode = %1$")
                                                                .arg(outcome)));
    }
    // Set only after the tags and the user exist, since creating them would otherwise meet the
    // failure meant for the import.
    if (!failing.isEmpty())
        Database::failStatements(failing, 1);
    SerialDocument document(m_session.get());
    const QString guid = Serializer(&document, TagType, selection).importEntity(object);
    // Switched off before the tags are read back for the comparison.
    Database::failStatements(QString(), 0);

    // A failed import has to return a null string, not merely an empty one.
    if (error)
        QVERIFY(guid.isNull());
    else if (outcome == QLatin1String("existing"))
        QCOMPARE(guid, alpha);
    else
        QVERIFY(!guid.isEmpty() && guid != alpha);
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->tags(), tags);
}

void TestTagSerialization::roundTripFindsTheSameTag()
{
    const QString guid = makeTag(QStringLiteral("C++ & co."));
    // Created without a rights list. The import below has to succeed by finding the tag, not by
    // making one.
    actAs(AccountUsers::createUser(m_db.get(), QStringLiteral("importer"), QStringLiteral("pw")));
    SerialDocument document(m_session.get());
    Serializer serializer(&document, TagType);
    const QJsonObject exported = serializer.exportEntity(guid);
    QCOMPARE(exported, QJsonObject({{"name", "C++ & co."}}));
    // The exported object holds no guid, so the name with its spaces and signs is all that leads
    // back to the same tag.
    QCOMPARE(serializer.importEntity(exported), guid);
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTagSerialization)
#include "tst_tagserialization.moc"
