// The effort query, the blocking answer and the hard delete of time efforts in-process:
// TimeEffortServer::SharedFunctionality on real sessions of the test users over a copy of the
// template database, with efforts written as rows.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "functions/serverclock.h"
#include "links/linkserver.h"
#include "protocol/dispatchresult.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/inprocessaccount.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "tags/tagserversharedfunctionality.h"
#include "timetracking/timeeffortserver.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace AppServer;
using Shared = TimeEffortServer::SharedFunctionality;

namespace {

// The trailing space is part of the value: Day + "08:00:00" gives "2026-03-02 08:00:00", the form
// that fromDateText reads and that filters() expects back in "startDate" and "finishDate".
const QString Day = QStringLiteral("2026-03-02 ");

// Sorting both sides makes a comparison independent of order but not of number: an effort listed
// twice still makes the lists differ. The argument is a copy, so the caller's list keeps its
// order.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// Builds a small account of projects, tasks, tags and efforts anew for each test and data row,
// then checks what TimeEffortServer::SharedFunctionality answers or deletes on it. Tests speak in
// labels; the fixture's account turns a label into a guid on the way in and labelOf() turns it
// back on the way out. init() writes the efforts through addEffort(), which also records them in
// m_efforts, so that filters() can derive the expected properties of each listed effort. Tests
// that make statements fail arm Database::failStatements around the call under test and disarm it
// afterwards, and cleanup() disarms it again.
class TestTimeEffortEnumerate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each test function and around each row of a data
    // table, so a row may delete or add entities without affecting the next one.
    void init();
    void cleanup();

    // Qt Test finds the data function by its name: the test's name followed by "_data". Renaming
    // one without the other leaves the QFETCH calls without their columns.
    void filters_data();
    void filters();
    void failingSteps_data();
    void failingSteps();
    void treeStepFails_data();
    void treeStepFails();
    void treeOrder();
    void deletedInTheTree();
    void deletedSourceIsNoSource();
    void blockingOwnGuidRemovedOnce();
    void blockingCappedAtLowestSources();
    void deleteEffortRemovesEverything();
    void deleteEffortOnATaskDeletesNothing();
    void deleteEffortFailureChangesNothing_data();
    void deleteEffortFailureChangesNothing();

private:
    // One effort of the fixture: its owner, the label of its source object (empty: none), its
    // times ("hh:mm:ss"; finish empty while running) and its tag.
    struct Effort
    {
        QString owner;
        // A label, not a guid. Its first letter matters too: filters() expects the type "project"
        // for a source whose label starts with P and "task" for the others.
        QString source;
        QString start;
        QString finish;
        // The label of the tag entity, which is also its name because addTask() stores the label
        // as the name. That is why filters() can compare the returned "tag" with this field
        // directly.
        QString tag;
    };

    // Temporary tables on the connection besides the id tables that entity batches keep there
    // by design (emptied with each batch).
    int ownTemporaryTables();
    // The labels of the efforts that aberg's enumeration of the object source lists, in order.
    QStringList listedBelow(const QString& source);
    // The labels sorted as the list sorts one object's efforts: by guid, case-insensitively.
    QStringList byGuid(QStringList labels);
    // Makes an entity of the given type, not just a task: init() uses it for a project and a tag
    // as well. An empty parent leaves the entity without a parent link.
    bool addTask(const QString& label, qint32 type, const QString& parent);
    // The effort with its rows; its source link (context 0) and, with a tag, the tag's link in
    // the context of contextLabel (the source unless named).
    bool addEffort(const QString& label, const Effort& effort, const QString& comment = QString(),
                   const QString& contextLabel = QString());
    // The rows that hold the effort: entity, links both ways, dates, annotation, full-text row.
    QString rowsOf(qint32 entityId);
    // The row id behind a label's guid. Read it before a hard delete, because afterwards no row is
    // left to look the guid up in.
    qint32 entityId(const QString& label);

    InProcessAccount m_fixture;
    // What addEffort() was asked to write, by label. It is the source of the expected values in
    // filters(), and a listed label missing from it fails the test.
    QHash<QString, Effort> m_efforts;
};

void TestTimeEffortEnumerate::initTestCase()
{
    OrvoAccount::installApplication();
}

// The account's projects P -> P1 -> P2 and Q with the tasks TP (in P), TP2 (in P2) and TQ (in Q),
// and further:
//   TP -> TP1 (explanation "the xyzzy part") -> C1 -> TP, a cycle of tasks;
//   P2 -> P, a cycle of projects; the project PT below the task TP;
//   TP carries the tags "a" and "b", TP2 only "a"; the tag "focus" stands apart.
// Efforts of "aberg" unless named, on 2026-03-02 with the clock at noon: see m_efforts. eNoSrc
// has only a tag link (in the context of TQ) and no source link.
void TestTimeEffortEnumerate::init()
{
    // One test object serves the whole run, so without this the efforts of an earlier test would
    // still count as known ones.
    m_efforts.clear();
    QVERIFY(m_fixture.open());
    // A fixed clock gives the running effort eTP2 a known end. It counts as 11:30:00 to 12:00:00,
    // and the rows of filters_data() that test one second before and after noon depend on it.
    ServerClock::setNow(Shared::fromDateText(Day + "12:00:00"));

    // Order matters here: a parent is named by its label, so it has to be registered before its
    // child is added.
    QVERIFY(addTask("TP1", TaskAccount::TaskType, "TP"));
    QVERIFY(m_fixture.account.setText(m_fixture.db(), "field_explanation_data", "TP1", "the xyzzy part"));
    QVERIFY(addTask("C1", TaskAccount::TaskType, "TP1"));
    // Closes the cycle: TP leads to TP1, TP1 to C1 and C1 back to TP. A walk that did not remember
    // visited objects would not end, or would list eTP again.
    QVERIFY(m_fixture.account.addChild(m_fixture.db(), "C1", "TP"));
    QVERIFY(m_fixture.account.addChild(m_fixture.db(), "P2", "P"));
    // A project below a task. The walk from P follows the child tasks of a task but not a project
    // there, so ePT is missing from the expected list of P.
    QVERIFY(addTask("PT", TaskAccount::ProjectType, "TP"));
    QVERIFY(addTask("focus", EntityTypeIds::Tag, QString()));
    {
        const std::unique_ptr<Session> admin = m_fixture.session("admin");
        const TagServer::SharedFunctionality tags(admin.get());
        // These tags sit on the tasks, not on the efforts. The tag filter looks at an effort's
        // source object, so "a" and "b" together select the efforts of TP, while "a" alone also
        // selects that of TP2.
        QVERIFY(tags.saveTags(m_fixture.account.guid("TP"),
                              QJsonArray{QJsonObject{{"name", "a"}}, QJsonObject{{"name", "b"}}}));
        QVERIFY(tags.saveTags(m_fixture.account.guid("TP2"), QJsonArray{QJsonObject{{"name", "a"}}}));
    }

    // The comments of eP and eTQ share the beginning "abc", once as a whole word and once in
    // "abcdef". The filter "abc" therefore has to match by prefix to find both.
    QVERIFY(addEffort("eP", {"aberg", "P", "08:00:00", "08:30:00", ""}, "planning abc"));
    QVERIFY(addEffort("eTP", {"aberg", "TP", "09:00:00", "09:30:00", ""}));
    QVERIFY(addEffort("eTPtag", {"aberg", "TP", "09:40:00", "09:50:00", "focus"}));
    QVERIFY(addEffort("eGina", {"gina", "TP", "09:00:00", "09:30:00", ""}));
    QVERIFY(addEffort("eTP1", {"aberg", "TP1", "10:00:00", "10:30:00", ""}));
    QVERIFY(addEffort("eC1", {"aberg", "C1", "10:40:00", "10:50:00", ""}));
    QVERIFY(addEffort("eP1", {"aberg", "P1", "11:00:00", "11:10:00", ""}));
    // An empty finish keeps the effort running; addEffort() then passes on an empty text instead
    // of a date without a time.
    QVERIFY(addEffort("eTP2", {"aberg", "TP2", "11:30:00", "", ""}));
    QVERIFY(addEffort("eTQ", {"aberg", "TQ", "07:00:00", "07:30:00", ""}, "abcdef notes"));
    QVERIFY(addEffort("ePT", {"aberg", "PT", "06:00:00", "06:30:00", ""}));
    // With no source there is no default context for the tag's link, so the context TQ is named
    // explicitly. The effort is then found by its tag but has no source object to report.
    QVERIFY(addEffort("eNoSrc", {"aberg", "", "05:00:00", "05:30:00", "focus"}, QString(), "TQ"));
}

void TestTimeEffortEnumerate::cleanup()
{
    // A failed QVERIFY or QCOMPARE returns from the test at once and may skip the test's own
    // disarming. Without this line the injected failure would carry over into the following tests.
    Database::failStatements(QString(), 0);
    ServerClock::reset();
    m_fixture.close();
    // Checked last, after the fixture is closed, so that a database lock still held by the test
    // shows up here and not as trouble in a later test.
    QCOMPARE(Database::lockDepth(), 0);
}

bool TestTimeEffortEnumerate::addTask(const QString& label, qint32 type, const QString& parent)
{
    // An empty guid is how createEntity reports failure here, so the label is registered only for
    // an entity that exists.
    const QString made
        = Utility::SqlUtil(m_fixture.db()).createEntity(nullptr, type, nullptr, nullptr, TestServer::adminGuid());
    if (made.isEmpty())
        return false;
    // The label has to be known before the next statement, since setText and addChild both take
    // labels.
    m_fixture.account.insert(label, made);
    // The name equals the label, and the text filter rows rely on it: "TP" finds the efforts of
    // the sources TP, TP1 and TP2. A name that cannot be written stops the chain before the parent
    // link is made.
    return m_fixture.account.setText(m_fixture.db(), "field_name_data", label, label)
        && (parent.isEmpty() || m_fixture.account.addChild(m_fixture.db(), parent, label));
}

bool TestTimeEffortEnumerate::addEffort(const QString& label, const Effort& effort, const QString& comment,
                                        const QString& contextLabel)
{
    // Recorded before anything is written; if a write fails, the caller's QVERIFY ends the test,
    // so the early entry does no harm.
    m_efforts.insert(label, effort);
    // The explanation is written only for a non-empty comment. An effort without one therefore has
    // no annotation row and no full-text row, which the last two numbers of rowsOf() show as "0
    // 0".
    if (!m_fixture.addEffort(label, effort.owner, effort.source, Day + effort.start,
                             effort.finish.isEmpty() ? QString() : Day + effort.finish)
        || (!comment.isEmpty() && !m_fixture.account.setText(m_fixture.db(), "field_explanation_data", label, comment)))
        return false;
    const QString guid = m_fixture.account.guid(label);
    const QString context = contextLabel.isEmpty() ? effort.source : contextLabel;
    // Without a tag the work is done. With one, addLinks has to report exactly this effort as
    // linked; an empty list, as well as a longer one, counts as failure. The link carries a
    // context guid, which sets it apart from the source link with context 0.
    return effort.tag.isEmpty()
        || LinkServer::SharedFunctionality(m_fixture.db())
                   .addLinks(TimeEffortServer::EffortLinkType, m_fixture.account.guid(effort.tag), {guid},
                             m_fixture.account.guid(context))
                   .second
               == QStringList{guid};
}

qint32 TestTimeEffortEnumerate::entityId(const QString& label)
{
    OrvoSqlQuery query(m_fixture.db());
    query.prepare(QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = ?"));
    query.addBindValue(m_fixture.account.guid(label));
    return m_fixture.db()->intQuery(query);
}

// Returns six counts in the fixed order of the statements, so that one string comparison covers
// them all. For eTPtag it is "1 2 1 1 0 0": the entity, its source and tag links, start, finish,
// and neither annotation nor full-text row.
QString TestTimeEffortEnumerate::rowsOf(qint32 id)
{
    QStringList counts;
    for (const char* sql : {"SELECT COUNT(*) FROM entity_data WHERE entity_id = ?",
                            "SELECT COUNT(*) FROM field_relative_data WHERE ? IN (entity_id, field_value_id)",
                            "SELECT COUNT(*) FROM field_startdate_data WHERE entity_id = ?",
                            "SELECT COUNT(*) FROM field_finishdate_data WHERE entity_id = ?",
                            "SELECT COUNT(*) FROM field_explanation_data WHERE entity_id = ?",
                            "SELECT COUNT(*) FROM field_explanation_fts WHERE entity_id = ?"}) {
        OrvoSqlQuery query(m_fixture.db());
        query.prepare(QString::fromLatin1(sql));
        query.addBindValue(id);
        // A statement that fails yields -1, not 0; otherwise a broken query could pass for rows
        // that were deleted.
        counts << QString::number(query.exec() && query.next() ? query.value(0).toInt() : -1);
    }
    return counts.join(QLatin1Char(' '));
}

void TestTimeEffortEnumerate::filters_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("rangeBegin");
    QTest::addColumn<QString>("rangeEnd");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QStringList>("expected");

    // Of the eleven efforts these eight are reached from P. Missing are eTQ, which belongs to Q,
    // ePT, whose project hangs below a task, and eNoSrc, which has no source link.
    const QStringList ofP{"eP", "eTP", "eTPtag", "eGina", "eTP1", "eC1", "eP1", "eTP2"};
    // Ten of the eleven efforts: the one left out is eGina, which the row "every effort" adds
    // again.
    const QStringList everyOfAberg{"eP", "eTP", "eTPtag", "eTP1", "eC1", "eP1", "eTP2", "eTQ", "ePT", "eNoSrc"};
    // The helpers fill the nine columns by position. A column added or moved above has to be added
    // or moved in each of them, or the values land in the wrong columns.
    const auto row = [](const char* tag, const QString& source, const QString& context, const QString& creator,
                        const QStringList& expected) -> QTestData& {
        return QTest::newRow(tag) << source << context << creator << QString() << QString() << QString() << QString()
                                  << QStringList() << expected;
    };
    // Source, context and creator stay empty, so these filters run over the efforts of both
    // owners; eGina therefore appears wherever the source TP matches.
    const auto filterRow = [](const char* tag, const QString& comment, const QString& text, const QStringList& tags,
                              const QStringList& expected) -> QTestData& {
        return QTest::newRow(tag) << QString() << QString() << QString() << QString() << QString() << comment << text
                                  << tags << expected;
    };
    // The creator is fixed to aberg, so eGina is expected in none of these rows although its times
    // equal those of eTP.
    const auto rangeRow = [](const char* tag, const QString& begin, const QString& end, const QStringList& expected) {
        QTest::newRow(tag) << QString() << QString() << "aberg" << begin << end << QString() << QString()
                           << QStringList() << expected;
    };

    // Every child task and project all the way down, every object once although both trees
    // hold cycles; the project below the task TP is no child task of it.
    row("project with subtasks, subprojects and cycles", "P", "", "", ofP);
    // From TP the walk reaches TP1 and C1, then TP again, whose efforts must not be listed a
    // second time.
    row("task: its own and its subtasks' efforts", "TP", "", "", {"eTP", "eTPtag", "eGina", "eTP1", "eC1"});
    row("subproject whose child leads back up", "P1", "", "", ofP);
    row("creator filter", "P", "", "gina", {"eGina"});
    row("every effort of one owner", "", "", "aberg", everyOfAberg);
    row("every effort", "", "", "", everyOfAberg + QStringList{"eGina"});
    // A source link has context 0, so eTP does not match although TP is its source. Only eTPtag
    // has a link made in the context of TP.
    row("context filter", "", "TP", "", {"eTPtag"});
    row("a tag in a context", "focus", "TP", "", {"eTPtag"});
    row("a tag in any context", "focus", "", "", {"eTPtag", "eNoSrc"});

    filterRow("comment", "abc", "", {}, {"eP", "eTQ"});
    // The text is searched in the source object, not in the effort: "xyz" begins "xyzzy" in the
    // explanation of TP1 and so selects eTP1.
    filterRow("text in an explanation", "", "xyz", {}, {"eTP1"});
    filterRow("text in names", "", "TP", {}, {"eTP", "eTPtag", "eGina", "eTP1", "eTP2"});
    filterRow("comment or text", "abc", "xyz", {}, {"eP", "eTQ", "eTP1"});
    filterRow("two tags", "", "", {"a", "b"}, {"eTP", "eTPtag", "eGina"});
    filterRow("one tag", "", "", {"a"}, {"eTP", "eTPtag", "eGina", "eTP2"});
    // A repeated tag counts once. If the number of names given were compared with the number of
    // tags found, "b" twice would match nothing.
    filterRow("a tag named twice", "", "", {"b", "b"}, {"eTP", "eTPtag", "eGina"});
    // An unknown tag empties the list; it is not dropped from the filter, which would leave the
    // four efforts that "a" alone selects.
    filterRow("an unknown tag", "", "", {"a", "zzz"}, {});
    // Text and tags narrow each other, while the comment adds to them. "TP" selects the efforts of
    // TP, TP1 and TP2, the tags "a" and "b" keep those of TP, and the comment "abc" then brings in
    // eP and eTQ.
    filterRow("comment or (text and tags)", "abc", "TP", {"a", "b"}, {"eTP", "eTPtag", "eGina", "eP", "eTQ"});
    // What is typed never acts as full-text syntax: a lone quote is no error, "OR" is a word.
    filterRow("a typed quote", "\"abc", "", {}, {"eP", "eTQ"});
    // Taken as an operator, OR would have found eP and eTQ through "abc". As an ordinary word it
    // has to occur in the comment itself, and no comment contains it.
    filterRow("a typed OR", "abc OR xyz", "", {}, {});
    filterRow("a typed prefix star", "", "xyz*", {}, {"eTP1"});
    // A filter without a single word matches nothing; it is not the same as an empty filter, which
    // leaves the list unrestricted.
    filterRow("no word at all", "!!", "", {}, {});

    // Running eTP2 ends now (noon); both bounds closed.
    rangeRow("range begin only", "11:00:00", "", {"eP1", "eTP2"});
    rangeRow("range end only", "", "07:30:00", {"eTQ", "ePT", "eNoSrc"});
    // With both bounds given it is enough to touch the range: eTP finishes exactly at 09:30:00 and
    // eTP1 starts exactly at 10:00:00, and both are listed.
    rangeRow("range", "09:30:00", "10:00:00", {"eTP", "eTPtag", "eTP1"});
    rangeRow("range reaching a running effort", "11:59:00", "12:30:00", {"eTP2"});
    // Around each bound by one second, and around now for the running effort's open end.
    rangeRow("range ending a second before a start", "10:50:00", "10:59:59", {"eC1"});
    rangeRow("range beginning a second after a finish", "09:50:01", "10:00:00", {"eTP1"});
    rangeRow("range beginning at now", "12:00:00", "13:00:00", {"eTP2"});
    rangeRow("range beginning a second after now", "12:00:01", "13:00:00", {});
    rangeRow("range begin only, a second after now", "12:00:01", "", {});
    rangeRow("range end only, at now", "", "12:00:00", everyOfAberg);
    // With only an end given, the finish has to lie within it. eTP2 started at 11:30:00 but ends
    // at noon, so 11:59:59 leaves it out, whereas a range with both bounds would still touch it.
    rangeRow("range end only, a second before now", "", "11:59:59",
             {"eP", "eTP", "eTPtag", "eTP1", "eC1", "eP1", "eTQ", "ePT", "eNoSrc"});
    // Without an owner: every owner's efforts, or those of one context.
    const auto anyOwnerRangeRow = [](const char* tag, const QString& context, const QString& begin,
                                     const QString& end, const QStringList& expected) {
        QTest::newRow(tag) << QString() << context << QString() << begin << end << QString() << QString()
                           << QStringList() << expected;
    };
    anyOwnerRangeRow("any owner, range", "", "09:30:00", "10:00:00", {"eTP", "eTPtag", "eGina", "eTP1"});
    // Both bounds are the same second, the start of eTP and eGina. Closed bounds make such a range
    // match; eP, finished at 08:30:00, stays out.
    anyOwnerRangeRow("any owner, range of one second", "", "09:00:00", "09:00:00", {"eTP", "eGina"});
    anyOwnerRangeRow("any owner, range begin only", "", "09:00:00", "",
                     {"eTP", "eTPtag", "eGina", "eTP1", "eC1", "eP1", "eTP2"});
    anyOwnerRangeRow("any owner, range end only", "", "", "09:30:00",
                     {"eTP", "eGina", "eP", "eTQ", "ePT", "eNoSrc"});
    anyOwnerRangeRow("any owner, running effort", "", "11:30:00", "", {"eTP2"});
    anyOwnerRangeRow("context, range", "TP", "09:45:00", "12:00:00", {"eTPtag"});
    anyOwnerRangeRow("context, range missing it", "TP", "09:51:00", "12:00:00", {});
    // The same bounds on the efforts of a tree, which are read together for all its objects.
    const auto treeRangeRow = [](const char* tag, const QString& begin, const QString& end,
                                 const QStringList& expected) {
        QTest::newRow(tag) << "P" << QString() << QString() << begin << end << QString() << QString()
                           << QStringList() << expected;
    };
    treeRangeRow("project, range begin only", "11:00:00", "", {"eP1", "eTP2"});
    // ePT, eTQ and eNoSrc also finished by 08:30:00, but they are not in the tree of P, so both
    // conditions have to hold together.
    treeRangeRow("project, range end only", "", "08:30:00", {"eP"});
    treeRangeRow("project, range", "09:30:00", "10:00:00", {"eTP", "eTPtag", "eGina", "eTP1"});
    treeRangeRow("project, range reaching a running effort", "11:59:00", "12:30:00", {"eTP2"});
}

void TestTimeEffortEnumerate::filters()
{
    QFETCH(QString, source);
    QFETCH(QString, context);
    QFETCH(QString, creator);
    QFETCH(QString, rangeBegin);
    QFETCH(QString, rangeEnd);
    QFETCH(QString, comment);
    QFETCH(QString, text);
    QFETCH(QStringList, tags);
    QFETCH(QStringList, expected);

    Shared::EnumerateEffortParameters parameters;
    // Empty cells become null values, that is, no filter. They must not go through guid(), which
    // expects a label of the account.
    parameters.srcObjectGuid = source.isEmpty() ? QString() : m_fixture.account.guid(source);
    parameters.contextGuid = context.isEmpty() ? QString() : m_fixture.account.guid(context);
    parameters.creatorGuid = creator.isEmpty() ? QString() : m_fixture.account.guid(creator);
    parameters.rangeBegin = rangeBegin.isEmpty() ? QDateTime() : Shared::fromDateText(Day + rangeBegin);
    parameters.rangeEnd = rangeEnd.isEmpty() ? QDateTime() : Shared::fromDateText(Day + rangeEnd);
    parameters.commentFilter = comment;
    parameters.fullTextFilter = text;
    parameters.tagFilter = tags;
    // The unknown property checks that a name the query does not know is left out of the objects
    // and does not make the enumeration fail.
    parameters.queryProperties = QStringList{"startDate", "finishDate", "noSuchProperty"};

    QJsonObject result;
    {
        const std::unique_ptr<Session> user = m_fixture.session("aberg");
        result = Shared(user.get()).enumerateEfforts(parameters);
    }
    QCOMPARE(result.value("success").toBool(), true);
    QStringList listed;
    for (const QJsonValue& value : result.value("effortObjects").toArray()) {
        const QJsonObject object = value.toObject();
        const QString label = m_fixture.account.labelOf(object.value("guid").toString());
        listed << label;
        // A guid that belongs to no fixture effort fails here with its label, before the
        // default-constructed Effort could be compared.
        QVERIFY2(m_efforts.contains(label), qPrintable(label));
        const Effort effort = m_efforts.value(label);

        // The creator is reported only when the query did not fix it already, so its presence
        // depends on the parameters and not on the effort.
        if (creator.isEmpty())
            QCOMPARE(object.value("creator").toObject(),
                     QJsonObject({{"guid", m_fixture.account.guid(effort.owner)}, {"entityType", "user"}}));
        else
            QVERIFY2(!object.contains("creator"), qPrintable(label));
        // "context" names the source object, never the tag.
        const QJsonObject expectedContext =
            effort.source.isEmpty()
                ? QJsonObject()
                : QJsonObject{{"guid", m_fixture.account.guid(effort.source)},
                              {"entityType", effort.source.startsWith('P') ? "project" : "task"}};
        QCOMPARE(object.value("context").toObject(), expectedContext);
        // The tag's name likewise appears only without a context filter, and then only for an
        // effort that has a tag.
        if (context.isEmpty() && !effort.tag.isEmpty())
            QCOMPARE(object.value("tag").toString(), effort.tag);
        else
            QVERIFY2(!object.contains("tag"), qPrintable(label));
        QCOMPARE(object.value("startDate").toString(), Day + effort.start);
        // A running effort has no "finishDate" at all. The clock's noon is used for matching
        // ranges but must not appear as a finish in the result.
        if (effort.finish.isEmpty())
            QVERIFY2(!object.contains("finishDate"), qPrintable(label));
        else
            QCOMPARE(object.value("finishDate").toString(), Day + effort.finish);
        QVERIFY(!object.contains("noSuchProperty"));
    }
    // Compares the content without the order, duplicates included; the order is the subject of
    // treeOrder().
    QCOMPARE(sorted(listed), sorted(expected));
}

void TestTimeEffortEnumerate::failingSteps_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("expected");

    // The link store's listing (the collection), the date range's, the details statement (source,
    // owner, tag and dates of each effort) and that of the sources' and owners' guids fail it all.
    QTest::newRow("collection") << "SELECT DISTINCT entity_data.guid" << "" << "" << false << false << QStringList();
    // The range makes the enumeration use another listing statement than the row above, so that
    // one needs a failure row of its own.
    QTest::newRow("collection in a range") << "WITH candidate" << "" << "" << true << false << QStringList();
    QTest::newRow("sources and owners") << "(SELECT guid FROM entity_data WHERE entity_id = ids.v)" << "" << ""
                                        << false << false << QStringList();
    QTest::newRow("details") << "field_context_id <> 0" << "" << "" << false << false << QStringList();
    // A failing filter only narrows the list.
    QTest::newRow("comment filter") << "field_explanation_fts ON field_value MATCH" << "abc" << "" << false << true
                                    << QStringList();
    // The fragment hits the filter on the source objects. What the comment filter found on its own
    // survives, so eP and eTQ remain, while eTP1, which "xyz" would have added, is missing.
    QTest::newRow("source filter keeps the comment's") << "AS contextGuid" << "abc" << "xyz" << false << true
                                                       << QStringList{"eP", "eTQ"};
}

void TestTimeEffortEnumerate::failingSteps()
{
    QFETCH(QString, fragment);
    QFETCH(QString, comment);
    QFETCH(QString, text);
    QFETCH(bool, inRange);
    QFETCH(bool, success);
    QFETCH(QStringList, expected);

    Shared::EnumerateEffortParameters parameters;
    parameters.commentFilter = comment;
    parameters.fullTextFilter = text;
    // The range covers the whole day, so it excludes no effort; it is there just to select the
    // range statement.
    if (inRange) {
        parameters.rangeBegin = Shared::fromDateText(Day + "00:00:00");
        parameters.rangeEnd = Shared::fromDateText(Day + "23:59:59");
    }
    QJsonObject result;
    {
        const std::unique_ptr<Session> user = m_fixture.session("aberg");
        Shared shared(user.get());
        // Armed only after the session exists, so that a matching statement of the login cannot
        // use up or trigger the failure, and disarmed before the results are checked.
        Database::failStatements(fragment);
        result = shared.enumerateEfforts(parameters);
        Database::failStatements(QString(), 0);
    }
    if (!success) {
        // The comparison is with the whole object: a failed enumeration carries no
        // "effortObjects", not even a partial list.
        QCOMPARE(result, QJsonObject({{"success", false}}));
        return;
    }
    QCOMPARE(result.value("success").toBool(), true);
    QStringList listed;
    for (const QJsonValue& value : result.value("effortObjects").toArray())
        listed << m_fixture.account.labelOf(value.toObject().value("guid").toString());
    QCOMPARE(sorted(listed), sorted(expected));
    // No temporary table outlives the enumeration.
    QCOMPARE(ownTemporaryTables(), 0);
}

int TestTimeEffortEnumerate::ownTemporaryTables()
{
    // In LIKE an underscore matches any character, hence the escapes that make it literal. The
    // text follows FROM in the fixture's count statement, which is why it starts with the table
    // and may go on with a condition.
    return m_fixture.count("sqlite_temp_master WHERE type = 'table' AND name NOT LIKE 'entity\\_batch\\_%' ESCAPE '\\'");
}

// Sets no filter but the source, so efforts of other owners are listed too, and keeps the order of
// the answer for the caller to compare.
QStringList TestTimeEffortEnumerate::listedBelow(const QString& source)
{
    Shared::EnumerateEffortParameters parameters;
    parameters.srcObjectGuid = m_fixture.account.guid(source);
    const std::unique_ptr<Session> user = m_fixture.session("aberg");
    QStringList listed;
    for (const QJsonValue& value : Shared(user.get()).enumerateEfforts(parameters).value("effortObjects").toArray())
        listed << m_fixture.account.labelOf(value.toObject().value("guid").toString());
    return listed;
}

// Computes the expected order from the guids of the current account instead of writing it down.
// Needed only where one object has several efforts, as TP has three.
QStringList TestTimeEffortEnumerate::byGuid(QStringList labels)
{
    std::sort(labels.begin(), labels.end(), [this](const QString& a, const QString& b) {
        return m_fixture.account.guid(a).compare(m_fixture.account.guid(b), Qt::CaseInsensitive) < 0;
    });
    return labels;
}

void TestTimeEffortEnumerate::treeStepFails_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::newRow("child links of a level") << "link.rowid AS stored";
    QTest::newRow("efforts of the objects") << "SELECT object, effort, guid";
}

void TestTimeEffortEnumerate::treeStepFails()
{
    QFETCH(QString, fragment);
    // The source P is what makes the enumeration walk a tree; without a source neither of the two
    // statements would be tested.
    Shared::EnumerateEffortParameters parameters;
    parameters.srcObjectGuid = m_fixture.account.guid("P");
    QJsonObject result;
    {
        const std::unique_ptr<Session> user = m_fixture.session("aberg");
        Database::failStatements(fragment);
        result = Shared(user.get()).enumerateEfforts(parameters);
        Database::failStatements(QString(), 0);
    }
    QCOMPARE(result, QJsonObject({{"success", false}}));
    // Checked after the failure as well: an enumeration that stops halfway has to clear away its
    // temporary tables too.
    QCOMPARE(ownTemporaryTables(), 0);
}

// Object by object depth first (a project's child tasks before its child projects), each
// object's efforts by guid, each object once although the trees hold cycles.
void TestTimeEffortEnumerate::treeOrder()
{
    const QStringList ofTP = byGuid({"eTP", "eTPtag", "eGina"});
    // From P: its own eP, then the task TP with its three efforts, TP1 and C1 below it, and only
    // then the child project P1 and, through P2, the task TP2. The way back from P2 to P adds
    // nothing.
    QCOMPARE(listedBelow("P"), QStringList{"eP"} + ofTP + QStringList({"eTP1", "eC1", "eP1", "eTP2"}));
    // Starting at P1 the same cycle is entered elsewhere: P1, then P2 with TP2, then P as a child
    // project of P2 with its tasks. P leads to P1 again, which is already done.
    QCOMPARE(listedBelow("P1"), QStringList({"eP1", "eTP2", "eP"}) + ofTP + QStringList({"eTP1", "eC1"}));
}

// A deleted effort is left out, and so is a deleted task with what only it leads to.
void TestTimeEffortEnumerate::deletedInTheTree()
{
    // Two efforts disappear with TP1: its own eTP1, and eC1, because C1 is reached only through
    // TP1.
    QVERIFY(Utility::SqlUtil(m_fixture.db()).markAsDeleted(m_fixture.account.guid("TP1")));
    // Here just the effort is deleted. Its project P1 is still walked, so eTP2 further down stays
    // in the list.
    QVERIFY(Utility::SqlUtil(m_fixture.db()).markAsDeleted(m_fixture.account.guid("eP1")));
    const QStringList ofTP = byGuid({"eTP", "eTPtag", "eGina"});
    QCOMPARE(listedBelow("P"), QStringList{"eP"} + ofTP + QStringList{"eTP2"});
}

void TestTimeEffortEnumerate::deletedSourceIsNoSource()
{
    // The task is marked as deleted, yet eTQ keeps its source link. determineSourceObject
    // therefore has to look at the state of the object and not just at the link.
    QVERIFY(Utility::SqlUtil(m_fixture.db()).markAsDeleted(m_fixture.account.guid("TQ")));
    const std::unique_ptr<Session> user = m_fixture.session("aberg");
    Shared shared(user.get());
    QCOMPARE(shared.determineSourceObject(m_fixture.account.guid("eTQ")), QString());
    QCOMPARE(shared.determineSourceObject(m_fixture.account.guid("eNoSrc")), QString());
    QCOMPARE(shared.determineSourceObject(m_fixture.account.guid("eTP")), m_fixture.account.guid("TP"));
    // The tag's link is never taken for the source.
    QCOMPARE(shared.determineSourceObject(m_fixture.account.guid("eTPtag")), m_fixture.account.guid("TP"));

    Shared::EnumerateEffortParameters parameters;
    parameters.creatorGuid = m_fixture.account.guid("aberg");
    parameters.rangeEnd = Shared::fromDateText(Day + "07:30:00");
    QJsonObject tq;
    for (const QJsonValue& value : shared.enumerateEfforts(parameters).value("effortObjects").toArray()) {
        if (value.toObject().value("guid").toString() == m_fixture.account.guid("eTQ"))
            tq = value.toObject();
    }
    QCOMPARE(tq.value("context").toObject(), QJsonObject());
}

void TestTimeEffortEnumerate::blockingOwnGuidRemovedOnce()
{
    // eTP1 is given twice on purpose, and eTP stands before eTPtag, which the expected order below
    // depends on.
    const QStringList given = m_fixture.account.guids({"eTP1", "eNoSrc", "eTP", "eTP1", "eP", "eTPtag"});
    const std::unique_ptr<Session> user = m_fixture.session("aberg");
    Shared shared(user.get());
    // The effort's own guid is taken out of the list once. The second eTP1 stays and is reported
    // as blocking.
    const QJsonArray blocking = shared.resolveBlockingEfforts(m_fixture.account.guid("eTP1"), given);

    const auto entry = [this](const QString& effort, const QString& source, const QString& type) {
        return QJsonObject{{"guid", m_fixture.account.guid(effort)},
                           {"srcObj", QJsonObject{{"guid", m_fixture.account.guid(source)}, {"type", type}}}};
    };
    // Sources in ascending guid order; of one source the effort listed last comes first.
    QMap<QString, QJsonArray> bySource;
    // QMap iterates in ascending key order, which yields the sources by guid without a separate
    // sort.
    bySource[m_fixture.account.guid("TP")] = QJsonArray{entry("eTPtag", "TP", "task"), entry("eTP", "TP", "task")};
    bySource[m_fixture.account.guid("TP1")] = QJsonArray{entry("eTP1", "TP1", "task")};
    bySource[m_fixture.account.guid("P")] = QJsonArray{entry("eP", "P", "project")};
    // An effort without a source comes before the others and has no "srcObj" at all.
    QJsonArray expected{QJsonObject{{"guid", m_fixture.account.guid("eNoSrc")}}};
    for (const QJsonArray& entries : bySource) {
        for (const QJsonValue& value : entries)
            expected.append(value);
    }
    QCOMPARE(blocking, expected);
    QCOMPARE(shared.resolveBlockingEfforts(QString(), {}), QJsonArray());
}

void TestTimeEffortEnumerate::blockingCappedAtLowestSources()
{
    QStringList tasks;
    QStringList efforts;
    QHash<QString, QString> taskOfEffort;
    // One task per effort, so the number of entries equals the number of sources, and there are
    // enough of them to exceed the cap being tested.
    for (int i = 0; i < 120; ++i) {
        const QString task = QStringLiteral("T%1").arg(i);
        const QString effort = QStringLiteral("e%1").arg(i);
        QVERIFY(addTask(task, TaskAccount::TaskType, QString()));
        QVERIFY(addEffort(effort, {"aberg", task, "04:00:00", "04:01:00", ""}));
        tasks << m_fixture.account.guid(task);
        efforts << m_fixture.account.guid(effort);
        taskOfEffort.insert(m_fixture.account.guid(effort), m_fixture.account.guid(task));
    }
    const std::unique_ptr<Session> user = m_fixture.session("aberg");
    Shared shared(user.get());
    const QJsonArray blocking = shared.resolveBlockingEfforts(QString(), efforts);
    QCOMPARE(blocking.size(), Shared::MaxBlockingSources);
    QStringList sources;
    for (const QJsonValue& value : blocking) {
        const QJsonObject srcObj = value.toObject().value("srcObj").toObject();
        QCOMPARE(srcObj.value("type").toString(), QStringLiteral("task"));
        // Checks that each effort is still paired with its own task after sorting and cutting.
        QCOMPARE(srcObj.value("guid").toString(), taskOfEffort.value(value.toObject().value("guid").toString()));
        sources << srcObj.value("guid").toString();
    }
    // The cap keeps the lowest guids, not the tasks that happened to be given first, so the
    // expected part is cut from the sorted list.
    QCOMPARE(sources, sorted(tasks).mid(0, Shared::MaxBlockingSources));

    // The result's data item carries the same entries as a list of maps.
    DispatchResult result;
    shared.setBlockingEffortsResult(QString(), efforts, &result);
    // The item has to hold plain variant lists and maps, not JSON types; converting it back must
    // give the same entries as the direct call.
    const QVariant item = result.data("blockingEfforts").value;
    QCOMPARE(item.userType(), int(QMetaType::QVariantList));
    QCOMPARE(item.toList().size(), Shared::MaxBlockingSources);
    QCOMPARE(item.toList().first().userType(), int(QMetaType::QVariantMap));
    QCOMPARE(QJsonArray::fromVariantList(item.toList()), blocking);
}

void TestTimeEffortEnumerate::deleteEffortRemovesEverything()
{
    // The ids are taken while the rows exist, since rowsOf() has to count leftovers after the guid
    // can no longer be found.
    const qint32 tagged = entityId("eTPtag");
    const qint32 commented = entityId("eP");
    QCOMPARE(rowsOf(tagged), QStringLiteral("1 2 1 1 0 0"));
    QCOMPARE(rowsOf(commented), QStringLiteral("1 1 1 1 1 1"));
    const std::unique_ptr<Session> user = m_fixture.session("aberg");
    {
        Shared shared(user.get());
        // First without a transaction of the caller, then below within one, so that both ways of
        // running the deletion are covered.
        QVERIFY(shared.deleteEffort(m_fixture.account.guid("eTPtag")));
        // Inside the caller's transaction as well, as merge runs it.
        SqlTransaction transaction(m_fixture.db());
        QVERIFY(transaction.isActive());
        QVERIFY(shared.deleteEffort(m_fixture.account.guid("eP")));
        QVERIFY(transaction.commit());
        // The effort is gone by now, and deleting it again reports failure instead of silently
        // succeeding.
        QVERIFY(!shared.deleteEffort(m_fixture.account.guid("eP")));
    }
    QCOMPARE(rowsOf(tagged), QStringLiteral("0 0 0 0 0 0"));
    QCOMPARE(rowsOf(commented), QStringLiteral("0 0 0 0 0 0"));
    // eTP shares the source TP with the deleted eTPtag. Its entity, link and dates have to be
    // untouched.
    QCOMPARE(rowsOf(entityId("eTP")), QStringLiteral("1 1 1 1 0 0"));
}

void TestTimeEffortEnumerate::deleteEffortOnATaskDeletesNothing()
{
    // Counting whole tables also catches rows lost from other entities, which counts for a single
    // id would miss.
    const QStringList tables{"entity_data", "field_relative_data", "field_startdate_data", "field_finishdate_data",
                             "field_explanation_data", "field_name_data"};
    QStringList before;
    for (const QString& table : tables)
        before << QString::number(m_fixture.count(table));
    {
        const std::unique_ptr<Session> user = m_fixture.session("aberg");
        Shared shared(user.get());
        // TP has child tasks, tags and efforts, and TP1 also an explanation, so a deletion that
        // skipped the type check would show in several of the tables.
        QVERIFY(!shared.deleteEffort(m_fixture.account.guid("TP")));
        QVERIFY(!shared.deleteEffort(m_fixture.account.guid("TP1")));
        QVERIFY(!shared.deleteEffort(QStringLiteral("{00000000-0000-0000-0000-000000000000}")));
        QVERIFY(!shared.deleteEffort(QString()));
    }
    QStringList after;
    for (const QString& table : tables)
        after << QString::number(m_fixture.count(table));
    QCOMPARE(after, before);
    // Equal counts would not reveal a task that was merely marked as deleted, so its live state is
    // checked separately.
    QVERIFY(Utility::SqlUtil(m_fixture.db()).isLiveEntity(m_fixture.account.guid("TP"), EntityTypeIds::Task));
}

void TestTimeEffortEnumerate::deleteEffortFailureChangesNothing_data()
{
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<bool>("trigger");

    // Each fragment stops the deletion at a different statement. The later it fails, the more has
    // already been removed and has to come back.
    QTest::newRow("links") << "DELETE FROM field_relative_data" << false;
    QTest::newRow("start") << "DELETE FROM field_startdate_data" << false;
    QTest::newRow("finish") << "DELETE FROM field_finishdate_data" << false;
    QTest::newRow("annotation") << "DELETE FROM field_explanation_data" << false;
    // The fourth statement refused by SQLite itself.
    QTest::newRow("annotation refused by a trigger") << "" << true;
    QTest::newRow("entity") << "DELETE FROM entity_data" << false;
}

void TestTimeEffortEnumerate::deleteEffortFailureChangesNothing()
{
    QFETCH(QString, fragment);
    QFETCH(bool, trigger);

    // eP has a row in each of the six places that rowsOf() counts, so a partial deletion at any
    // step changes the string.
    const qint32 id = entityId("eP");
    const QString before = rowsOf(id);
    QCOMPARE(before, QStringLiteral("1 1 1 1 1 1"));
    // The trigger aborts the deletion of the annotation inside SQLite, so the error comes from the
    // engine and not from the injected failure. Being temporary, it belongs to this connection.
    if (trigger)
        QVERIFY(SqlRows::run(m_fixture.db(),
                             "CREATE TEMP TRIGGER effort_annotation_kept BEFORE DELETE ON "
                             "field_explanation_data BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    const std::unique_ptr<Session> user = m_fixture.session("aberg");
    {
        Shared shared(user.get());
        // An empty fragment belongs to the trigger row, where nothing is to be injected.
        if (!fragment.isEmpty())
            Database::failStatements(fragment);
        QVERIFY(!shared.deleteEffort(m_fixture.account.guid("eP")));
        Database::failStatements(QString(), 0);
    }
    QCOMPARE(rowsOf(id), before);
    // The trigger has to go before the second attempt, which it would otherwise refuse as well.
    if (trigger)
        QVERIFY(SqlRows::run(m_fixture.db(), "DROP TRIGGER temp.effort_annotation_kept"));
    // The next run recovers.
    QVERIFY(Shared(user.get()).deleteEffort(m_fixture.account.guid("eP")));
    // The same session and connection complete the deletion, which shows that the failed attempt
    // left nothing open that would stand in its way.
    QCOMPARE(rowsOf(id), QStringLiteral("0 0 0 0 0 0"));
}

// Supplies main() with a core application and no GUI. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTimeEffortEnumerate)
#include "tst_timeeffortenumerate.moc"
