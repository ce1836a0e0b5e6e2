// One line of an invoice or offer: its JSON form in both directions, the German number texts,
// what makes it dirty, the hours counted from a work-breakdown tree (estimates, and efforts
// recorded on a real server on 127.0.0.1), and filling itself from a task or a project whose
// tasks are partly covered by a live or an archived invoice.

#include "business/invoiceclient.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "invoicing/lineitem.h"
#include "support/asyncoutcome.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"
#include "timetracking/timeeffortbackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace CacheSessions;
using AppServer::InvoiceClient;

namespace {

// Text that does not parse comes back as an empty object, not as an error, so a typing slip in a
// data row would quietly be tested as {}.
QJsonObject json(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// The day the efforts were recorded, apart from every test's own clock.
QDateTime at(int hour, int minute = 0)
{
    // UTC keeps the spans free of the machine's time zone and of clock changes: at(8) to at(9, 40)
    // is 100 minutes everywhere.
    return QDateTime(QDate(2025, 6, 2), QTime(hour, minute), Qt::UTC);
}

} // namespace

// The tests that need the server share one fixture, one admin session and the efforts and invoices
// made in initTestCase. The expected hours are worked out from exactly those records, so a test
// that recorded another effort or invoice would shift the results of the tests after it. The
// remaining tests work on local line items only.
class tst_LineItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void readsAndWritesLineItemObjects_data();
    void readsAndWritesLineItemObjects();
    void newOfferLineCreatesATask();
    void numberTexts_data();
    void numberTexts();
    void textsAndShorthand();
    void onlyEditedFieldsMakeItDirty();
    void estimatedHours_data();
    void estimatedHours();
    void nonInvoicedHours_data();
    void nonInvoicedHours();
    void fillsFromATask();
    void fillsFromAProjectLeavingInvoicedTasksOut();

private:
    // The tests name entities by the labels given to addEntity; requests, JSON trees and reference
    // lists need the guid behind the label.
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Blocks until the server has answered or the wait runs out, and needs m_admin to be logged
    // in.
    bool recordEffort(const QString& task, const QDateTime& begin, const QDateTime& end);
    // An invoice in that status whose one line bills task.
    bool invoiceTask(const QString& task, const QString& status);

    // Members are destroyed from the bottom up, so even without cleanupTestCase the desktop goes
    // before the temporary folders and the fixture it was logged in through.
    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    // Holds the efforts of everything below PL, loaded once and then only read. It keeps a pointer
    // to the session inside m_admin, so it has to be deleted first.
    TimeEffortBackend* m_efforts = nullptr;
};

// The order counts: entities, login, efforts, invoices, and the effort list last. A failed QVERIFY
// here leaves the function at once and Qt Test then skips the test functions, so they can rely on
// all of this being in place.
void tst_LineItem::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    // The number tests expect texts such as "1.234,50"; a default QLocale taken from the machine
    // could swap comma and dot.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The project "PL" with the tasks T1 (100 minutes of efforts), T2 and T3 and T4 (30 minutes
    // each); T3 is billed by a live invoice, T4 only by an archived one.
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        if (!account.addEntity(db, QStringLiteral("PL"), TaskAccount::ProjectType))
            return false;
        for (const QString& task : {QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3"), QStringLiteral("T4")}) {
            // The short circuit keeps the order: a task is linked below PL only once it has been
            // added, and a failure in either step ends the setup.
            if (!account.addEntity(db, task, TaskAccount::TaskType) || !account.addChild(db, QStringLiteral("PL"), task))
                return false;
        }
        return true;
    }));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
    // The spans do not overlap and add up to 190 minutes, which is the 3.17 hours expected when
    // every node is counted.
    QVERIFY(recordEffort(QStringLiteral("T1"), at(8), at(9, 40)));
    QVERIFY(recordEffort(QStringLiteral("T2"), at(10), at(10, 30)));
    QVERIFY(recordEffort(QStringLiteral("T3"), at(11), at(11, 30)));
    QVERIFY(recordEffort(QStringLiteral("T4"), at(12), at(12, 30)));
    QVERIFY(invoiceTask(QStringLiteral("T3"), QStringLiteral("open")));
    // This status is what makes the invoice an archived one, so T4 stays billable although a line
    // refers to it, while "open" takes T3 out.
    QVERIFY(invoiceTask(QStringLiteral("T4"), QStringLiteral("deprecated")));

    // Created after the efforts were recorded, so that a single load holds all four. With PL as
    // the source the list covers the tasks below it, and nonInvoicedHours can pick any of them
    // from it.
    m_efforts = new TimeEffortBackend(this);
    m_efforts->setSession(&m_admin->session);
    m_efforts->setSourceObjectGuid(guid(QStringLiteral("PL")));
    const AsyncOutcome loaded = outcomeOf(m_efforts->load(), Wait);
    QVERIFY(loaded.finished && loaded.success);
}

void tst_LineItem::cleanupTestCase()
{
    // The parent would delete the backend too, but only in the QObject destructor, after the
    // members and with them the session are gone. Then the client goes, and the server it talks to
    // last. If the setup stopped early the pointer is still null, which delete accepts.
    delete m_efforts;
    m_admin.reset();
    m_fixture.stop();
}

// Uses a backend of its own for the one task, which stays alive until the outcome is known. A
// timeout shows as finished being false, so both flags are needed for a true result.
bool tst_LineItem::recordEffort(const QString& task, const QDateTime& begin, const QDateTime& end)
{
    TimeEffortBackend efforts;
    efforts.setSession(&m_admin->session);
    efforts.setSourceObjectGuid(guid(task));
    const AsyncOutcome outcome = outcomeOf(efforts.createEffort(begin, end, TestServer::adminGuid()), Wait);
    return outcome.finished && outcome.success;
}

bool tst_LineItem::invoiceTask(const QString& task, const QString& status)
{
    // Name, quantity and rate are mere filling; the guid under "tasks" is what makes the task
    // count as billed.
    const QVariantMap line{{"name", task},
                           {"quantity", 1},
                           {"rate", 1},
                           {"lineItemReferences", QVariantMap{{"tasks", QVariantList{guid(task)}}}}};
    QString made;
    // Declared after made and so destroyed before it. That cuts the connection, and an answer
    // arriving after a timeout cannot write into a string that no longer exists.
    QObject context;
    return m_admin->request<InvoiceClient>(
        [&](InvoiceClient* module) {
            // Connected before the request goes out so that the answer cannot be missed; the guid
            // it brings is what ends the wait below.
            QObject::connect(module, &InvoiceClient::sigInvoiceCreated, &context,
                             [&made](const QString& guid) { made = guid; });
            module->createInvoice(InvoiceClient::Invoice,
                                  {AppServer::EventData(QStringLiteral("status"), status),
                                   AppServer::EventData(QStringLiteral("lineItems"), QVariantList{line})});
        },
        [&made] { return !made.isEmpty(); });
}

// ------------------------------------------------------------------------------------------------

void tst_LineItem::readsAndWritesLineItemObjects_data()
{
    // Each row reads "before" and then "object" into the same line, so it also shows what survives
    // a second read. "written" is the JSON expected back; "deep" has a column of its own because
    // toJson does not write it.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<bool>("offer");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("deep");

    // A line without references still writes both arrays, empty.
    const QByteArray noReferences = R"("lineItemReferences":{"projects":[],"tasks":[]})";
    // The type to create is read but not written, since this is not an offer, and the task given
    // as an object is written back as its bare guid.
    QTest::newRow("every key of an invoice line")
        << QByteArray("{}")
        << QByteArray(R"({"guid":"L","annotation":"**a**","name":"Beratung","quantity":1.5,"rate":80,)"
                      R"("taxes":[{"name":"USt.","percent":19,"active":true}],"spawnAsType":"project",)"
                      R"("lineItemReferences":{"tasks":[{"guid":"T"}]}})")
        << false
        << QByteArray(R"({"guid":"L","annotation":"**a**","name":"Beratung","quantity":1.5,"rate":80,)"
                      R"("taxes":[{"name":"USt.","percent":19,"active":true}],)"
                      R"("lineItemReferences":{"tasks":["T"],"projects":[]}})")
        << false;
    // Nothing is converted: the text "3" gives the quantity 0, not 3, and a text in place of the
    // tax list gives an empty list.
    QTest::newRow("missing keys and other shapes read as defaults")
        << QByteArray("{}") << QByteArray(R"({"quantity":"3","rate":null,"taxes":"USt."})") << false
        << QByteArray(R"({"guid":"","annotation":"","name":"","quantity":0,"rate":0,"taxes":[],)" + noReferences + "}")
        << false;
    QTest::newRow("an offer line stored without a type creates nothing")
        << QByteArray("{}") << QByteArray(R"({"name":"x"})") << true
        << QByteArray(R"({"guid":"","annotation":"","name":"x","quantity":0,"rate":0,"taxes":[],"spawnAsType":"any",)"
                      + noReferences + "}")
        << false;
    QTest::newRow("an offer line keeps its type")
        << QByteArray("{}") << QByteArray(R"({"spawnAsType":"project"})") << true
        << QByteArray(R"({"guid":"","annotation":"","name":"","quantity":0,"rate":0,"taxes":[],)"
                      R"("spawnAsType":"project",)" + noReferences + "}")
        << false;
    // Only the first reference is kept, so Q is dropped.
    QTest::newRow("a project given as text is not deep")
        << QByteArray("{}") << QByteArray(R"({"lineItemReferences":{"projects":["P","Q"]}})") << false
        << QByteArray(R"({"guid":"","annotation":"","name":"","quantity":0,"rate":0,"taxes":[],)"
                      R"("lineItemReferences":{"tasks":[],"projects":["P"]}})")
        << false;
    QTest::newRow("a project object keeps its depth")
        << QByteArray("{}") << QByteArray(R"({"lineItemReferences":{"projects":[{"guid":"P","deep":true}]}})") << false
        << QByteArray(R"({"guid":"","annotation":"","name":"","quantity":0,"rate":0,"taxes":[],)"
                      R"("lineItemReferences":{"tasks":[],"projects":["P"]}})")
        << true;
    // Reading a task clears both the project held before and its depth, so that a line does not
    // refer to a task and a project at once after a read.
    QTest::newRow("the first task wins over projects and is not deep")
        << QByteArray(R"({"lineItemReferences":{"projects":[{"guid":"P","deep":true}]}})")
        << QByteArray(R"({"lineItemReferences":{"tasks":["T1","T2"],"projects":["P"]}})") << false
        << QByteArray(R"({"guid":"","annotation":"","name":"","quantity":0,"rate":0,"taxes":[],)"
                      R"("lineItemReferences":{"tasks":["T1"],"projects":[]}})")
        << false;
    // Only the references survive an empty object; the other fields go back to their defaults, as
    // the name typed in between does.
    QTest::newRow("no references keep the ones held")
        << QByteArray(R"({"lineItemReferences":{"tasks":["T"]}})") << QByteArray(R"({"lineItemReferences":{}})")
        << false
        << QByteArray(R"({"guid":"","annotation":"","name":"","quantity":0,"rate":0,"taxes":[],)"
                      R"("lineItemReferences":{"tasks":["T"],"projects":[]}})")
        << false;
}

void tst_LineItem::readsAndWritesLineItemObjects()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, object);
    QFETCH(bool, offer);
    QFETCH(QByteArray, written);
    QFETCH(bool, deep);

    LineItem line;
    line.setInvoiceOfferStyle(offer);
    line.fromJson(json(before));
    // Makes the line dirty on purpose, so that the check after the second read proves that reading
    // cleans it. In rows whose object has no name it also shows that the typed one is replaced by
    // an empty text.
    line.setName(QStringLiteral("typed"));
    QVERIFY(line.dirtyObject()->dirty());
    line.fromJson(json(object));
    QCOMPARE(line.toJson(), json(written));
    QCOMPARE(line.deep(), deep);
    QVERIFY(!line.dirtyObject()->dirty());
    // What it writes reads back the same.
    LineItem copy;
    copy.setInvoiceOfferStyle(offer);
    // Only the JSON is compared. The depth is not part of it, and a project written as a bare guid
    // reads back as not deep.
    copy.fromJson(line.toJson());
    QCOMPARE(copy.toJson(), line.toJson());
}

void tst_LineItem::newOfferLineCreatesATask()
{
    // A line that was never read starts with "task", whereas a stored offer line without the key
    // reads as "any". The key appears only once the offer style is on.
    LineItem line;
    QVERIFY(!line.toJson().contains(QStringLiteral("spawnAsType")));
    line.setInvoiceOfferStyle(true);
    QCOMPARE(line.toJson().value(QStringLiteral("spawnAsType")).toString(), QStringLiteral("task"));
    QVERIFY(!line.toJson().contains(QStringLiteral("deep")));
}

void tst_LineItem::numberTexts_data()
{
    // "emissions" is the number of change signals expected from each setter, not from both
    // together.
    QTest::addColumn<double>("start");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("emissions");

    QTest::newRow("decimal comma") << 0.0 << "7,5" << 7.5 << 1;
    QTest::newRow("grouped thousands") << 0.0 << "1.234,50" << 1234.5 << 1;
    // The signal comes although the value stays 2, so that a field bound to the text drops "abc"
    // and shows "2,00" again.
    QTest::newRow("unreadable keeps the value and shows it again") << 2.0 << "abc" << 2.0 << 1;
    QTest::newRow("empty is unreadable") << 2.0 << "" << 2.0 << 1;
    QTest::newRow("the value shown changes nothing") << 2.0 << "2,00" << 2.0 << 0;
    QTest::newRow("negative") << 0.0 << "-3,25" << -3.25 << 1;
}

void tst_LineItem::numberTexts()
{
    QFETCH(double, start);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(int, emissions);

    LineItem line;
    line.setQuantity(start);
    line.setRate(start);
    // The setup has made the line dirty and sent signals of its own; clearing here and creating
    // the spies afterwards leaves only the effect of the two texts.
    line.dirtyObject()->clear();
    QSignalSpy quantityChanged(&line, &LineItem::quantityChanged);
    QSignalSpy rateChanged(&line, &LineItem::rateChanged);
    QSignalSpy sumCostChanged(&line, &LineItem::sumCostChanged);
    line.setQuantityText(text);
    line.setRateText(text);
    QCOMPARE(line.quantity(), value);
    QCOMPARE(line.rate(), value);
    QCOMPARE(quantityChanged.count(), emissions);
    QCOMPARE(rateChanged.count(), emissions);
    // The sum is announced once for the quantity and once for the rate, even when an unreadable
    // text left both as they were.
    QCOMPARE(sumCostChanged.count(), 2 * emissions);
    // Dirty follows the signals, not the values: the row with "abc" ends dirty although quantity
    // and rate are still 2.
    QCOMPARE(line.dirtyObject()->dirty(), emissions > 0);
}

void tst_LineItem::textsAndShorthand()
{
    LineItem line;
    line.setQuantity(1234.5);
    line.setRate(2);
    QCOMPARE(line.quantityText(), QStringLiteral("1.234,50"));
    QCOMPARE(line.rateText(), QStringLiteral("2,00"));
    QCOMPARE(line.sumCostText(), QStringLiteral("2.469,00"));
    QCOMPARE(line.taxesShorthand(), QString());
    // The shorthand is a plus sign and the names joined by commas, without the percentages; with
    // no taxes there is no sign either.
    line.setTaxes({QJsonObject{{"name", "USt."}, {"percent", 19}}, QJsonObject{{"name", "MwSt"}, {"percent", 7}}});
    QCOMPARE(line.taxesShorthand(), QStringLiteral("+USt., MwSt"));

    // Doubles equal within a relative 1e-12; from 0 every other value is a change.
    QSignalSpy quantityChanged(&line, &LineItem::quantityChanged);
    // The step is about 8e-14 of the value and so counts as no change.
    line.setQuantity(1234.5 + 1e-10);
    QCOMPARE(quantityChanged.count(), 0);
    line.setQuantity(0);
    line.setQuantity(1e-300);
    // One signal for going to 0 and one for leaving it again.
    QCOMPARE(quantityChanged.count(), 2);
}

void tst_LineItem::onlyEditedFieldsMakeItDirty()
{
    LineItem line;
    // References, depth and offer style may be set from outside without the line counting as
    // edited. The type chosen below differs from the initial "task", so it is a real edit.
    line.setReferencedTasks({QStringLiteral("T")});
    line.setReferencedProjects({QStringLiteral("P")});
    line.setDeep(true);
    line.setInvoiceOfferStyle(true);
    QVERIFY(!line.dirtyObject()->dirty());
    line.setSpawnAsType(EntitySemantics::EntityProject);
    QVERIFY(line.dirtyObject()->dirty());
}

void tst_LineItem::estimatedHours_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<double>("hours");

    // Writes one tree node with its estimate in seconds. The outer brace stays open until the
    // children, already joined by commas, have been appended.
    const auto node = [](int seconds, const QByteArray& children = QByteArray()) {
        QByteArray text = R"({"additionalProperties":{"estimatedEffort":)" + QByteArray::number(seconds) + "}";
        if (!children.isEmpty())
            text += R"(,"children":[)" + children + "]";
        return text + "}";
    };
    // 6000 s are 6.67 intervals of 900 s, rounded up to 7, which is 6300 s or 1.75 hours. Without
    // an interval the same estimate is 1.667 hours, rounded to 1.67.
    QTest::newRow("rounded up to the interval") << node(6000) << qint64(900) << 1.75;
    QTest::newRow("without interval to two decimals") << node(6000) << qint64(0) << 1.67;
    QTest::newRow("a minute is a quarter") << node(60) << qint64(900) << 0.25;
    // 17 / 3600 is 0.0047 and rounds to 0.00; one second more gives 0.005, which rounds up to
    // 0.01.
    QTest::newRow("17 s are nothing") << node(17) << qint64(0) << 0.0;
    QTest::newRow("18 s are a hundredth") << node(18) << qint64(0) << 0.01;
    // Each half hour fills a whole hour of its own, giving 2. Rounding the sum of 3600 s instead
    // would give 1.
    QTest::newRow("each node rounded on its own") << node(0, node(1800) + "," + node(1800)) << qint64(3600) << 2.0;
    // The estimate of the root counts along with those at every depth: 3600 + 3600 + 1800 s are
    // 2.5 hours.
    QTest::newRow("project estimate and nested tasks") << node(3600, node(3600, node(1800))) << qint64(0) << 2.5;
    QTest::newRow("missing or fractional estimates add nothing")
        << QByteArray(R"({"children":[{},{"additionalProperties":{"estimatedEffort":1.5}}]})") << qint64(0) << 0.0;
}

void tst_LineItem::estimatedHours()
{
    QFETCH(QByteArray, tree);
    QFETCH(qint64, interval);
    QFETCH(double, hours);
    QCOMPARE(LineItem::calculateEstimatedHours(json(tree), interval), hours);
}

void tst_LineItem::nonInvoicedHours_data()
{
    QTest::addColumn<QStringList>("counted");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<double>("hours");

    QTest::newRow("100 minutes with quarter hours") << QStringList{"T1"} << qint64(900) << 1.75;
    QTest::newRow("100 minutes without interval") << QStringList{"T1"} << qint64(0) << 1.67;
    // Each task is rounded up separately, so 30 and 30 minutes make two hours and not one.
    QTest::newRow("two half hours with whole hours") << QStringList{"T2", "T4"} << qint64(3600) << 2.0;
    // Counting a node does not count its children: PL has no efforts of its own, and the tasks
    // below it are missing from the set.
    QTest::newRow("nodes not counted add nothing") << QStringList{"PL"} << qint64(900) << 0.0;
    QTest::newRow("everything") << QStringList{"PL", "T1", "T2", "T3", "T4"} << qint64(0) << 3.17;
}

// Efforts of the real server; the project node itself has none of its own.
void tst_LineItem::nonInvoicedHours()
{
    QFETCH(QStringList, counted);
    QFETCH(qint64, interval);
    QFETCH(double, hours);

    QSet<QString> guids;
    for (const QString& label : counted)
        guids.insert(guid(label));
    QJsonArray children;
    for (const char* task : {"T1", "T2", "T3", "T4"})
        children.append(QJsonObject{{"guid", guid(task)}, {"entityType", "task"}});
    // The tree gives the nodes to walk, the set says which of them count, and the backend supplies
    // their efforts. All three have to use the same guids.
    const QJsonObject tree{{"guid", guid("PL")}, {"entityType", "project"}, {"children", children}};
    QCOMPARE(LineItem::calculateNonInvoicedHours(m_efforts, guids, tree, interval), hours);
}

// The efforts list is built on the thread pool after its answer; held up there, it still counts.
void tst_LineItem::fillsFromATask()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore release;
    const int threads = pool->maxThreadCount();
    // One blocked job per thread leaves none for building the list, so the server's answer is in
    // while the efforts are not yet countable.
    for (int i = 0; i < threads; ++i)
        pool->start([&release] { release.acquire(); });

    LineItem line;
    line.setSession(&m_admin->session);
    // A leftover reference that loading from a task has to remove.
    line.setReferencedProjects({QStringLiteral("old")});
    line.loadFromTask(guid("T1"), 900);
    const bool answered = QTest::qWaitFor([&] {
        return line.effortBackend() && !line.effortBackend()->busyObject()->isBusy();
    }, Wait);
    // Whatever was asked of the server by now has been answered.
    const bool caughtUp = serverCaughtUp(m_admin->session, Wait);
    // The threads are freed before any check, since a failing QVERIFY returns at once and would
    // destroy the semaphore while jobs still wait on it. For the same reason the two results are
    // only stored until here.
    release.release(threads);
    pool->waitForDone(Wait);
    QVERIFY(answered && caughtUp);

    // The line has to stay busy until the list is built and counted; finishing with the answer
    // alone would leave the 100 minutes out of the 1.75 hours.
    QVERIFY(QTest::qWaitFor([&] { return !line.busyObject()->isBusy(); }, Wait));
    QCOMPARE(line.quantity(), 1.75);
    QCOMPARE(line.name(), QStringLiteral("T1"));
    QCOMPARE(line.referencedTasks(), QJsonArray{guid("T1")});
    QCOMPARE(line.referencedProjects(), QJsonArray());
}

// T3 is left out (a live invoice bills it), T4 counts (its only invoice is archived).
void tst_LineItem::fillsFromAProjectLeavingInvoicedTasksOut()
{
    LineItem line;
    line.setSession(&m_admin->session);
    line.loadFromProject(guid("PL"), 3600);
    // Not being busy could also mean that nothing has been filled in yet, so the name has to be
    // there as well.
    QVERIFY(QTest::qWaitFor([&] { return !line.busyObject()->isBusy() && !line.name().isEmpty(); }, Wait));
    // 100 minutes make 2 hours, each half hour one.
    QCOMPARE(line.quantity(), 4.0);
    QCOMPARE(line.name(), QStringLiteral("PL"));
    QCOMPARE(line.referencedProjects(), QJsonArray{guid("PL")});
    // The tasks are listed one by one beside the project, in tree order; the comparison of the
    // arrays depends on that order. With T3 among them the quantity would be 5.
    QCOMPARE(line.referencedTasks(), (QJsonArray{guid("T1"), guid("T2"), guid("T4")}));
    QVERIFY(line.deep());
}

QTEST_MAIN(tst_LineItem)
#include "tst_lineitem.moc"
