/*
 * Checks that selected properties of a database entity leave as JSON and come back as a new
 * entity, and that change instructions are read, written and applied on the way. Each test works
 * on its own copy of a template database, opened in init() and dropped in cleanup(). A Serializer
 * looks up the export and import functions registered for its entity type and calls them with its
 * document, selection and instructions; exportTask and importTask take this role for tasks. The
 * registry belongs to the process, not to a document, so a registration made in one test is still
 * there in the next.
 */
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "schema/propertyaccess.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/sqlutil.h"
#include "serialization/modifyinstructions.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QAtomicInt>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

using namespace AppServer;

namespace {

constexpr qint32 TaskType = 7;
// Types that no module of this test process registers anything for.
constexpr qint32 UnregisteredType = 901;
constexpr qint32 RegistryType = 902;

// QJsonObject keeps its keys sorted, so the text depends on the content alone and not on the order
// of insertion. The literal comparisons below rest on that.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text that does not parse to an object gives an empty object without any error, so a slip in a
// literal shows up only through the expected result.
QJsonObject objectFrom(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// The result of the lookup is dereferenced at once, so the property database must already know a
// bundle for TaskType.
qint32 taskBundle()
{
    return PropertyDb::instance()->bundleFromEntityType(TaskType)->id();
}

// A type missing from the selection and a type with an empty set both end up with the defaults, as
// value() returns an empty set for an unknown key. A caller therefore cannot ask for no properties
// at all.
QSet<QString> selectionFor(const Serializer::PropertySelection& selection, const QSet<QString>& defaults)
{
    const QSet<QString> selected = selection.value(TaskType);
    return selected.isEmpty() ? defaults : selected;
}

// Task export and import of the kind the domain modules register: selected properties through
// a property access of the document's session, exported objects kept in the document's cache,
// and setProperties written over the object's values even when the selection lacks them.
QJsonObject exportTask(SerialDocument* document, const QString& guid, const Serializer::PropertySelection& selection)
{
    // The cache is asked by guid alone: a second export within the same document returns the first
    // object, even when the selection differs. Another selection needs a new document.
    if (document->cacheContains(guid))
        return document->cacheLoad(guid);
    PropertyAccess access(document->session(), taskBundle(), guid, PropertyAccess::Local);
    QJsonObject object;
    Serializer::exportProperties(selectionFor(selection, {QStringLiteral("name")}), object, access);
    document->cacheStore(guid, object);
    return object;
}

QString importTask(SerialDocument* document, const QJsonObject& object, const Serializer::PropertySelection& selection,
                   const ModifyInstructions& instructions)
{
    // The entity is created first because the property access needs its guid. If creation fails
    // the guid is empty, and a null string goes back before any property is written.
    const QString guid = Utility::SqlUtil(document->session()).createEntity(document->session(), TaskType);
    if (guid.isEmpty())
        return QString();
    QSet<QString> names = selectionFor(selection, {QStringLiteral("name")});
    QJsonObject values = object;
    // insert() replaces a value of the same name, so an instruction wins over the imported object:
    // color "112233" with an instructed "#00ff00" is written as "#00ff00". Adding the name to the
    // selection is what lets an unselected property such as annotation through, since
    // importProperties() leaves out names it is not given.
    for (auto it = instructions.setProperties.constBegin(); it != instructions.setProperties.constEnd(); ++it) {
        values.insert(it.key(), QJsonValue::fromVariant(it.value()));
        names.insert(it.key());
    }
    PropertyAccess access(document->session(), taskBundle(), guid, PropertyAccess::Local);
    // The guid is returned whatever becomes of the single values, so a non-empty result means that
    // the entity exists, not that each property was accepted.
    Serializer::importProperties(names, values, access);
    return guid;
}

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase(), init() and cleanup(), which
// it calls by name, and the _data slot, which supplies rows. init() and cleanup() surround each
// data row too, so every row of instructionsFromJson() gets a fresh database.
class TestSerialization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void instructionsFromJson_data();
    void instructionsFromJson();
    void instructionsToJson();
    void registry();
    void registryUnderConcurrentRegistration();
    void exportedTaskFixture();
    void importAppliesInstructions();
    void importPropertiesSkipsNullAndAbsent();

private:
    QString newTask(const QJsonObject& values);
    QJsonObject readTask(const QString& guid, const QStringList& names);

    // Declared in the order of dependence: the database file lies in the directory, and the
    // session works on the database. Members are destroyed in reverse, which is also the order in
    // cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
};

void TestSerialization::initTestCase()
{
    OrvoAccount::installApplication();
    // Once is enough for all tests, as documents created later find the functions in the shared
    // registry.
    SerialDocument::registerEntityType(TaskType, &exportTask, &importTask);
}

// A check that fails here makes Qt Test skip the test function, so the tests can use m_session
// without looking at it first.
void TestSerialization::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    // The server gives the template's administrator a guid on its first start; entities made
    // without a signed-in user are created in the administrator's name.
    OrvoSqlQuery admin(m_db.get());
    QVERIFY(admin.prepare(QStringLiteral("UPDATE entity_data SET guid = ? WHERE entity_id = 1")));
    admin.addBindValue(QStringLiteral("{0a0b0c0d-0000-4000-8000-000000000001}"));
    QVERIFY(admin.exec());
    // The entity cache is a singleton, while each test opens another database copy. Its state is
    // dropped after the direct UPDATE and before a session starts on the new copy.
    DbEntityCache::instance()->clearDatabaseState();
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
}

void TestSerialization::cleanup()
{
    // Users go before what they use: the session was given a raw pointer to the database, and the
    // temporary directory deletes the database file along with itself.
    m_session.reset();
    m_db.reset();
    m_dir.reset();
}

// Reports failure through an empty guid, which the callers check. QVERIFY cannot be used here,
// because it leaves the function with a plain return and this one has a result.
QString TestSerialization::newTask(const QJsonObject& values)
{
    const QString guid = Utility::SqlUtil(m_session.get()).createEntity(m_session.get(), TaskType);
    PropertyAccess access(m_session.get(), taskBundle(), guid, PropertyAccess::Local);
    // The names are selected before the values are written; if they are refused, the || keeps
    // writeObject() from running.
    if (!access.setProperties(values.keys()) || !access.writeObject(values))
        return QString();
    return guid;
}

// Reads through a property access of its own, not the one that wrote. Properties without a value
// are missing from the result, so a caller may list names that were never set.
QJsonObject TestSerialization::readTask(const QString& guid, const QStringList& names)
{
    PropertyAccess access(m_session.get(), taskBundle(), guid, PropertyAccess::Local);
    access.setProperties(names);
    return access.readObject();
}

void TestSerialization::instructionsFromJson_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("written");

    // The written form of instructions that hold nothing: the three members appear even when
    // empty.
    const QByteArray none = R"({"add":{},"remove":{},"setProperties":{}})";
    QTest::newRow("empty") << QByteArray("{}") << none;
    QTest::newRow("duplication dialog")
            << QByteArray(R"({"setProperties":{"color":"#ff8800"},"add":{"tag":{"tags":["{a1}","{b2}"]}}})")
            << QByteArray(R"({"add":{"tag":{"tags":["{a1}","{b2}"]}},"remove":{},"setProperties":{"color":"#ff8800"}})");
    QTest::newRow("several types and keys")
            << QByteArray(R"({"remove":{"user":{"subscribedUsers":["{u}"]},"tag":{"tags":["{t}"],"x":[1,null]}}})")
            << QByteArray(R"({"add":{},"remove":{"tag":{"tags":["{t}"],"x":[1,null]},"user":{"subscribedUsers":["{u}"]}},"setProperties":{}})");
    QTest::newRow("undeclared type files under any")
            << QByteArray(R"({"add":{"nosuchtype":{"tags":["{t}"]}}})")
            << QByteArray(R"({"add":{"any":{"tags":["{t}"]}},"remove":{},"setProperties":{}})");
    // QJsonObject walks its keys in sorted order, alpha before zeta, whatever the text says. Both
    // names go to "any", and the second map replaces the first instead of merging with it, so "a"
    // is lost and {"z":[2]} remains.
    QTest::newRow("undeclared names collide, the later key remains")
            << QByteArray(R"({"add":{"zeta":{"z":[2]},"alpha":{"a":[1]}}})")
            << QByteArray(R"({"add":{"any":{"z":[2]}},"remove":{},"setProperties":{}})");
    // A value of the wrong kind is emptied while its key stays: "{t}" is no array and becomes [],
    // 5 is no object and becomes {}.
    QTest::newRow("non-array list, non-object type member")
            << QByteArray(R"({"add":{"tag":{"tags":"{t}"},"task":5}})")
            << QByteArray(R"({"add":{"tag":{"tags":[]},"task":{}},"remove":{},"setProperties":{}})");
    QTest::newRow("wrong shapes")
            << QByteArray(R"({"add":[1],"remove":"x","setProperties":[{"color":"#fff"}]})") << none;
}

// Read, then written back: literal texts, so that a change of the form fails here.
void TestSerialization::instructionsFromJson()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, written);

    const ModifyInstructions instructions = ModifyInstructions::fromJson(objectFrom(input));
    QCOMPARE(compact(instructions.toJson()), written);
    // The written form must be stable: "nosuchtype" has turned into "any" on the first pass and
    // has to stay "any" when read again.
    QCOMPARE(ModifyInstructions::fromJson(instructions.toJson()), instructions);
}

void TestSerialization::instructionsToJson()
{
    QCOMPARE(compact(Serializer::NoInstructions.toJson()), QByteArray(R"({"add":{},"remove":{},"setProperties":{}})"));
    QCOMPARE(ModifyInstructions::fromJson(QJsonObject()), Serializer::NoInstructions);

    ModifyInstructions instructions;
    // Writing turns type numbers into names: 3 comes out as "tag" and 0 as "any". A number without
    // a name, here UnregisteredType, is dropped with its whole map, unlike an unknown name on
    // reading, which moves to "any".
    instructions.add.insert(3, {{QStringLiteral("tags"), QJsonArray{QStringLiteral("{t}")}}});
    instructions.add.insert(UnregisteredType, {{QStringLiteral("lost"), QJsonArray{1}}});
    instructions.remove.insert(0, {{QStringLiteral("k"), QJsonArray()}});
    instructions.setProperties.insert(QStringLiteral("estimatedEffort"), 2.5);
    // A null QString is written as an empty JSON string, not as null. The difference matters on
    // import, where null is skipped and an empty string is stored.
    instructions.setProperties.insert(QStringLiteral("annotation"), QString());
    QCOMPARE(compact(instructions.toJson()),
             QByteArray(R"({"add":{"tag":{"tags":["{t}"]}},"remove":{"any":{"k":[]}},)"
                        R"("setProperties":{"annotation":"","estimatedEffort":2.5}})"));
}

void TestSerialization::registry()
{
    SerialDocument document(m_session.get());
    Serializer missing(&document, UnregisteredType);
    // Without registered functions nothing is reported as an error: export gives an empty object
    // and import a null string.
    QCOMPARE(missing.exportEntity(QStringLiteral("{x}")), QJsonObject());
    QVERIFY(missing.importEntity(QJsonObject{{QStringLiteral("name"), QStringLiteral("x")}}).isNull());
    QVERIFY(!SerialDocument::getExportFunction(UnregisteredType));
    QVERIFY(!SerialDocument::getImportFunction(UnregisteredType));

    // Both functions echo their arguments along with the version they captured, so the results
    // show what the Serializer passed on and which registration answered.
    const auto registerVersion = [](const QString& version) {
        SerialDocument::registerEntityType(
                RegistryType,
                [version](SerialDocument* doc, const QString& guid, const Serializer::PropertySelection& selection) {
                    return QJsonObject{{QStringLiteral("version"), version},
                                       {QStringLiteral("guid"), guid},
                                       {QStringLiteral("session"), doc->session() != nullptr},
                                       {QStringLiteral("selected"), selection.value(RegistryType).size()}};
                },
                [version](SerialDocument*, const QJsonObject& object, const Serializer::PropertySelection&,
                          const ModifyInstructions& instructions) {
                    return version + object.value(QStringLiteral("name")).toString()
                           + instructions.setProperties.value(QStringLiteral("color")).toString();
                });
    };
    registerVersion(QStringLiteral("1:"));
    const Serializer::PropertySelection selection{{RegistryType, {QStringLiteral("a"), QStringLiteral("b")}}};
    const ModifyInstructions instructions =
            ModifyInstructions::fromJson(objectFrom(R"({"setProperties":{"color":"#fff"}})"));
    Serializer first(&document, RegistryType, selection, instructions);
    QCOMPARE(compact(first.exportEntity(QStringLiteral("{g}"))),
             QByteArray(R"({"guid":"{g}","selected":2,"session":true,"version":"1:"})"));
    // Traced through the import function: version "1:", then name "n" from the object, then color
    // "#fff" from the instructions. The second Serializer below has no instructions, so its result
    // ends after the name, "2:n".
    QCOMPARE(first.importEntity({{QStringLiteral("name"), QStringLiteral("n")}}), QStringLiteral("1:n#fff"));

    // A second registration replaces both functions for new lookups; a Serializer that has
    // already run keeps the functions it found.
    registerVersion(QStringLiteral("2:"));
    Serializer second(&document, RegistryType);
    QCOMPARE(second.exportEntity(QString()).value(QStringLiteral("version")), QJsonValue(QStringLiteral("2:")));
    QCOMPARE(second.importEntity({{QStringLiteral("name"), QStringLiteral("n")}}), QStringLiteral("2:n"));
    QCOMPARE(first.exportEntity(QString()).value(QStringLiteral("version")), QJsonValue(QStringLiteral("1:")));
}

// Every connection registers its modules' functions again while other connections export.
// Replacing a function in place while another thread runs it would be a data race; the
// registry hands out copies instead.
void TestSerialization::registryUnderConcurrentRegistration()
{
    constexpr int Workers = 4;
    constexpr int Rounds = 2000;
    const auto registerOnce = [](int round) {
        SerialDocument::registerEntityType(
                RegistryType,
                [round](SerialDocument*, const QString& guid, const Serializer::PropertySelection&) {
                    // The guid is the key and the round the value, so a worker can recognise a
                    // good result without knowing which registration it met.
                    return QJsonObject{{guid, round}};
                },
                SerialDocument::ImportFunction());
    };
    // The workers must find an export function from their first round on, so one is registered
    // before any of them starts.
    registerOnce(0);

    QAtomicInt wrong(0);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int i = 0; i < Workers; ++i) {
        workers.emplace_back(QThread::create([&wrong] {
            for (int round = 0; round < Rounds; ++round) {
                // Both objects are made anew in each round because a Serializer keeps the
                // functions it has found; a reused one would touch the registry just once. The
                // null session does no harm, as the registered function ignores its document.
                SerialDocument document(nullptr);
                Serializer serializer(&document, RegistryType);
                if (!serializer.exportEntity(QStringLiteral("g")).contains(QStringLiteral("g")))
                    wrong.ref();
            }
        }));
        workers.back()->start();
    }
    for (int round = 1; round <= Rounds; ++round)
        registerOnce(round);
    // The counter is final only when the workers have ended. Waiting for them also orders their
    // writes before the read below, so a relaxed load is enough.
    for (auto& worker : workers)
        QVERIFY(worker->wait(60000));
    QCOMPARE(wrong.loadRelaxed(), 0);
}

// An exported task as literal JSON text. A date-time leaves in the stored UTC form; a
// property without a value is left out.
void TestSerialization::exportedTaskFixture()
{
    // The values are chosen for what changes on the way: the umlaut leaves as UTF-8, the line
    // break and tab as escapes, and "#FF8800" as "ff8800".
    const QString guid = newTask({{QStringLiteral("name"), QStringLiteral("Angebot \u00fcberarbeiten")},
                                  {QStringLiteral("annotation"), QStringLiteral("Zeile 1\n\tZeile 2")},
                                  {QStringLiteral("color"), QStringLiteral("#FF8800")},
                                  {QStringLiteral("startDate"), QStringLiteral("2026-03-14 09:26:53")}});
    QVERIFY(!guid.isEmpty());

    SerialDocument document(m_session.get());
    const Serializer::PropertySelection selection{
            {TaskType,
             {QStringLiteral("name"), QStringLiteral("annotation"), QStringLiteral("color"),
              QStringLiteral("startDate"), QStringLiteral("finishDate")}}};
    Serializer serializer(&document, TaskType, selection);
    const QJsonObject exported = serializer.exportEntity(guid);
    // An array is taken as the root. The string set after it is not, and the array must survive
    // that call.
    document.setRootValue(QJsonArray{exported});
    document.setRootValue(QJsonValue(QStringLiteral("ignored")));

    // The two UTF-8 bytes of the umlaut stand in a literal of their own, since raw strings do not
    // process escapes. The split also keeps the "b" that follows from being read as a further hex
    // digit.
    QCOMPARE(document.document().toJson(QJsonDocument::Compact),
             QByteArray(R"([{"annotation":"Zeile 1\n\tZeile 2","color":"ff8800",)"
                        R"("name":"Angebot )" "\xc3\xbc" R"(berarbeiten","startDate":"2026-03-14 09:26:53"}])"));
    QCOMPARE(document.cacheLoad(guid), exported);
    QCOMPARE(document.cacheLoad(QStringLiteral("{unknown}")), QJsonObject());

    // Without a selection the function's own default set applies.
    SerialDocument plain(m_session.get());
    // This needs the second document: in the first one the guid is cached, and exportTask would
    // return the object with four values again.
    QCOMPARE(compact(Serializer(&plain, TaskType).exportEntity(guid)),
             QByteArray(R"({"name":"Angebot )" "\xc3\xbc" R"(berarbeiten"})"));
}

// Duplication: export, then import with setProperties; the copy keeps every exported value,
// dates included, and takes the instructed ones.
void TestSerialization::importAppliesInstructions()
{
    const QStringList names{QStringLiteral("name"), QStringLiteral("color"), QStringLiteral("startDate"),
                            QStringLiteral("finishDate")};
    // Both dates fall on days of the European clock changes in 2026, where a detour through local
    // time could shift them. They must come back unchanged.
    const QString original = newTask({{QStringLiteral("name"), QStringLiteral("Vorlage")},
                                      {QStringLiteral("color"), QStringLiteral("#112233")},
                                      {QStringLiteral("startDate"), QStringLiteral("2026-03-29 01:30:00")},
                                      {QStringLiteral("finishDate"), QStringLiteral("2026-10-25 00:59:59")}});
    QVERIFY(!original.isEmpty());

    SerialDocument document(m_session.get());
    const Serializer::PropertySelection selection{{TaskType, QSet<QString>(names.begin(), names.end())}};
    const QJsonObject exported = Serializer(&document, TaskType, selection).exportEntity(original);
    // One instruction replaces a selected property, the other sets one that neither the selection
    // nor the exported object contains.
    const ModifyInstructions instructions =
            ModifyInstructions::fromJson(objectFrom(R"({"setProperties":{"color":"#00ff00","annotation":"neu"}})"));
    const QString copy = Serializer(&document, TaskType, selection, instructions).importEntity(exported);

    QVERIFY(!copy.isEmpty());
    QVERIFY(copy != original);
    QCOMPARE(compact(readTask(copy, names + QStringList{QStringLiteral("annotation")})),
             QByteArray(R"({"annotation":"neu","color":"00ff00","finishDate":"2026-10-25 00:59:59",)"
                        R"("name":"Vorlage","startDate":"2026-03-29 01:30:00"})"));
}

void TestSerialization::importPropertiesSkipsNullAndAbsent()
{
    const QStringList names{QStringLiteral("name"), QStringLiteral("annotation"), QStringLiteral("color"),
                            QStringLiteral("startDate")};
    const QString guid = newTask({{QStringLiteral("name"), QStringLiteral("alt")},
                                  {QStringLiteral("annotation"), QStringLiteral("bleibt")},
                                  {QStringLiteral("color"), QStringLiteral("#123456")}});
    QVERIFY(!guid.isEmpty());

    QSet<QString> selected(names.begin(), names.end());
    // consumeProperty() returns false and leaves the set alone for a name it lacks; for a name it
    // holds it returns true and removes it.
    QVERIFY(!Serializer::consumeProperty(selected, QStringLiteral("finishDate")));
    QCOMPARE(selected.size(), names.size());
    QVERIFY(Serializer::consumeProperty(selected, QStringLiteral("color")));
    QVERIFY(!selected.contains(QStringLiteral("color")));

    // A refused write (the date is not in the stored form) does not stop the others.
    PropertyAccess access(m_session.get(), taskBundle(), guid, PropertyAccess::Local);
    // Only name, annotation and startDate are still selected. The empty name is stored, the null
    // annotation leaves "bleibt" in place, the color is passed over because it was consumed above,
    // and the refused startDate stays without a value and so is missing from the object read back.
    Serializer::importProperties(selected,
                                 {{QStringLiteral("name"), QString()},
                                  {QStringLiteral("annotation"), QJsonValue::Null},
                                  {QStringLiteral("color"), QStringLiteral("#ffffff")},
                                  {QStringLiteral("startDate"), QStringLiteral("14.03.2026")}},
                                 access);
    QCOMPARE(compact(readTask(guid, names)), QByteArray(R"({"annotation":"bleibt","color":"123456","name":""})"));
}

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included here, after
// the class.
QTEST_GUILESS_MAIN(TestSerialization)
#include "tst_serialization.moc"
