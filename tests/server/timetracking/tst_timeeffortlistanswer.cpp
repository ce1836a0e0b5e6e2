// A "TimeEffortList" answer on its way to the array the client module's signal carries: as
// objects (TimeEffortAnswerArray) and by column (TimeEffortListColumns, through the wire's
// stream), for every shape a list may hold the same array as the generic conversion of the
// objects; the answer's own shape as a known JSON text; and columns that do not hold together
// refused.

#include "protocol/eventdata.h"
#include "protocol/payloadcodec.h"
#include "timetracking/timeeffortanswerarray.h"
#include "timetracking/timeeffortlistcolumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVariantMap>

#include <algorithm>

using namespace AppServer;

namespace {

// Takes variants rather than texts so that rows can pass a number, a boolean or an invalid value.
// The result has exactly the keys "guid" and "entityType"; the rows that test near misses depart
// from that by a third key, another key name or another value type.
QVariantMap reference(const QVariant& guid, const QVariant& type)
{
    return QVariantMap{{QStringLiteral("guid"), guid}, {QStringLiteral("entityType"), type}};
}

// An effort as the list answers it; a null tag or date is left out, as the server does.
QVariantMap effort(const QString& guid, const QVariant& creator, const QVariant& context, const QString& start,
                   const QString& finish, const QString& tag = QString())
{
    // These two keys are written for every effort. An effort without a source passes an empty map
    // as context, which stays in the answer as {} instead of being left out.
    QVariantMap map{{QStringLiteral("guid"), guid}, {QStringLiteral("context"), context}};
    if (creator.isValid())
        map.insert(QStringLiteral("creator"), creator);
    // Tests for null, not for empty: QString() leaves the key out, whereas an empty but non-null
    // text would be stored. The finish date and the tag below follow the same rule.
    if (!start.isNull())
        map.insert(QStringLiteral("startDate"), start);
    if (!finish.isNull())
        map.insert(QStringLiteral("finishDate"), finish);
    if (!tag.isNull())
        map.insert(QStringLiteral("tag"), tag);
    return map;
}

// columns as a peer reads them from the stream.
QVariantMap overTheWire(const QVariantMap& columns)
{
    QByteArray bytes;
    {
        // The inner scope ends the writing stream before the bytes are read back.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Writer and reader both go through prepare, so they agree on the stream settings;
        // preparing only one side could make the bytes read differently.
        PayloadCodec::prepare(out);
        PayloadCodec::writeEntries(out, {EventData(QStringLiteral("effortColumns"), columns)});
    }
    QDataStream in(bytes);
    PayloadCodec::prepare(in);
    const QList<EventData> entries = PayloadCodec::readEntries(in);
    // Anything but exactly one entry gives an empty map, so first() is never called on an empty
    // list.
    return entries.size() == 1 ? entries.first().value.toMap() : QVariantMap();
}

// Packs an index column by hand, four bytes for each value: {0, 1} becomes 00 00 00 00 00 00 00
// 01. The tests compare these bytes with the product's own column, so width and byte order are
// part of what they check.
QByteArray indexes(const QList<qint32>& values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    for (qint32 value : values)
        out << value;
    return bytes;
}

// Both are shared by many rows. Copies of a QVariantMap share their data until one is changed, so
// efforts given Owner or Task hold the same underlying map, while a fresh reference() call makes a
// separate one.
const QVariant Owner = reference(QStringLiteral("{owner}"), QStringLiteral("user"));
const QVariant Task = reference(QStringLiteral("{task}"), QStringLiteral("task"));

} // namespace

// QtTest runs a slot that has a _data partner once for each row. The slots share no members and
// each builds its own input, so any of them can be run alone.
class TstTimeEffortListAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameAsGenericConversion_data();
    void sameAsGenericConversion();
    void answerShapeAsJson();
    void columnsRefusedWhenInconsistent_data();
    void columnsRefusedWhenInconsistent();
    void columnsOnlyOfMaps();
};

void TstTimeEffortListAnswer::sameAsGenericConversion_data()
{
    QTest::addColumn<QVariantList>("efforts");
    const QString start = QStringLiteral("2026-03-02 08:00:00");
    const QString finish = QStringLiteral("2026-03-02 09:00:00");

    // std::all_of is true for an empty list, so this row also requires the column form to accept
    // it and give back an empty array.
    QTest::newRow("empty") << QVariantList();
    QTest::newRow("one finished effort")
        << QVariantList{effort(QStringLiteral("{e1}"), Owner, Task, start, finish, QStringLiteral("Besprechung"))};
    QTest::newRow("running, without source, for one owner")
        << QVariantList{effort(QStringLiteral("{e1}"), QVariant(), QVariantMap(), start, QString())};
    // Shared references must not leak one effort's object into another's.
    QTest::newRow("efforts sharing and not sharing references")
        << QVariantList{effort(QStringLiteral("{e1}"), Owner, Task, start, finish),
                        effort(QStringLiteral("{e2}"), Owner, reference(QStringLiteral("{task}"), QStringLiteral("project")),
                               start, finish),
                        effort(QStringLiteral("{e3}"), reference(QStringLiteral("{other}"), QStringLiteral("user")), Task,
                               start, finish),
                        effort(QStringLiteral("{e4}"), Owner, Task, start, finish)};
    // Maps that only look like references go the generic way.
    QTest::newRow("reference with a third key")
        << QVariantList{effort(QStringLiteral("{e1}"), Owner,
                               QVariantMap{{QStringLiteral("guid"), QStringLiteral("{task}")},
                                           {QStringLiteral("entityType"), QStringLiteral("task")},
                                           {QStringLiteral("name"), QStringLiteral("Planung")}},
                               start, finish)};
    // The guid 7 has to stay a number and true a boolean, and the invalid guid has to become a
    // JSON null; reading them as texts would change the answer.
    QTest::newRow("reference of other value types")
        << QVariantList{effort(QStringLiteral("{e1}"), reference(7, true), reference(QVariant(), QStringLiteral("task")),
                               start, finish)};
    // Has as many keys as a real reference, so counting the keys is not enough to tell them apart.
    QTest::newRow("reference of two other keys")
        << QVariantList{effort(QStringLiteral("{e1}"),
                               QVariantMap{{QStringLiteral("guid"), QStringLiteral("{owner}")},
                                           {QStringLiteral("type"), QStringLiteral("user")}},
                               Task, start, finish)};
    // Other properties asked for keep the types that JSON gives them.
    QVariantMap withOthers = effort(QStringLiteral("{e1}"), Owner, Task, start, finish);
    withOthers.insert(QStringLiteral("explanation"), QString());
    withOthers.insert(QStringLiteral("billable"), true);
    withOthers.insert(QStringLiteral("rate"), 12.5);
    withOthers.insert(QStringLiteral("count"), qint64(3));
    // An invalid variant becomes a JSON null, while the next entry, a null of type string, becomes
    // an empty text.
    withOthers.insert(QStringLiteral("nothing"), QVariant());
    withOthers.insert(QStringLiteral("nullText"), QVariant(QVariant::String));
    withOthers.insert(QStringLiteral("list"), QVariantList{1, QStringLiteral("a"), QVariantMap()});
    // A QStringList is a type of its own, not a QVariantList, but has to end up as a JSON array as
    // well.
    withOthers.insert(QStringLiteral("words"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    QTest::newRow("other properties of every type") << QVariantList{withOthers};
    QTest::newRow("entries that are no objects")
        << QVariantList{QStringLiteral("{e1}"), 3, QVariant(), QVariantList{Owner},
                        effort(QStringLiteral("{e2}"), Owner, Task, start, finish)};
}

void TstTimeEffortListAnswer::sameAsGenericConversion()
{
    QFETCH(QVariantList, efforts);
    // Qt's own conversion sets the expected result, so a new row needs only its input.
    const QJsonArray expected = QJsonArray::fromVariantList(efforts);
    QCOMPARE(TimeEffortAnswerArray::fromList(efforts), expected);
    // Equal arrays could still differ in their text (a number kept as text, say).
    QCOMPARE(QJsonDocument(TimeEffortAnswerArray::fromList(efforts)).toJson(QJsonDocument::Compact),
             QJsonDocument(expected).toJson(QJsonDocument::Compact));

    // By column, where every entry is an object.
    QVariantMap columns;
    // Compares the exact type, since the column form is expected to accept a list only if each
    // entry is a map.
    const bool allMaps = std::all_of(efforts.cbegin(), efforts.cend(), [](const QVariant& effort) {
        return effort.userType() == QMetaType::QVariantMap;
    });
    // Checks the verdict and fills columns for the steps below. For a list with other entries the
    // refusal is all there is to check.
    QCOMPARE(TimeEffortListColumns::fromObjects(efforts, columns), allMaps);
    if (!allMaps)
        return;
    QJsonArray byColumn;
    // The columns pass through the stream first, so a value whose type did not survive it would
    // show up here.
    QVERIFY(TimeEffortListColumns::toArray(overTheWire(columns), byColumn));
    QCOMPARE(byColumn, expected);
    QCOMPARE(QJsonDocument(byColumn).toJson(QJsonDocument::Compact),
             QJsonDocument(expected).toJson(QJsonDocument::Compact));
}

// The text is written out because the comparison with the generic conversion says nothing about
// which keys an answer has. QJsonObject keeps its keys sorted, hence "context" first and "tag"
// last, whatever the order of insertion.
void TstTimeEffortListAnswer::answerShapeAsJson()
{
    const QVariantList efforts{
        effort(QStringLiteral("{e1}"), Owner, Task, QStringLiteral("2026-03-02 08:00:00"),
               QStringLiteral("2026-03-02 09:00:00"), QStringLiteral("Besprechung")),
        effort(QStringLiteral("{e2}"), Owner, QVariantMap(), QStringLiteral("2026-03-02 10:00:00"), QString()),
    };
    QCOMPARE(QJsonDocument(TimeEffortAnswerArray::fromList(efforts)).toJson(QJsonDocument::Compact),
             QByteArray("[{\"context\":{\"entityType\":\"task\",\"guid\":\"{task}\"},"
                        "\"creator\":{\"entityType\":\"user\",\"guid\":\"{owner}\"},"
                        "\"finishDate\":\"2026-03-02 09:00:00\",\"guid\":\"{e1}\","
                        "\"startDate\":\"2026-03-02 08:00:00\",\"tag\":\"Besprechung\"},"
                        "{\"context\":{},\"creator\":{\"entityType\":\"user\",\"guid\":\"{owner}\"},"
                        "\"guid\":\"{e2}\",\"startDate\":\"2026-03-02 10:00:00\"}]"));
}

void TstTimeEffortListAnswer::columnsRefusedWhenInconsistent_data()
{
    QTest::addColumn<QVariantMap>("columns");
    // The consistent base that each row breaks in one place; keep it valid, or rows are refused
    // for another reason than their name says. References go in pairs of guid and type, so the two
    // texts here are the single reference 0. The first effort's context names it, the second's is
    // the empty object.
    const QVariantMap good{{"count", 2},
                           {"references", QStringList{"{task}", "task"}},
                           {"guid", QStringList{"{e1}", "{e2}"}},
                           {"context", indexes({0, TimeEffortListColumns::EmptyObject})}};
    // Works on a copy, so no row changes the base of the next. The key is replaced if the base has
    // it and added if not, as with "tag", "creator" and "rest".
    const auto with = [&good](const QString& key, const QVariant& value) {
        QVariantMap columns = good;
        columns.insert(key, value);
        return columns;
    };
    QTest::newRow("a text column too short") << with("guid", QStringList{"{e1}"});
    QTest::newRow("a text column too long") << with("tag", QStringList{"a", "b", "c"});
    QTest::newRow("an index column too short") << with("creator", indexes({0}));
    // Two indexes take eight bytes; seven leave the second one incomplete.
    QTest::newRow("an index column of a partial index") << with("context", indexes({0, 0}).left(7));
    // With one pair of references only index 0 exists, so 1 is the first value past the end.
    QTest::newRow("an index past the references") << with("context", indexes({0, 1}));
    QTest::newRow("an index below the markers") << with("context", indexes({0, -3}));
    // A guid without its type.
    QTest::newRow("references of an odd count") << with("references", QStringList{"{task}"});
    QTest::newRow("a rest of another length") << with("rest", QVariantList{QVariantMap()});
    QTest::newRow("a negative count") << with("count", -1);
}

void TstTimeEffortListAnswer::columnsRefusedWhenInconsistent()
{
    QFETCH(QVariantMap, columns);
    // Filled beforehand to show that a refusal leaves the caller's array as it was, with no
    // efforts converted halfway.
    QJsonArray efforts{QStringLiteral("untouched")};
    QVERIFY(!TimeEffortListColumns::toArray(columns, efforts));
    QCOMPARE(efforts, QJsonArray{QStringLiteral("untouched")});
}

void TstTimeEffortListAnswer::columnsOnlyOfMaps()
{
    // The form carries objects only: a list holding anything else stays a list of objects.
    QVariantMap columns{{"untouched", true}};
    // The map comes first on purpose: a conversion that wrote columns before meeting the text
    // would be noticed in the next check.
    QVERIFY(!TimeEffortListColumns::fromObjects(QVariantList{QVariantMap(), QStringLiteral("{e1}")}, columns));
    QCOMPARE(columns, (QVariantMap{{"untouched", true}}));
    // References are sent once, whatever number of efforts names them.
    const QVariantList efforts{effort(QStringLiteral("{e1}"), Owner, Task, QString(), QString()),
                               effort(QStringLiteral("{e2}"), Owner, Task, QString(), QString())};
    QVERIFY(TimeEffortListColumns::fromObjects(efforts, columns));
    // Fixes the numbering too: the context's reference comes before the creator's, and the second
    // effort adds none.
    QCOMPARE(columns.value("references").toStringList(), (QStringList{"{task}", "task", "{owner}", "user"}));
    // An index counts pairs, not texts: {owner} is the third text but reference 1, so both
    // creators are 1 and both contexts 0.
    QCOMPARE(columns.value("context").toByteArray(), indexes({0, 0}));
    QCOMPARE(columns.value("creator").toByteArray(), indexes({1, 1}));
    // A property that no effort has gets no column at all, rather than one of empty values.
    QCOMPARE(columns.contains("startDate"), false);
    QCOMPARE(columns.contains("rest"), false);
}

// Runs on a QCoreApplication, as nothing here needs a display.
QTEST_GUILESS_MAIN(TstTimeEffortListAnswer)

#include "tst_timeeffortlistanswer.moc"
