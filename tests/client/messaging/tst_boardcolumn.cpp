// A board column on its own: its task status texts, the merge of its items from the server's
// column object (rows that stay keep their objects) and the filter bar's rules.

#include "messaging/boardcolumn.h"
#include "messaging/boardcolumnfilter.h"
#include "messaging/boarditem.h"
#include "support/orvoaccount.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// Without properties the item still carries an empty "properties" object, so it has a guid and a
// type but no name, tags, user or project.
QJsonObject itemObject(const QString& guid, const QJsonObject& properties = {})
{
    return {{"guid", guid}, {"entityType", "task"}, {"properties", properties}};
}

// The status differs from a new column's InProgress, so a test can tell that it was read from the
// object. The guids' order becomes the order of the items.
QJsonObject columnObject(const QStringList& guids)
{
    QJsonArray items;
    for (const QString& guid : guids)
        items.append(itemObject(guid));
    return {{"name", "Offen"}, {"status", "paused"}, {"color", "ff0000"}, {"boardColumnItems", items}};
}

// Reads the unfiltered model, so a filter set on the column does not change the result.
QStringList guidsOf(const BoardColumn& column)
{
    QStringList guids;
    for (const BoardItem* item : column.itemModel()->items())
        guids.append(item->guid());
    return guids;
}

} // namespace

// Each test builds its own BoardColumn. What the tests share is only the application setup from
// initTestCase().
class tst_BoardColumn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void taskStatusTexts();
    void mergeKeepsRowsThatStay();
    void sameObjectTwiceChangesNothing();
    void filterRules_data();
    void filterRules();
    void saveMapCarriesTheUnfilteredItems();
};

void tst_BoardColumn::initTestCase()
{
    // Status and entity type names come from the application's registries.
    OrvoAccount::installApplication();
}

void tst_BoardColumn::taskStatusTexts()
{
    BoardColumn column;
    // A new column starts as InProgress, whose text is "pending", not a spelling of the
    // enumerator.
    QCOMPARE(column.taskStatus(), TaskSemantics::InProgress);
    QCOMPARE(column.taskStatusString(), QStringLiteral("pending"));
    QSignalSpy changed(&column, &BoardColumn::taskStatusChanged);
    column.setTaskStatusString("closed");
    QCOMPARE(column.taskStatus(), TaskSemantics::Closed);
    // Status texts are matched with their case. An unknown text sets None instead of keeping the
    // old status, so this is a second change: InProgress to Closed, then Closed to None.
    column.setTaskStatusString("Closed");
    QCOMPARE(column.taskStatus(), TaskSemantics::None);
    QCOMPARE(changed.count(), 2);
}

void tst_BoardColumn::mergeKeepsRowsThatStay()
{
    BoardColumn column;
    column.fromJson(columnObject({"C", "X", "A"}));
    BoardItem* c = column.itemModel()->item(0);
    BoardItem* a = column.itemModel()->item(2);
    // A QPointer becomes null when its object is deleted, which lets the test see the removed item
    // go. The plain pointers to "C" and "A" are valid because those items must survive the merge.
    QPointer<BoardItem> x = column.itemModel()->item(1);

    // One merge with every kind of change: "X" goes, "B" is new, and "C" and "A" swap places, from
    // rows 0 and 2 to rows 2 and 0. The pointers compared below prove that the kept items were
    // moved, not created again.
    column.fromJson(columnObject({"A", "B", "C"}));
    QCOMPARE(guidsOf(column), QStringList({"A", "B", "C"}));
    QCOMPARE(column.itemModel()->item(0), a);
    QCOMPARE(column.itemModel()->item(2), c);
    // Waits with the event loop running, since the removed item need not be deleted by the time
    // fromJson() returns.
    QTRY_VERIFY(!x);
    QCOMPARE(column.taskStatus(), TaskSemantics::Paused);
    // The colour text is red, green and blue in hex without a leading "#".
    QCOMPARE(column.color(), QColor(255, 0, 0));
    QCOMPARE(column.itemModel()->item(1)->entityType(), EntitySemantics::entityTypeFromString("task"));

    // A column object without items empties the column.
    column.fromJson(QJsonObject{{"name", "Offen"}});
    QCOMPARE(column.itemModel()->rowCount(), 0);
}

void tst_BoardColumn::sameObjectTwiceChangesNothing()
{
    BoardColumn column;
    column.fromJson(columnObject({"A", "B"}));
    BoardItem* first = column.itemModel()->item(0);
    // The spies are set up after the first fromJson(), so they count only what the second, equal
    // object causes.
    QSignalSpy name(&column, &BoardColumn::nameChanged);
    QSignalSpy status(&column, &BoardColumn::taskStatusChanged);
    QSignalSpy color(&column, &BoardColumn::colorChanged);
    QSignalSpy refProps(first, &BoardItem::refPropsChanged);
    QSignalSpy inserted(column.itemModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy dataChanged(column.itemModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy afterSync(column.itemModel(), &GenericModelBase::afterSync);

    column.fromJson(columnObject({"A", "B"}));
    QCOMPARE(column.itemModel()->item(0), first);
    // Counts cannot be negative, so a sum of 0 means that none of these signals was sent.
    QCOMPARE(name.count() + status.count() + color.count() + refProps.count() + inserted.count(), 0);
    // The merge still reports dataChanged twice for its two kept rows although their content is
    // equal, and it ends with a single afterSync.
    QCOMPARE(dataChanged.count(), 2);
    QCOMPARE(afterSync.count(), 1);
}

void tst_BoardColumn::filterRules_data()
{
    QTest::addColumn<QJsonObject>("filter");
    QTest::addColumn<QStringList>("shown");

    // Items: "a" Release planen (anna, P, tags x y z), "b" release prüfen (bert, Q, tag x),
    // "c" without name or tags.
    QTest::newRow("empty filter") << QJsonObject() << QStringList({"a", "b", "c"});
    // "lease" is inside both "Release" and "release". Item "c" has no name to match and drops out.
    QTest::newRow("text in the middle, any case") << QJsonObject{{"text", "LEASE"}} << QStringList({"a", "b"});
    QTest::newRow("text nobody has") << QJsonObject{{"text", "zzz"}} << QStringList();
    // Several tags narrow the result, as an item needs all of them: "b" has "x" but not "y".
    // Several users widen it, as one match is enough.
    QTest::newRow("two tags: only the item with both")
        << QJsonObject{{"tags", QJsonArray{"x", "y"}}} << QStringList({"a"});
    QTest::newRow("one tag") << QJsonObject{{"tags", QJsonArray{"x"}}} << QStringList({"a", "b"});
    QTest::newRow("either of two users") << QJsonObject{{"users", QJsonArray{"anna", "bert"}}}
                                         << QStringList({"a", "b"});
    QTest::newRow("one project") << QJsonObject{{"projects", QJsonArray{"Q"}}} << QStringList({"b"});
    // The text leaves "a" and "b", the user leaves only "a", and "a" belongs to project "P", not
    // "Q", so nothing remains.
    QTest::newRow("every criterion must hold")
        << QJsonObject{{"text", "release"}, {"users", QJsonArray{"anna"}}, {"projects", QJsonArray{"Q"}}}
        << QStringList();
}

void tst_BoardColumn::filterRules()
{
    QFETCH(QJsonObject, filter);
    QFETCH(QStringList, shown);
    // An item's tags are objects with a "name", while the filter lists plain tag names, so the
    // rule has to compare across the two forms.
    const QJsonArray tagsA{QJsonObject{{"name", "x"}}, QJsonObject{{"name", "y"}}, QJsonObject{{"name", "z"}}};
    BoardColumn column;
    column.fromJson(QJsonObject{
        {"boardColumnItems",
         QJsonArray{itemObject("a", {{"name", "Release planen"}, {"responsibleUser", "anna"}, {"rootProject", "P"},
                                     {"tags", tagsA}}),
                    itemObject("b", {{"name", "release prüfen"}, {"responsibleUser", "bert"}, {"rootProject", "Q"},
                                     {"tags", QJsonArray{QJsonObject{{"name", "x"}}}}}),
                    itemObject("c")}}});
    column.setFilter(filter);
    BoardColumnFilter* view = column.filteredItemModel();
    QStringList guids;
    // Rows are counted in the filtered view, so this checks the order of the shown items as well
    // as which ones are shown.
    for (int row = 0; row < view->rowCount(); ++row)
        guids.append(qobject_cast<BoardItem*>(view->get(row))->guid());
    QCOMPARE(guids, shown);
    // The row after the last gives null. Where the filter shows nothing, this asks for row 0 of an
    // empty view.
    QVERIFY(!view->get(view->rowCount()));
}

void tst_BoardColumn::saveMapCarriesTheUnfilteredItems()
{
    BoardColumn column;
    column.fromJson(columnObject({"A", "B"}));
    // The filter hides both items. The map must still hold them, or saving a column while it is
    // filtered would lose the hidden items.
    column.setFilter(QJsonObject{{"text", "nothing matches"}});
    const QVariantMap map = column.toSaveMap();
    QCOMPARE(map.value("status").toString(), QStringLiteral("paused"));
    // Written in the form in which fromJson() read it, without a "#", so a saved column can be
    // read again.
    QCOMPARE(map.value("color").toString(), QStringLiteral("ff0000"));
    const QVariantList items = map.value("boardColumnItems").toList();
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(1).toMap().value("guid").toString(), QStringLiteral("B"));
    QCOMPARE(items.at(1).toMap().value("entityType").toString(), QStringLiteral("task"));
}

QTEST_MAIN(tst_BoardColumn)
#include "tst_boardcolumn.moc"
