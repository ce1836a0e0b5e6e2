// The list-model template and its small models, each watched by QAbstractItemModelTester (a
// fault ends the test): roles from meta-properties, the size and move operations with the exact
// signals they announce, the keyed reload that keeps row objects, and the release of every item
// that leaves a list through deferred deletion.

#include "framework/countmodel.h"
#include "framework/genericmodel.h"
#include "framework/labeledvalue.h"
#include "framework/objectset.h"
#include "framework/stringlistmodel.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QJsonObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

// A row with three properties of its own, keyed by guid.
class Row : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid WRITE setGuid)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    // Parentless unless the caller names one; the tests use both kinds to show that the model
    // releases a row either way.
    explicit Row(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    int value() const { return m_value; }
    // The setters emit nothing and the properties name no notify signal, so a view learns of a new
    // value only through the model's dataChanged.
    void setGuid(const QString& guid) { m_guid = guid; }
    void setName(const QString& name) { m_name = name; }
    void setValue(int value) { m_value = value; }

private:
    QString m_guid;
    QString m_name;
    int m_value = 0;
};

namespace {

using RowModel = GenericModel<Row>;

// Hands out indices of any row, as a stale index of a view would be.
class OpenRowModel : public RowModel
{
public:
    using RowModel::createIndex;
};

// Every signal a view reacts to, in order, as one text each ("inserted 0 2", "count", ...).
class ModelLog
{
public:
    // The log records from its construction on, so tests that fill the model first do not see
    // those insertions. The slots capture this, so the log has to stay where it was built.
    explicit ModelLog(GenericModelBase& model)
    {
        // Builds the slot for a signal that reports a first and a last row. It keeps only the
        // pointer to the word, which is enough because the callers pass string literals.
        const auto range = [this](const char* what) {
            return [this, what](const QModelIndex&, int first, int last) {
                m_entries << QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(first).arg(last);
            };
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, range("inserted"));
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context, range("removed"));
        // Qt gives the destination as the row before which the block lands, counted before the
        // move: row 0 moved to row 2 of three is logged as "moved 0 0 to 3".
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                             m_entries << QStringLiteral("moved %1 %2 to %3").arg(first).arg(last).arg(destination);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& from, const QModelIndex& to, const QVector<int>& roles) {
                             // An empty role list means that all roles may have changed and adds
                             // nothing to the text; a named list adds " some roles", so a narrower
                             // announcement fails the comparisons.
                             m_entries << QStringLiteral("changed %1 %2%3")
                                              .arg(from.row())
                                              .arg(to.row())
                                              .arg(roles.isEmpty() ? QString() : QStringLiteral(" some roles"));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { m_entries << "reset"; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, [this] { m_entries << "layout"; });
        QObject::connect(&model, &GenericModelBase::countChanged, &m_context, [this] { m_entries << "count"; });
        QObject::connect(&model, &GenericModelBase::beforeSync, &m_context, [this] { m_entries << "beforeSync"; });
        QObject::connect(&model, &GenericModelBase::afterSync, &m_context, [this] { m_entries << "afterSync"; });
    }

    // Hands out the entries and empties the log, so each check covers only the signals since the
    // previous take().
    QStringList take() { return std::exchange(m_entries, {}); }

private:
    // Receiver of all the connections: when the log goes, they go with it, and no slot can reach a
    // destroyed log.
    QObject m_context;
    QStringList m_entries;
};

// The name starts out equal to the guid, so the tests can tell which row a name came from.
Row* makeRow(const QString& guid, QObject* parent = nullptr)
{
    auto* row = new Row(parent);
    row->setGuid(guid);
    row->setName(guid);
    return row;
}

// Reads the row objects in list order and not through data(), so the order is checked apart from
// the role lookup.
QStringList guidsOf(const RowModel& model)
{
    QStringList guids;
    for (const Row* row : model.items())
        guids << row->guid();
    return guids;
}

// Runs the deferred deletions posted so far.
void runDeferredDeletes()
{
    // The event type has to be named: deferred deletions posted while no event loop is running are
    // not carried out by ordinary event processing at the same level. The null receiver covers the
    // objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each key's object holds the key with an apostrophe as its name and its position as its value. A
// repeated key overwrites its earlier entry: for A, B, A the value of A is 2 and that of B is 1.
QHash<QString, QJsonObject> answerFor(const QStringList& keys)
{
    QHash<QString, QJsonObject> objects;
    for (int i = 0; i < keys.size(); ++i)
        objects.insert(keys.at(i), QJsonObject{{"name", keys.at(i) + "'"}, {"value", i}});
    return objects;
}

// One key per character, so "CDA" becomes the keys C, D and A.
QStringList keysOf(const QString& letters)
{
    QStringList keys;
    for (const QChar letter : letters)
        keys << QString(letter);
    return keys;
}

// The upper bound is left out: from 0 to 1000 gives k0 to k999.
QStringList numberedKeys(int from, int to)
{
    QStringList keys;
    for (int i = from; i < to; ++i)
        keys << QStringLiteral("k%1").arg(i);
    return keys;
}

} // namespace

// Each slot builds its own model, so no state passes from one test to the next; a function ending
// in _data supplies the table for the slot of the same name.
class tst_GenericModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rolesFollowTheMetaProperties();
    void readAndWriteByRole_data();
    void readAndWriteByRole();
    void setCountAnnouncesTheChangedRows();
    void appendListIsOneInsertion();
    void removeRows_data();
    void removeRows();
    void moveRow_data();
    void moveRow();
    void resetKeepsTheItems();
    void itemsLeavingTheListAreReleasedLater();
    void rowHandedToScriptStaysTheModels();
    void syncByKey_data();
    void syncByKey();
    void countAndStringListModels();
    void labeledValueAnnouncesOnlyChanges();
    void objectSetGuardsItsObjects();

private:
    // Three rows "A", "B", "C" under a fatal model tester.
    void fillThree(RowModel& model);
};

// Callers attach the tester first, so these appends are checked too. The rows have no parent and
// are left to the model.
void tst_GenericModel::fillThree(RowModel& model)
{
    for (const char* guid : {"A", "B", "C"})
        model.append(makeRow(guid));
}

void tst_GenericModel::rolesFollowTheMetaProperties()
{
    RowModel model;
    // Numbering starts at Qt::UserRole, which is 256. The inherited objectName comes first, then
    // the row's own properties in the order of their declaration, so reordering them in Row shifts
    // these numbers.
    const QHash<int, QByteArray> expected{{256, "objectName"}, {257, "guid"}, {258, "name"}, {259, "value"}};
    QCOMPARE(model.roleNames(), expected);
    QCOMPARE(model.roleFromName("name"), 258);
    // An unknown name gives 0, which is also the number of Qt::DisplayRole, a role this model has
    // no data for.
    QCOMPARE(model.roleFromName("missing"), 0);
    // A second model of the same class shares the table.
    QCOMPARE(RowModel().roleNames(), expected);
}

void tst_GenericModel::readAndWriteByRole_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("read");
    QTest::addColumn<bool>("written");

    // With three rows the valid rows are 0 to 2 and the valid roles 256 to 259; the failing cases
    // each break just one of the two limits.
    QTest::newRow("name of row 1") << 1 << 258 << QVariant("B") << true;
    QTest::newRow("guid of the last row") << 2 << 257 << QVariant("C") << true;
    QTest::newRow("one past the end") << 3 << 258 << QVariant() << false;
    QTest::newRow("negative row") << -1 << 258 << QVariant() << false;
    QTest::newRow("role outside the table") << 0 << 260 << QVariant() << false;
    QTest::newRow("display role") << 0 << int(Qt::DisplayRole) << QVariant() << false;
}

void tst_GenericModel::readAndWriteByRole()
{
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(QVariant, read);
    QFETCH(bool, written);

    OpenRowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillThree(model);
    ModelLog log(model);
    // The public index() would turn a row outside the list into an invalid index; createIndex()
    // carries row 3 through, so the model's own range check is what gets tested.
    const QModelIndex index = model.createIndex(row, 0);

    QCOMPARE(model.data(index, role), read);
    QCOMPARE(model.setData(index, QStringLiteral("X"), role), written);
    // A write that succeeds announces exactly its own row, for all roles; a refused one is silent.
    // The single argument fills both places, giving "changed 1 1" for row 1.
    QCOMPARE(log.take(), written ? QStringList{QStringLiteral("changed %1 %1").arg(row)} : QStringList());
    if (written)
        QCOMPARE(model.data(index, role), QVariant("X"));
    // get() takes a plain row number and answers null for 3 and -1, where items().at() would be
    // out of range; the condition therefore comes before the access.
    QCOMPARE(model.get(row), row >= 0 && row < 3 ? static_cast<QObject*>(model.items().at(row)) : nullptr);
}

void tst_GenericModel::setCountAnnouncesTheChangedRows()
{
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelLog log(model);

    // Growing from empty announces one insertion for all new rows, followed by the count.
    model.setCount(3);
    QCOMPARE(log.take(), QStringList({"inserted 0 2", "count"}));
    // Rows the model creates itself are its children, unlike the rows the tests append.
    QCOMPARE(model.items().first()->parent(), static_cast<QObject*>(&model));
    const QPointer<Row> kept = model.items().first();

    // Goes through the meta-object, as a QML binding would, and so also shows that the property is
    // writable. Shrinking from 3 to 1 drops the rows at the end, 1 and 2, and keeps row 0 as the
    // same object.
    model.setProperty("count", 1);
    QCOMPARE(log.take(), QStringList({"removed 1 2", "count"}));
    QCOMPARE(model.items().first(), kept.data());

    // Neither the present count nor a negative one changes anything, so no signal may appear.
    model.setCount(1);
    model.setCount(-1);
    QCOMPARE(log.take(), QStringList());
    QCOMPARE(model.property("count"), QVariant(1));
}

void tst_GenericModel::appendListIsOneInsertion()
{
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelLog log(model);
    // One row is there beforehand, so the list that follows must be announced from row 1 and not
    // from 0.
    model.append(makeRow("a"));
    log.take();

    // Three rows behind the existing one are rows 1 to 3: one insertion and one count, not three
    // of each.
    model.append(QVector<Row*>{makeRow("b"), makeRow("c"), makeRow("d")});
    QCOMPARE(log.take(), QStringList({"inserted 1 3", "count"}));
    QCOMPARE(guidsOf(model), QStringList({"a", "b", "c", "d"}));

    // An empty list has to return early: Qt's insertion calls require a last row that is not
    // before the first.
    model.append(QVector<Row*>());
    QCOMPARE(log.take(), QStringList());
}

void tst_GenericModel::removeRows_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<QStringList>("left");

    const QStringList all{"A", "B", "C"};
    // Removing no rows counts as success, yet nothing is announced.
    QTest::newRow("no rows") << 0 << 0 << true << QStringList() << all;
    QTest::newRow("middle") << 1 << 1 << true << QStringList{"removed 1 1", "count"} << QStringList{"A", "C"};
    QTest::newRow("tail") << 1 << 2 << true << QStringList{"removed 1 2", "count"} << QStringList{"A"};
    // Rows 2 and 3 are asked for and only row 2 exists. The call is refused as a whole and not cut
    // down to the part that fits.
    QTest::newRow("past the end") << 2 << 2 << false << QStringList() << all;
    // The range would cover row 0 as well, but a negative start is refused outright.
    QTest::newRow("before the start") << -1 << 2 << false << QStringList() << all;
    QTest::newRow("beyond the list") << 3 << 1 << false << QStringList() << all;
}

void tst_GenericModel::removeRows()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(bool, result);
    QFETCH(QStringList, announced);
    QFETCH(QStringList, left);

    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillThree(model);
    // Guarded pointers turn null when their object is deleted, so the test can follow rows that
    // the list no longer holds.
    QList<QPointer<Row>> before;
    for (Row* row : model.items())
        before << row;
    ModelLog log(model);

    QCOMPARE(model.removeRows(first, count), result);
    QCOMPARE(log.take(), announced);
    QCOMPARE(guidsOf(model), left);
    // Released only through the event loop, never at once.
    QVERIFY(std::all_of(before.cbegin(), before.cend(), [](const QPointer<Row>& row) { return !row.isNull(); }));
    runDeferredDeletes();
    // A row must be gone exactly when the list no longer holds it. For a deleted row data() is
    // null, which is not in the list, so both sides are true.
    for (const QPointer<Row>& row : qAsConst(before))
        QCOMPARE(row.isNull(), !model.items().contains(row.data()));
}

void tst_GenericModel::moveRow_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("announced");

    // "to" is the row's final place, while the signal uses Qt's numbering from before the move.
    // Moving down therefore announces one more than "to" (0 to 2 gives 3); moving up announces
    // "to" itself (2 to 0 gives 0).
    QTest::newRow("first to last") << 0 << 2 << QStringList{"B", "C", "A"} << QStringList{"moved 0 0 to 3"};
    QTest::newRow("last to first") << 2 << 0 << QStringList{"C", "A", "B"} << QStringList{"moved 2 2 to 0"};
    QTest::newRow("one down") << 0 << 1 << QStringList{"B", "A", "C"} << QStringList{"moved 0 0 to 2"};
    // Qt does not accept a move of a row onto its own place, so the model must stay silent here
    // and not begin one.
    QTest::newRow("same row") << 1 << 1 << QStringList{"A", "B", "C"} << QStringList();
    QTest::newRow("beyond the list") << 0 << 3 << QStringList{"A", "B", "C"} << QStringList();
    QTest::newRow("negative") << -1 << 0 << QStringList{"A", "B", "C"} << QStringList();
}

void tst_GenericModel::moveRow()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, order);
    QFETCH(QStringList, announced);

    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillThree(model);
    ModelLog log(model);

    // Called by name, as QML does. The result only tells that the method was found and called,
    // also for a refused move; the order and the log show what it did.
    QVERIFY(QMetaObject::invokeMethod(&model, "move", Q_ARG(int, from), Q_ARG(int, to)));
    QCOMPARE(guidsOf(model), order);
    QCOMPARE(log.take(), announced);
}

void tst_GenericModel::resetKeepsTheItems()
{
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fillThree(model);
    // A copy of the list of pointers: the comparison at the end asks for the same objects in the
    // same order, not merely equal values.
    const QVector<Row*> items = model.items();
    ModelLog log(model);

    QVERIFY(QMetaObject::invokeMethod(&model, "reset"));
    // The count is announced along with the reset even though the number of rows stays the same.
    QCOMPARE(log.take(), QStringList({"reset", "count"}));
    QCOMPARE(model.items(), items);
}

// A view that reads a row through get() must not take it over: the script engine deletes
// objects without a parent that it was handed, and the model would later free it again.
void tst_GenericModel::rowHandedToScriptStaysTheModels()
{
    RowModel model;
    // The row has no parent, which is the case where the script engine could claim it.
    QPointer<Row> row = makeRow(QStringLiteral("A"));
    model.append(row.data());
    {
        // The inner block ends the engine's life before the model's, so the row is checked both
        // after a collection and after the engine is gone.
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("rows"), &model);
        QQmlExpression read(engine.rootContext(), nullptr, QStringLiteral("rows.get(0).guid"));
        QCOMPARE(read.evaluate().toString(), QStringLiteral("A"));
        // The expression's result is already converted to text, so the script side no longer needs
        // the row. A deletion by the collector may be a deferred one, hence the run of deferred
        // deletions before the check.
        engine.collectGarbage();
        runDeferredDeletes();
        QVERIFY(row);
    }
    // Destroying the engine also gives up the script objects it still held, so the row is checked
    // once more.
    runDeferredDeletes();
    QVERIFY(row);
    QCOMPARE(model.at(0), row.data());
}

void tst_GenericModel::itemsLeavingTheListAreReleasedLater()
{
    // Parent of every row here. Being declared first, it outlives the model, so a row that
    // disappears was deleted by the model and not by its parent.
    QObject backend;
    // Held by pointer so that the test can destroy the model halfway through and look at what
    // becomes of its rows.
    auto model = std::make_unique<RowModel>();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<QPointer<Row>> rows;
    for (const char* guid : {"A", "B", "C", "D"}) {
        rows << makeRow(guid, &backend);
        model->append(rows.last());
    }
    ModelLog log(*model);

    model->removeAt(1);
    QCOMPARE(log.take(), QStringList({"removed 1 1", "count"}));
    // Already out of the list but still alive: code that is using the row while it is removed can
    // finish.
    QVERIFY(rows.at(1));
    runDeferredDeletes();
    QVERIFY(!rows.at(1));

    // Clearing is announced as a reset, not as a removal of rows 0 to 2.
    model->clear();
    QCOMPARE(log.take(), QStringList({"reset", "count"}));
    QCOMPARE(model->rowCount(), 0);
    runDeferredDeletes();
    // Row 1 was released by removeAt() above, so only the other three are left to check.
    QVERIFY(!rows.at(0) && !rows.at(2) && !rows.at(3));

    // Items still listed go with the model, whoever their parent is.
    Row* last = makeRow("E", &backend);
    model->append(last);
    const QPointer<Row> guard(last);
    // This is the reset of the smart pointer, which destroys the model, not the model's own
    // reset(). Even then the listed row is only marked for later deletion, as the two checks of
    // the guard show.
    model.reset();
    QVERIFY(guard);
    runDeferredDeletes();
    QVERIFY(!guard);
}

// "released" holds the labels that syncByKey() gives the rows: the key itself, or the key with
// "#2" for the second row of one key.
void tst_GenericModel::syncByKey_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("released");

    // All the steps at once: B is dropped, D is created, and A and C stay as objects but change
    // places.
    QTest::newRow("A,B,C to C,D,A") << keysOf("ABC") << keysOf("CDA") << keysOf("CDA") << keysOf("B");
    QTest::newRow("empty to three") << QStringList() << keysOf("ABC") << keysOf("ABC") << QStringList();
    QTest::newRow("three to empty") << keysOf("ABC") << QStringList() << QStringList() << keysOf("ABC");
    // A key listed twice keeps one row, at the place of its last occurrence.
    QTest::newRow("repeated key") << keysOf("AB") << keysOf("ABA") << keysOf("BA") << QStringList();
    // Two rows of one key: the second goes.
    QTest::newRow("repeated row") << keysOf("ABA") << keysOf("AB") << keysOf("AB") << QStringList{"A#2"};

    QStringList thousand = numberedKeys(0, 1000);
    // The ten new keys stand in front of the thousand old ones, so the new rows cannot simply stay
    // where they are inserted.
    QStringList reversed = numberedKeys(1000, 1010);
    for (auto it = thousand.crbegin(); it != thousand.crend(); ++it)
        reversed << *it;
    QTest::newRow("1000 reversed, 10 new") << thousand << reversed << reversed << QStringList();
}

void tst_GenericModel::syncByKey()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, answer);
    QFETCH(QStringList, after);
    QFETCH(QStringList, released);

    QObject backend;
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows by a label unique even for two rows of one key ("A#2").
    QHash<QString, QPointer<Row>> shown;
    for (const QString& key : before) {
        Row* row = makeRow(key, &backend);
        // A, B, A becomes the labels A, B and A#2. A third row of one key would overwrite the
        // second's label, so the tables use a key at most twice.
        shown.insert(shown.contains(key) ? key + "#2" : key, row);
        model.append(row);
    }
    ModelLog log(model);
    QStringList made;

    // The arguments are the wanted order, the values by key, the function that fills a row and the
    // function that makes a row for a key not yet shown.
    model.syncByKey(answer, answerFor(answer),
                    [](Row* row, const QJsonObject& object) {
                        row->setName(object.value("name").toString());
                        row->setValue(object.value("value").toInt());
                    },
                    [&](const QString& key) {
                        // Records each request, so a key asked for twice or without need shows up
                        // in the size check below.
                        made << key;
                        return makeRow(key, &backend);
                    });

    QCOMPARE(guidsOf(model), after);
    // Every row carries the answer's values, kept rows as the same objects as before.
    for (int i = 0; i < model.rowCount(); ++i) {
        Row* row = model.items().at(i);
        QCOMPARE(row->name(), row->guid() + "'");
        // For a repeated key the last position counts, as in answerFor(): with A, B, A the final
        // rows are B with value 1 and A with value 2.
        QCOMPARE(row->value(), answer.lastIndexOf(row->guid()));
        // If a key had two rows before, its plain label belongs to the first one, so this also
        // checks which of the two was kept.
        if (before.contains(row->guid()))
            QCOMPARE(row, shown.value(row->guid()).data());
        else
            QVERIFY(made.contains(row->guid()));
    }
    // One new row for each final key that was not there before: from A, B, C to C, D, A that is 3
    // - 2 = 1.
    QCOMPARE(made.size(), after.size() - int(std::count_if(after.cbegin(), after.cend(), [&](const QString& key) {
                                            return before.contains(key);
                                        })));

    // The reload's signals, all between beforeSync and afterSync: one dataChanged per final row.
    const QStringList announced = log.take();
    QCOMPARE(announced.first(), QStringLiteral("beforeSync"));
    QCOMPARE(announced.last(), QStringLiteral("afterSync"));
    // Together with the first and last entry this proves one of each, so the reload is not split
    // or nested.
    QCOMPARE(announced.count("beforeSync") + announced.count("afterSync"), 2);
    QStringList changes;
    for (int i = 0; i < after.size(); ++i)
        changes << QStringLiteral("changed %1 %1").arg(i);
    // The last entry is afterSync, so the changes are the entries just before it, in row order.
    // Removals, moves and the insertion must all come earlier, or the row numbers in the changes
    // would not be final.
    QCOMPARE(announced.mid(announced.size() - 1 - after.size(), after.size()), changes);
    // The new rows arrive in one insertion behind the rows that stayed, however many there are.
    const int kept = after.size() - made.size();
    // From A, B, C to C, D, A two rows stay and one is made, giving "inserted 2 2": D arrives at
    // the end and is moved to its place afterwards. In the case of 1010 keys it is "inserted 1000
    // 1009".
    const QStringList insertion = made.isEmpty() ? QStringList()
                                                 : QStringList{QStringLiteral("inserted %1 %2").arg(kept).arg(after.size() - 1)};
    QCOMPARE(announced.filter(QRegularExpression(QStringLiteral("^inserted "))), insertion);

    // Released rows go through the event loop; the others stay.
    for (const QString& label : released)
        QVERIFY2(shown.value(label), qPrintable(label));
    runDeferredDeletes();
    // Checks both directions: the named rows are deleted and no other row is.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        QCOMPARE(it.value().isNull(), released.contains(it.key()));
}

void tst_GenericModel::countAndStringListModels()
{
    CountModel counted;
    QAbstractItemModelTester countTester(&counted, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The model answers with the meta-object of its base class, so it has no signals or properties
    // beyond those of GenericModelBase.
    QCOMPARE(counted.metaObject(), &GenericModelBase::staticMetaObject);
    QCOMPARE(counted.roleNames(), (QHash<int, QByteArray>{{256, "objectName"}}));
    counted.setCount(4);
    QCOMPARE(counted.rowCount(), 4);

    StringListModel strings;
    QAbstractItemModelTester stringTester(&strings, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(strings.roleNames(), (QHash<int, QByteArray>{{256, "objectName"}, {257, "text"}}));
    ModelLog log(strings);
    // The rows are created first and filled afterwards, which is why the changes follow the
    // insertion and the count.
    strings.setStrings({"eins", "zwei"});
    QCOMPARE(log.take(), QStringList({"inserted 0 1", "count", "changed 0 0", "changed 1 1"}));
    // Watches the row object itself, to show that a shorter list reuses it with a new text and
    // does not replace it.
    const QPointer<QObject> first = strings.get(0);
    strings.setStrings({"drei"});
    QCOMPARE(log.take(), QStringList({"removed 1 1", "count", "changed 0 0"}));
    QCOMPARE(strings.data(strings.index(0), 257), QVariant("drei"));
    QCOMPARE(strings.get(0), first.data());
    strings.setStrings({});
    QCOMPARE(strings.rowCount(), 0);
}

void tst_GenericModel::labeledValueAnnouncesOnlyChanges()
{
    GenericModel<LabeledValue> model;
    QCOMPARE(model.roleNames(), (QHash<int, QByteArray>{{256, "objectName"}, {257, "label"}, {258, "value"}}));
    LabeledValue pair;
    QCOMPARE(pair.label(), QString());
    // Before the first setValue() the value is an invalid variant, not an empty text or zero.
    QVERIFY(!pair.value().isValid());
    QSignalSpy labels(&pair, &LabeledValue::labelChanged);
    QSignalSpy values(&pair, &LabeledValue::valueChanged);
    // Each setter is called twice with the same value; the second call must stay silent, so one
    // signal per property is expected.
    pair.setLabel("Summe");
    pair.setLabel("Summe");
    pair.setValue(12.5);
    pair.setValue(12.5);
    QCOMPARE(labels.count(), 1);
    QCOMPARE(values.count(), 1);
}

void tst_GenericModel::objectSetGuardsItsObjects()
{
    ObjectSet set;
    QSignalSpy counts(&set, &ObjectSet::countChanged);
    // On the heap because the test deletes it while the set still lists it.
    auto* first = new QObject;
    QObject second;

    set.add(first);
    set.add(first);
    set.add(&second);
    // Three calls but two objects: adding the same object again neither counts nor signals.
    QCOMPARE(counts.count(), 2);
    QCOMPARE(set.count(), 2);

    delete first;
    // The deletion leaves the count at 2, while toList() passes over the deleted object. The two
    // may therefore differ, and the count is not the length of the list.
    QCOMPARE(set.count(), 2);
    QCOMPARE(set.toList(), QList<QObject*>{&second});

    QObject stranger;
    set.remove(&stranger);
    // Still the two signals from the additions: neither the deletion nor the removal of an object
    // that was not in the set has announced anything.
    QCOMPARE(counts.count(), 2);
    set.remove(&second);
    QCOMPARE(counts.count(), 3);
    // The one entry left is that of the deleted object.
    QCOMPARE(set.count(), 1);
}

QTEST_GUILESS_MAIN(tst_GenericModel)
#include "tst_genericmodel.moc"
