// The tag store on a copy of the template database: creating, attaching, ordering and stamping
// tags by name, detaching and deleting them, duplicate names, elements that carry only a guid,
// the reader's rights, the refusals (a new name without "write_tags", a guid that is no tag),
// and failing steps inside the caller's transaction.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "protocol/authtoken.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "tags/tagserver.h"
#include "tags/tagserversharedfunctionality.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;
using Tags = TagServer::SharedFunctionality;

namespace {

const QString AdminGuid = QStringLiteral("{0d5e0000-0000-4000-8000-000000000001}");
// Both numbers have to agree with the ids in types_entity. The queries below look tags up by the
// type name "tag", while makeTag uses the number.
constexpr qint32 TagType = 3;
constexpr qint32 ProjectType = 8;

// Each row's columns joined by "|", in the statement's order.
QStringList rows(Database* db, const QString& sql, const QVariantList& values = {})
{
    // Values are bound in the order of the placeholders. A NULL column comes out as an empty
    // string, and a statement that fails gives the one row "<failed>", which no expected list
    // contains.
    OrvoSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    QStringList result;
    if (!query.exec())
        return {QStringLiteral("<failed>")};
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < query.record().count(); ++i)
            columns << query.value(i).toString();
        result << columns.join(QLatin1Char('|'));
    }
    return result;
}

// Takes the list by value, so the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A tag without a name gives an empty string instead of being left out, so the positions still
// match the array.
QStringList namesOf(const QJsonArray& tags)
{
    QStringList names;
    for (const QJsonValue& tag : tags)
        names << tag.toObject().value(QStringLiteral("name")).toString();
    return names;
}

} // namespace

// The tests save through the store and then check the tables with their own SQL, so a mistake
// shared by the store's saving and loading would still show. init() gives each data row a fresh
// database copy, a session and a user "tagger" who may write tags; a test that needs other rights
// calls actAs again.
class TestTagStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void moduleName();
    void newNamesAreCreatedAttachedOrderedAndStamped();
    void secondSave_data();
    void secondSave();
    void loadFollowsPositionsAndSkipsDeletedTags();
    void equalPositionsLoadByEntityId();
    void duplicateNamesAreNumbered_data();
    void duplicateNamesAreNumbered();
    void guidOnlyElementStandsForCleanedName_data();
    void guidOnlyElementStandsForCleanedName();
    void readersRight_data();
    void readersRight();
    void newNameNeedsWriteTags_data();
    void newNameNeedsWriteTags();
    void elementGuidMustNameALiveTag_data();
    void elementGuidMustNameALiveTag();
    void failingStepRollsBackWithItsText_data();
    void failingStepRollsBackWithItsText();

private:
    // Replaces the session's user for all that follows in the test.
    void actAs(const QString& userGuid);
    QString makeProject();
    // A tag made by the administrator with a name row, outside the store; named tags are
    // remembered under their name for "@name" elements (the latest one of a name wins).
    QString makeTag(const QString& name);
    qint32 idOf(const QString& guid) const { return DbEntityCache::instance()->entityIdFromGuid(guid, m_db.get()); }
    // One element per entry: "name" carries only that name, "@name" only the guid of the tag
    // made under that name, "" carries neither.
    QJsonArray elements(const QStringList& entries) const;
    void save(const QString& object, const QStringList& entries);
    // Reads with the rights of the session's current user, so what it returns can differ from
    // attachedTo() for the same object.
    QStringList loaded(const QString& object) { return namesOf(Tags(m_session.get()).loadTags(object)); }
    // The object's order rows as "name@position", by position.
    QStringList orderOf(const QString& object) const;
    // The names of the tags attached to the object, deleted ones included, sorted.
    QStringList attachedTo(const QString& object) const;
    QStringList deletedTags() const;
    int tagCount() const;
    void attach(const QString& object, const QString& tag);

    QTemporaryDir m_dir;
    int m_copy = 0;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
    // The guid of "tagger", the user the session acts as after init().
    QString m_user;
    // Name to guid, filled by makeTag and read by elements(). Tags that the store creates itself
    // are not in it.
    QHash<QString, QString> m_tags;
};

void TestTagStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    OrvoAccount::installApplication();
}

void TestTagStore::init()
{
    // The remembered guids belong to the previous copy of the database and would name nothing in
    // the new one.
    m_tags.clear();
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(m_dir, QStringLiteral("tags-%1.db3").arg(++m_copy), m_db.get(), AdminGuid));
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
    // Holds write_tags, so a save fails for want of that right only in tests that switch to
    // another user.
    m_user = AccountUsers::createUser(m_db.get(), QStringLiteral("tagger"), QStringLiteral("secret"),
                                      {QStringLiteral("login"), QStringLiteral("write_tags")});
    QVERIFY(!m_user.isEmpty());
    actAs(m_user);
}

void TestTagStore::cleanup()
{
    Database::failStatements(QString(), 0);
    // The session was built on the database pointer, so it is released first.
    m_session.reset();
    m_db.reset();
}

// Caches a token that already has access granted, so the user's password is never used. The store
// then sees this user through the session.
void TestTagStore::actAs(const QString& userGuid)
{
    AuthToken token;
    token.setUserGuid(userGuid);
    token.setAccessGranted();
    m_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
}

QString TestTagStore::makeProject()
{
    return Utility::SqlUtil(m_db.get()).createEntity(nullptr, ProjectType);
}

// Does not look for an existing tag of the name, which lets tests build the duplicates that a save
// has to renumber. The tag gets no stamp and no position here.
QString TestTagStore::makeTag(const QString& name)
{
    const QString guid = Utility::SqlUtil(m_db.get()).createEntity(nullptr, TagType);
    // Ends the run, because QVERIFY cannot leave a method that returns a value.
    if (guid.isEmpty()
        || !SqlRows::run(m_db.get(),
                         QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"),
                         {idOf(guid), name}))
        qFatal("cannot make tag %s", qPrintable(name));
    // insert() overwrites, so after three tags named "x" the element "@x" means the third.
    m_tags.insert(name, guid);
    return guid;
}

// For {"alpha", "@beta", ""} the result is an object with the name alpha, an object with beta's
// guid and an empty object. An "@name" that makeTag never made gives an empty guid. A tag name
// that itself starts with "@" cannot be written this way.
QJsonArray TestTagStore::elements(const QStringList& entries) const
{
    QJsonArray array;
    for (const QString& entry : entries) {
        if (entry.isEmpty())
            array.append(QJsonObject());
        else if (entry.startsWith(QLatin1Char('@')))
            array.append(QJsonObject{{QStringLiteral("guid"), m_tags.value(entry.mid(1))}});
        else
            array.append(QJsonObject{{QStringLiteral("name"), entry}});
    }
    return array;
}

// Turns a store error into a test failure that shows its text. The failure macros return only from
// this helper, so the calling test runs on and may report further failures.
void TestTagStore::save(const QString& object, const QStringList& entries)
{
    try {
        QVERIFY(Tags(m_session.get()).saveTags(object, elements(entries)));
    } catch (const Tags::Error& error) {
        QFAIL(qPrintable(error.message()));
    }
}

// The position is stored in field_value_id and the object in field_context_id; the two other
// columns are 0 for this kind of order. The LEFT JOIN keeps an order row whose tag has no name: it
// appears as an empty string instead of vanishing from the comparison.
QStringList TestTagStore::orderOf(const QString& object) const
{
    return rows(m_db.get(),
                QStringLiteral("SELECT n.field_value || '@' || o.field_value_id FROM field_order_data o "
                               "LEFT JOIN field_name_data n ON n.entity_id = o.entity_id "
                               "WHERE o.field_context_id = ? AND o.field_relative_option_id = 0 "
                               "AND o.field_subcontext_id = 0 ORDER BY o.field_value_id"),
                {idOf(object)});
}

// Does not look at the deleted flag or at the reader's rights, so it shows what is stored and not
// what loadTags would return.
QStringList TestTagStore::attachedTo(const QString& object) const
{
    return sorted(rows(m_db.get(),
                       QStringLiteral("SELECT n.field_value FROM field_tag_data t "
                                      "JOIN field_name_data n ON n.entity_id = t.field_value_id WHERE t.entity_id = ?"),
                       {idOf(object)}));
}

// Restricted to tags, since other entities carry the same deleted flag.
QStringList TestTagStore::deletedTags() const
{
    return sorted(rows(m_db.get(),
                       QStringLiteral("SELECT n.field_value FROM entity_data e "
                                      "JOIN types_entity te ON te.id = e.entity_type AND te.entity_type = 'tag' "
                                      "JOIN field_name_data n ON n.entity_id = e.entity_id WHERE e.deleted = 1")));
}

// Deleted tags count too. The number therefore grows when a save makes a tag and stays the same
// when it reuses or deletes one.
int TestTagStore::tagCount() const
{
    return rows(m_db.get(), QStringLiteral("SELECT e.entity_id FROM entity_data e JOIN types_entity te "
                                           "ON te.id = e.entity_type AND te.entity_type = 'tag'"))
        .size();
}

// Writes the attachment alone, with no position and no stamp. Tests use it for states that
// saveTags would not leave behind.
void TestTagStore::attach(const QString& object, const QString& tag)
{
    QVERIFY(SqlRows::run(m_db.get(),
                         QStringLiteral("INSERT INTO field_tag_data (entity_id, field_value_id) VALUES (?, ?)"),
                         {idOf(object), idOf(tag)}));
}

void TestTagStore::moduleName()
{
    TagServer module;
    QCOMPARE(module.name(), QStringLiteral("TagServer"));
    QCOMPARE(TagServer::staticName(), QStringLiteral("TagServer"));
}

void TestTagStore::newNamesAreCreatedAttachedOrderedAndStamped()
{
    const QString object = makeProject();
    // Made before the save, so beta has the lower entity id although it is listed second. The
    // positions, not the ids, must decide the loaded order.
    const QString beta = makeTag(QStringLiteral("beta"));
    save(object, {"alpha", "beta"});

    const QStringList made = rows(m_db.get(), QStringLiteral("SELECT e.guid, e.creator FROM entity_data e "
                                                             "JOIN field_name_data n ON n.entity_id = e.entity_id "
                                                             "WHERE n.field_value = 'alpha'"));
    QCOMPARE(made.size(), 1);
    // A row reads "guid|creator", and a guid contains no "|", so the sections can be cut apart at
    // it.
    const QString alpha = made.first().section(QLatin1Char('|'), 0, 0);
    // The creator is the session's user, not the administrator.
    QCOMPARE(made.first().section(QLatin1Char('|'), 1), QString::number(idOf(m_user)));
    // Two tags in all: alpha was made and the existing beta was reused.
    QCOMPARE(tagCount(), 2);

    const QJsonArray expected{QJsonObject{{"guid", alpha}, {"name", "alpha"}},
                              QJsonObject{{"guid", beta}, {"name", "beta"}}};
    QCOMPARE(Tags(m_session.get()).loadTags(object), expected);
    QCOMPARE(attachedTo(object), QStringList({"alpha", "beta"}));
    QCOMPARE(orderOf(object), QStringList({"alpha@0", "beta@1"}));

    // Both stamped for the user, publicly and privately, at one time.
    const QString user = QString::number(idOf(m_user));
    // A row reads "tag id|writer id|1|time". The third column is 1 when the private and the public
    // time are equal, and the join already demands the same writer in both tables.
    const QStringList stamps = rows(m_db.get(),
                                    QStringLiteral("SELECT p.entity_id, p.writer_id, p.field_value = q.field_value, "
                                                   "p.field_value FROM field_lastmodifiedtime_private_data p "
                                                   "JOIN field_lastmodifiedtime_data q ON q.entity_id = p.entity_id "
                                                   "AND q.writer_id = p.writer_id WHERE p.entity_id IN (?, ?) "
                                                   "ORDER BY p.entity_id"),
                                    {idOf(alpha), idOf(beta)});
    QCOMPARE(stamps.size(), 2);
    // beta comes first here because the rows are sorted by entity id and it was made first.
    QCOMPARE(stamps.at(0).section(QLatin1Char('|'), 0, 2), QStringLiteral("%1|%2|1").arg(idOf(beta)).arg(user));
    QCOMPARE(stamps.at(1).section(QLatin1Char('|'), 0, 2), QStringLiteral("%1|%2|1").arg(idOf(alpha)).arg(user));
    // One save stamps its tags with a single time, even though one tag was new and the other was
    // not.
    QCOMPARE(stamps.at(0).section(QLatin1Char('|'), 3), stamps.at(1).section(QLatin1Char('|'), 3));
}

void TestTagStore::secondSave_data()
{
    QTest::addColumn<QStringList>("elsewhere");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("deleted");
    // Counts deleted tags as well. In the first row alpha is deleted and beta kept, which makes 2.
    QTest::addColumn<int>("tags");
    // elsewhere is saved on another object before first and second are saved on the object.
    QTest::newRow("dropped tag is deleted") << QStringList() << QStringList{"alpha", "beta"} << QStringList{"beta"}
                                            << QStringList{"beta"} << QStringList{"beta@0"}
                                            << QStringList{"alpha"} << 2;
    // A tag is deleted only when its last attachment goes. Here alpha leaves the object but is
    // still attached to the other one.
    QTest::newRow("dropped tag carried elsewhere stays")
        << QStringList{"alpha"} << QStringList{"alpha", "beta"} << QStringList{"beta"} << QStringList{"beta"}
        << QStringList{"beta@0"} << QStringList() << 2;
    // The list order alone differs, so new positions are written and no tag is made or deleted.
    QTest::newRow("another order only moves")
        << QStringList() << QStringList{"alpha", "beta", "gamma"} << QStringList{"gamma", "alpha", "beta"}
        << QStringList{"gamma", "alpha", "beta"} << QStringList{"gamma@0", "alpha@1", "beta@2"} << QStringList() << 3;
    // Replacing alpha by Alpha drops one tag and creates another. It is not a rename, so both are
    // counted.
    QTest::newRow("case makes another tag") << QStringList() << QStringList{"alpha"} << QStringList{"Alpha"}
                                            << QStringList{"Alpha"} << QStringList{"Alpha@0"}
                                            << QStringList{"alpha"} << 2;
    QTest::newRow("both cases side by side") << QStringList() << QStringList() << QStringList{"alpha", "Alpha"}
                                             << QStringList{"alpha", "Alpha"} << QStringList{"alpha@0", "Alpha@1"}
                                             << QStringList() << 2;
    // The skipped element takes no position either: beta is third in the list but gets position 1.
    QTest::newRow("element without guid and name ignored")
        << QStringList() << QStringList{"alpha"} << QStringList{"alpha", "", "beta"} << QStringList{"alpha", "beta"}
        << QStringList{"alpha@0", "beta@1"} << QStringList() << 2;
    // Unlike a skipped element, a repeated name uses up a position. alpha is met at 0 and again at
    // 2, the later one wins, and 0 stays unused: beta@1, alpha@2.
    QTest::newRow("name twice keeps its last place")
        << QStringList() << QStringList() << QStringList{"alpha", "beta", "alpha"} << QStringList{"beta", "alpha"}
        << QStringList{"beta@1", "alpha@2"} << QStringList() << 2;
    // gamma survives because the other object still carries it; alpha and beta lose their last
    // attachment and are deleted.
    QTest::newRow("empty list detaches everything")
        << QStringList{"gamma"} << QStringList{"alpha", "beta", "gamma"} << QStringList() << QStringList()
        << QStringList() << QStringList{"alpha", "beta"} << 3;
}

void TestTagStore::secondSave()
{
    QFETCH(QStringList, elsewhere);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, order);
    QFETCH(QStringList, deleted);
    QFETCH(int, tags);

    const QString other = makeProject();
    const QString object = makeProject();
    // Has to come first: the tags dropped by the second save are kept or deleted according to what
    // this object carries by then.
    save(other, elsewhere);
    save(object, first);
    save(object, second);

    // The fetched columns hide the method, so it is called through this->.
    QCOMPARE(this->loaded(object), loaded);
    QCOMPARE(attachedTo(object), sorted(loaded));
    // Dropped tags must lose their position as well as their attachment.
    QCOMPARE(orderOf(object), order);
    QCOMPARE(deletedTags(), deleted);
    QCOMPARE(tagCount(), tags);
    // Saving one object must not touch the tags of another.
    QCOMPARE(this->loaded(other), elsewhere);
}

void TestTagStore::loadFollowsPositionsAndSkipsDeletedTags()
{
    const QString object = makeProject();
    save(object, {"a", "b", "c"});
    const QString b = Tags(m_session.get()).loadTags(object).at(1).toObject().value("guid").toString();
    // Sets the flag alone and leaves b's attachment and position in place, so loadTags has to skip
    // the tag by its flag.
    QVERIFY(SqlRows::run(m_db.get(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"), {b}));
    // A tag attached without a position comes first.
    attach(object, makeTag(QStringLiteral("d")));
    QCOMPARE(loaded(object), QStringList({"d", "a", "c"}));
    // An object that was never saved loads as an empty list.
    QCOMPARE(loaded(makeProject()), QStringList());
}

void TestTagStore::equalPositionsLoadByEntityId()
{
    // Made in the order c, b, a, d, so the entity ids run against the order in which a, b, c are
    // saved. A load that kept the saved order would give a, b, c and fail.
    for (const char* name : {"c", "b", "a", "d"})
        makeTag(QLatin1String(name));
    const QString object = makeProject();
    save(object, {"a", "b", "c"});
    const QString d = m_tags.value(QStringLiteral("d"));
    attach(object, d);
    // Old data may hold equal positions.
    QVERIFY(SqlRows::run(m_db.get(),
                         QStringLiteral("UPDATE field_order_data SET field_value_id = 1 WHERE field_context_id = ?"),
                         {idOf(object)}));
    // d has the highest id but position 0, the others all share position 1. It must load first:
    // the position decides, and the id only settles ties, giving d, c, b, a.
    QVERIFY(SqlRows::run(m_db.get(),
                         QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id, "
                                        "field_relative_option_id, field_subcontext_id) VALUES (?, 0, ?, 0, 0)"),
                         {idOf(d), idOf(object)}));
    QCOMPARE(loaded(object), QStringList({"d", "c", "b", "a"}));
}

// A failed rename is tried only while detaching, where the save writes no other name that could
// meet the failure first.
void TestTagStore::duplicateNamesAreNumbered_data()
{
    QTest::addColumn<bool>("detach");
    QTest::addColumn<bool>("failFirstRename");
    QTest::newRow("attaching the name") << false << false;
    QTest::newRow("detaching the name") << true << false;
    QTest::newRow("a failed rename is only logged") << true << true;
}

void TestTagStore::duplicateNamesAreNumbered()
{
    QFETCH(bool, detach);
    QFETCH(bool, failFirstRename);

    const QString x1 = makeTag(QStringLiteral("x"));
    // Takes an entity id between the first and the second "x", so the number in "x (2)" cannot
    // come from the distance between ids.
    makeTag(QStringLiteral("filler"));
    const QString x2 = makeTag(QStringLiteral("x"));
    const QString x3 = makeTag(QStringLiteral("x"));
    const qint32 id1 = idOf(x1), id2 = idOf(x2), id3 = idOf(x3);
    // The expected messages and numbers depend on this order: the lowest id keeps the plain name,
    // the next ones become 2 and 3.
    QVERIFY(id1 < id2 && id2 < id3);

    const QString object = makeProject();
    const QString other = makeProject();
    if (detach) {
        for (const QString& tag : {x1, x2, x3})
            attach(object, tag);
        // The third "x" is also attached to another object, so it must outlive the detaching
        // below.
        attach(other, x3);
        QCOMPARE(loaded(object), QStringList({"x", "x", "x"}));
    }

    // With id 40, for example, the filled text ends in: at eid 40 to "x (2)". Each message is
    // announced before the save, and Qt Test fails the test if one does not come.
    const QString renaming = QStringLiteral("Renaming duplicate tag \"x\" at eid %1 to \"x (%2)\"");
    QTest::ignoreMessage(QtDebugMsg, qPrintable(renaming.arg(id2).arg(2)));
    QTest::ignoreMessage(QtDebugMsg, qPrintable(renaming.arg(id3).arg(3)));
    if (failFirstRename) {
        // Fails one statement, which is the rename of the second "x". The third must still be
        // renamed to "x (3)": the failure neither stops the save nor shifts the numbering.
        Database::failStatements(QStringLiteral("INSERT OR REPLACE INTO field_name_data"), 1);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Failed to set tag name 'x (2)' on '%1'").arg(id2)));
    }
    // Detaching: an empty list, so that no new name is written before the renames.
    save(object, detach ? QStringList() : QStringList{"x"});

    const QStringList names = rows(m_db.get(), QStringLiteral("SELECT field_value FROM field_name_data "
                                                              "WHERE entity_id IN (?, ?, ?) ORDER BY entity_id"),
                                   {id1, id2, id3});
    // After the failed rename two tags still share the name "x", which the save tolerates.
    QCOMPARE(names, QStringList({"x", failFirstRename ? "x" : "x (2)", "x (3)"}));
    if (detach) {
        QCOMPARE(attachedTo(object), QStringList());
        // Detaching by the name "x" covers all three duplicates, although two of them were to be
        // renamed in the same save. The first two are then attached nowhere and deleted; the third
        // stays on the other object.
        QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id FROM entity_data "
                                                 "WHERE deleted = 1 AND entity_id IN (?, ?, ?) ORDER BY entity_id"),
                      {id1, id2, id3}),
                 QStringList({QString::number(id1), QString::number(id2)}));
        QCOMPARE(loaded(other), QStringList({"x (3)"}));
    } else {
        // Of several tags with the same name the one with the lowest id is attached, and the
        // renamed ones stay off the object.
        QCOMPARE(Tags(m_session.get()).loadTags(object),
                 QJsonArray({QJsonObject{{"guid", x1}, {"name", "x"}}}));
        QCOMPARE(orderOf(object), QStringList({"x@0"}));
    }
}

// The cleaned name is the name without its trailing number: "Phase 1" becomes "Phase". The rows
// differ in whether a tag of that name already exists.
void TestTagStore::guidOnlyElementStandsForCleanedName_data()
{
    QTest::addColumn<bool>("cleanedExists");
    QTest::newRow("cleaned name created") << false;
    QTest::newRow("cleaned name found") << true;
}

void TestTagStore::guidOnlyElementStandsForCleanedName()
{
    QFETCH(bool, cleanedExists);

    const QString phase1 = makeTag(QStringLiteral("Phase 1"));
    const QString phase = cleanedExists ? makeTag(QStringLiteral("Phase")) : QString();
    const QString object = makeProject();
    save(object, {"Phase 1"});
    QCOMPARE(loaded(object), QStringList({"Phase 1"}));

    // The same tag as before, but given by its guid alone. The store attaches "Phase" in its place
    // and so drops "Phase 1", which is then deleted as attached nowhere.
    save(object, {"@Phase 1"});
    const QJsonArray tags = Tags(m_session.get()).loadTags(object);
    QCOMPARE(namesOf(tags), QStringList({"Phase"}));
    if (cleanedExists)
        QCOMPARE(tags.first().toObject().value("guid").toString(), phase);
    // Two in both rows, "Phase 1" and "Phase", whether the second was found or made by the save.
    QCOMPARE(tagCount(), 2);
    QCOMPARE(deletedTags(), QStringList({"Phase 1"}));
    // The order takes the element's guid as given, not the tag attached for it.
    QCOMPARE(orderOf(object), QStringList({"Phase 1@0"}));
    QCOMPARE(m_tags.value(QStringLiteral("Phase 1")), phase1);
}

void TestTagStore::readersRight_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("reads");
    // A user with no context rights at all reads the object. Reading is limited once the user has
    // read_context somewhere, and then only objects with that right can be read.
    QTest::newRow("administrator") << "admin" << true;
    QTest::newRow("user without context rights") << "plain" << true;
    QTest::newRow("read_context on the object") << "here" << true;
    QTest::newRow("read_context on another project only") << "elsewhere" << false;
}

void TestTagStore::readersRight()
{
    QFETCH(QString, reader);
    QFETCH(bool, reads);

    const QString object = makeProject();
    const QString project = makeProject();
    save(object, {"alpha", "beta"});

    // The reader's name is both the key here and the name of the new user. The inner map gives the
    // rights per object guid.
    const QHash<QString, AccountUsers::ContextRights> contexts{
        {"here", {{object, {"read_context"}}}}, {"elsewhere", {{project, {"read_context"}}}}};
    // The "plain" row keeps this user, who has login and write_tags but no context rights.
    QString user = m_user;
    if (reader == QLatin1String("admin"))
        user = AdminGuid;
    else if (reader != QLatin1String("plain"))
        user = AccountUsers::createUser(m_db.get(), reader, QStringLiteral("pw"), {"login"}, contexts.value(reader));
    QVERIFY(!user.isEmpty());
    actAs(user);

    // A reader without the right gets an empty list, not an error.
    QCOMPARE(loaded(object), reads ? QStringList({"alpha", "beta"}) : QStringList());
    // Saving replaces the stored tags, readable or not: were it to compare with what the saver
    // reads, one who may write but not read the object would pile tags up and detach none.
    save(object, {"beta"});
    QCOMPARE(attachedTo(object), QStringList({"beta"}));
    QCOMPARE(deletedTags(), QStringList({"alpha"}));
    QCOMPARE(orderOf(object), QStringList({"beta@0"}));
}

void TestTagStore::newNameNeedsWriteTags_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("attached");
    // The object carries alpha; beta exists elsewhere; the user lacks "write_tags".
    QTest::newRow("an existing name attaches") << QStringList{"alpha", "beta"} << false
                                               << QStringList{"alpha", "beta"};
    // "beta" has no number to clean away, so its guid stands for the tag itself and nothing new
    // has to be made.
    QTest::newRow("an existing tag by guid attaches") << QStringList{"alpha", "@beta"} << false
                                                      << QStringList{"alpha", "beta"};
    // One new name refuses the whole save: the existing beta beside it is not attached either.
    QTest::newRow("a new name is refused") << QStringList{"beta", "gamma"} << true << QStringList{"alpha"};
    // "delta 1" exists, but its guid stands for "delta", which does not. That makes it a new name,
    // and it needs the right.
    QTest::newRow("a guid standing for a new cleaned name is refused")
        << QStringList{"@delta 1"} << true << QStringList{"alpha"};
}

void TestTagStore::newNameNeedsWriteTags()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, refused);
    QFETCH(QStringList, attached);

    const QString object = makeProject();
    // Saved while the session still acts as "tagger", who may create alpha. The user without the
    // right takes over only after the setup.
    save(object, {"alpha"});
    makeTag(QStringLiteral("beta"));
    makeTag(QStringLiteral("delta 1"));
    const int tags = tagCount();
    actAs(AccountUsers::createUser(m_db.get(), QStringLiteral("plain"), QStringLiteral("pw")));

    // Starts as a kind other than the expected one, so NotAllowed can only come from the caught
    // error.
    Tags::Error::Kind kind = Tags::Error::Failed;
    QString message;
    try {
        QVERIFY(Tags(m_session.get()).saveTags(object, elements(entries)));
    } catch (const Tags::Error& error) {
        kind = error.kind();
        message = error.message();
    }
    // Without an exception the message stays empty, so this one line checks both directions: a
    // refusal that did not come and one that should not have.
    QCOMPARE(message.isEmpty(), !refused);
    if (refused) {
        QCOMPARE(kind, Tags::Error::NotAllowed);
        QVERIFY2(message.contains(QLatin1String("write_tags")), qPrintable(message));
    }
    // Refused before anything was written.
    QCOMPARE(attachedTo(object), attached);
    QCOMPARE(tagCount(), tags);
    // alpha is missing from the refused list, so a save that had begun its work could already have
    // detached and deleted it.
    QCOMPARE(deletedTags(), QStringList());
}

void TestTagStore::elementGuidMustNameALiveTag_data()
{
    QTest::addColumn<QString>("element");
    QTest::newRow("a project") << "project";
    QTest::newRow("a deleted tag") << "deleted";
    QTest::newRow("an unknown guid") << "{00000000-0000-4000-8000-0000000000ff}";
}

// The acting user may write tags, so a refusal here is about the guid and not about rights.
void TestTagStore::elementGuidMustNameALiveTag()
{
    QFETCH(QString, element);

    const QString object = makeProject();
    save(object, {"alpha", "beta"});
    const QString deleted = makeTag(QStringLiteral("gone"));
    QVERIFY(SqlRows::run(m_db.get(), QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"), {deleted}));
    const QHash<QString, QString> guids{{"project", makeProject()}, {"deleted", deleted}};
    // A row names either a key of the map or a guid. A text that is not a key is used as it
    // stands, which is how the unknown guid gets through.
    const QString guid = guids.value(element, element);
    const QStringList before = orderOf(object);

    // Beside a new name: nothing is written.
    const QJsonArray tags{QJsonObject{{"name", "gamma"}}, QJsonObject{{"guid", guid}, {"name", "beta"}}};
    try {
        Tags(m_session.get()).saveTags(object, tags);
        // Reached only if the save did not throw.
        QFAIL("saved");
    } catch (const Tags::Error& error) {
        // A kind of its own, so a caller can tell a wrong guid from a missing right or a failed
        // statement.
        QCOMPARE(error.kind(), Tags::Error::NotATag);
        QCOMPARE(error.message(), QStringLiteral("'%1' names no tag").arg(guid));
    }
    QCOMPARE(attachedTo(object), QStringList({"alpha", "beta"}));
    QCOMPARE(orderOf(object), before);
    // alpha, beta and the deleted "gone". gamma comes before the wrong guid in the list and is
    // still not made, so the guids are checked before the first tag is created.
    QCOMPARE(tagCount(), 3);
}

void TestTagStore::failingStepRollsBackWithItsText_data()
{
    QTest::addColumn<QString>("fragment");
    // How many statements containing the fragment are to fail. The fragment is matched against the
    // statement's text, so its spacing matters, as in the double space after COUNT().
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("message");
    // The save replaces alpha, beta by beta, gamma: gamma is created and attached, alpha
    // detached and deleted. ALPHA in a message stands for alpha's entity id.
    QTest::newRow("name of a new tag") << "INSERT OR REPLACE INTO field_name_data" << 1
                                       << "Failed to set tag name 'gamma' on '\\{[0-9a-f-]{36}\\}'";
    // The first failing lookup is gamma's, which only makes gamma new.
    QTest::newRow("lookup of a dropped name") << "AS eid" << 2 << "No id for \\(target\\) tag name 'alpha'";
    QTest::newRow("detaching") << "DELETE FROM field_tag_data" << 1 << "Detaching tags failed\\.";
    QTest::newRow("counting attachments") << "SELECT COUNT()  FROM field_tag_data" << 1
                                          << "Querying tag linkage count failed";
    QTest::newRow("deleting") << "UPDATE entity_data  SET deleted = 1" << 1 << "Marking tag ALPHA as deleted failed";
    // The id is left open as \d+, since gamma is created during the save and has no id beforehand.
    QTest::newRow("attaching") << "INSERT OR REPLACE INTO field_tag_data" << 1 << "Attaching tag \\d+ failed";
    QTest::newRow("ordering") << "INSERT OR REPLACE INTO field_order_data" << 1 << "Ordering tags failed";
}

void TestTagStore::failingStepRollsBackWithItsText()
{
    QFETCH(QString, fragment);
    QFETCH(int, count);
    QFETCH(QString, message);

    const QString object = makeProject();
    save(object, {"alpha", "beta"});
    // Looked up before the failing save, because the message for the deletion step contains this
    // id.
    const qint32 alpha = idOf(Tags(m_session.get()).loadTags(object).at(0).toObject().value("guid").toString());
    // Collects every row of the name, tag, order and stamp tables and the deleted flag of all
    // entities, so a leftover of any step shows as a difference.
    const auto state = [this] {
        QStringList all;
        for (const char* table : {"field_name_data", "field_tag_data", "field_order_data",
                                  "field_lastmodifiedtime_data", "field_lastmodifiedtime_private_data"})
            all << rows(m_db.get(), QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
        return all << rows(m_db.get(), QStringLiteral("SELECT entity_id, deleted FROM entity_data ORDER BY 1"));
    };
    const QStringList before = state();

    QString raised;
    {
        // Never committed: leaving the block undoes what the save had written. saveTags runs
        // inside this transaction and reports its failure by throwing.
        SqlTransaction transaction(m_db.get());
        QVERIFY(transaction.isActive());
        // Set after the first save and the lookups, so the count applies to the statements of the
        // save below.
        Database::failStatements(fragment, count);
        try {
            Tags(m_session.get()).saveTags(object, elements({"beta", "gamma"}));
        } catch (const Tags::Error& error) {
            // Kept for the check after the block. If nothing is thrown it stays empty and matches
            // none of the patterns.
            raised = error.message();
            // what() holds the same text in UTF-8, for callers that catch the standard exception
            // type.
            QCOMPARE(QString::fromUtf8(error.what()), raised);
            QCOMPARE(error.kind(), Tags::Error::Failed);
        }
    }
    // Cleared before state() is read and before the retry, which both need working statements.
    Database::failStatements(QString(), 0);
    // Anchored at both ends, so the whole text has to fit. With alpha's id 17 the deletion row
    // becomes "^Marking tag 17 as deleted failed$".
    const QRegularExpression expected(
        QStringLiteral("^%1$").arg(QString(message).replace(QStringLiteral("ALPHA"), QString::number(alpha))));
    QVERIFY2(expected.match(raised).hasMatch(), qPrintable(raised));
    QCOMPARE(state(), before);

    // Nothing is left behind that a retry would trip over.
    {
        // The same save again, now without a failure and committed. It must give the result that
        // the first attempt was meant to have.
        SqlTransaction transaction(m_db.get());
        save(object, {"beta", "gamma"});
        QVERIFY(transaction.commit());
    }
    QCOMPARE(loaded(object), QStringList({"beta", "gamma"}));
    QCOMPARE(deletedTags(), QStringList({"alpha"}));
}

// A separate main, so these tests form their own program. No display is needed, and the moc file
// below completes the Q_OBJECT class defined here.
QTEST_GUILESS_MAIN(TestTagStore)
#include "tst_tagstore.moc"
