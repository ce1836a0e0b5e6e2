// The task and project records without a server: what an answer object turns into, the
// invoiced and offered flags, colour text both ways, and which setters and comparisons see a
// difference.

#include "session/sharedprojectdata.h"
#include "session/sharedtaskdata.h"
#include "support/orvoaccount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds one array element per entry, so an empty list gives an empty array.
QJsonArray documents(const QStringList& statuses)
{
    QJsonArray array;
    for (const QString& status : statuses)
        array.append(status == QLatin1String("-") ? QJsonObject() : QJsonObject{{"status", status}});
    return array;
}

// The answer object shared by the task, project and equality tests. It is parsed anew on each
// call, so equality() can alter its copy without touching the others. The expected values below
// depend on its details, such as the tags standing as b, a.
QJsonObject taskObject()
{
    // The four document lists each take a different route to their flag: only deprecated, one
    // paid, empty, and deprecated beside an element without status.
    return QJsonDocument::fromJson(R"({"guid": "{t}", "name": "Dach", "displayId": 42, "priority": "high",
        "status": "pending", "color": "80ff0000", "top": true, "invoices": [{"status": "deprecated"}],
        "invoicedBy": [{"status": "paid"}], "offers": [], "offeredBy": [{"status": "deprecated"}, {}],
        "responsibleUser": "{u}", "active": true, "estimatedEffort": 3600, "tags": [{"name": "b"}, {"name": "a"}],
        "rootProjectName": "Haus"})").object();
}

} // namespace

// Every test builds its own records, so the tests share only what initTestCase() installs. Qt Test
// runs a function once per row of the _data slot with the same name.
class tst_SharedTaskData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void anyNotDeprecated_data();
    void anyNotDeprecated();
    void taskFromAnswer();
    void projectFromAnswer();
    void absentKeysGiveDefaults();
    void colorText_data();
    void colorText();
    void settersSignalOnlyDifferences();
    void equality_data();
    void equality();
};

void tst_SharedTaskData::initTestCase()
{
    // Before the vocabularies' first use: they read the registries once.
    OrvoAccount::installApplication();
}

void tst_SharedTaskData::anyNotDeprecated_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("result");
    // "-" is an element without "status".
    QTest::newRow("empty") << QStringList() << false;
    QTest::newRow("deprecated") << QStringList{"deprecated"} << false;
    QTest::newRow("all deprecated") << QStringList{"deprecated", "deprecated"} << false;
    // One element that is not deprecated is enough, whatever stands beside it.
    QTest::newRow("deprecated and sent") << QStringList{"deprecated", "pending"} << true;
    QTest::newRow("without status") << QStringList{"-"} << true;
    // The comparison is case-sensitive: "Deprecated" is not "deprecated" and therefore counts.
    QTest::newRow("unknown status") << QStringList{"Deprecated"} << true;
}

void tst_SharedTaskData::anyNotDeprecated()
{
    QFETCH(QStringList, statuses);
    QFETCH(bool, result);
    // The leading :: is needed: inside the class, the plain name would find this test slot instead
    // of the function under test.
    QCOMPARE(::anyNotDeprecated(documents(statuses)), result);
    // An element that is no object reads as one without status.
    QVERIFY(::anyNotDeprecated(QJsonArray{QStringLiteral("deprecated")}));
}

void tst_SharedTaskData::taskFromAnswer()
{
    SharedTaskData record;
    QSignalSpy changed(&record, &SharedTaskData::changed);
    record.fromJson(taskObject());
    // One signal for the whole answer, although many fields change.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.name(), QStringLiteral("Dach"));
    QCOMPARE(record.id(), 42);
    QCOMPARE(record.priority(), TaskSemantics::High);
    QCOMPARE(record.status(), TaskSemantics::InProgress);
    // The text puts alpha first, QColor takes it last: 80 ff 00 00 is alpha 128, red 255, green 0,
    // blue 0.
    QCOMPARE(record.color(), QColor(255, 0, 0, 128));
    QVERIFY(record.top());
    QCOMPARE(record.hasInvoices(), false);
    QCOMPARE(record.invoiced(), true);
    QCOMPARE(record.hasOffers(), false);
    // The deprecated element alone would give false; the empty object after it makes this true.
    QCOMPARE(record.offered(), true);
    QCOMPARE(record.responsibleUser(), QStringLiteral("{u}"));
    QVERIFY(record.active());
    QCOMPARE(record.estimatedEffort(), 3600);
    // Array comparison respects order, so the tags must stay b, a as received, not sorted.
    QCOMPARE(record.tags(), taskObject().value("tags").toArray());
    QCOMPARE(record.rootProjectName(), QStringLiteral("Haus"));

    // The same answer again still announces itself once.
    record.fromJson(taskObject());
    // Unlike the setters, fromJson() does not compare before it signals.
    QCOMPARE(changed.count(), 2);
}

void tst_SharedTaskData::projectFromAnswer()
{
    SharedProjectData record;
    QSignalSpy changed(&record, &SharedProjectData::changed);
    // The same object as for the task.
    record.fromJson(taskObject());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(record.name(), QStringLiteral("Dach"));
    QCOMPARE(record.id(), 42);
    QCOMPARE(record.priority(), ProjectSemantics::High);
    // The server's "pending" is the project's InProgress too.
    QCOMPARE(record.status(), ProjectSemantics::InProgress);
    // The alpha of 128 is neither opaque nor zero, so all eight digits are written back.
    QCOMPARE(record.colorAsString(), QStringLiteral("80ff0000"));
    QCOMPARE(record.invoiced(), true);
    QCOMPARE(record.hasInvoices(), false);
    QCOMPARE(record.offered(), true);
    QCOMPARE(record.estimatedEffort(), 3600);
    QCOMPARE(record.rootProjectName(), QStringLiteral("Haus"));

    // A status that tasks have and projects do not.
    record.fromJson(QJsonObject{{"status", "review"}});
    QCOMPARE(record.status(), ProjectSemantics::None);
}

// The record is filled first, so the second answer has to reset every field it leaves out:
// fromJson() replaces the record and does not merge into it.
void tst_SharedTaskData::absentKeysGiveDefaults()
{
    SharedTaskData record;
    record.fromJson(taskObject());
    // Wrong types read as absent: a text number, a fractional number, a text flag.
    record.fromJson(QJsonObject{{"displayId", "42"}, {"estimatedEffort", 1.5}, {"top", "true"}, {"tags", "a"}});
    QVERIFY(record == SharedTaskData());
    QVERIFY(!record.color().isValid());
}

void tst_SharedTaskData::colorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("written");
    QTest::newRow("opaque red") << "ff0000" << QColor(255, 0, 0) << "ff0000";
    QTest::newRow("upper case") << "FF0000" << QColor(255, 0, 0) << "ff0000";
    // A leading # is accepted on reading but not written back.
    QTest::newRow("alpha 128") << "#80ffffff" << QColor(255, 255, 255, 128) << "80ffffff";
    // Written back as six digits, read back as opaque.
    QTest::newRow("transparent") << "00ff0000" << QColor(255, 0, 0, 0) << "ff0000";
    // Three digits are not expanded to six: the colour stays invalid and is written as six zeros.
    QTest::newRow("short form") << "f00" << QColor() << "000000";
    QTest::newRow("empty") << "" << QColor() << "000000";
}

void tst_SharedTaskData::colorText()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QFETCH(QString, written);
    SharedTaskData task;
    task.setColorFromString(text);
    QCOMPARE(task.color(), color);
    QCOMPARE(task.colorAsString(), written);
    // The project record must read and write each text exactly as the task record does.
    SharedProjectData project;
    project.setColorFromString(text);
    QCOMPARE(project.color(), color);
    QCOMPARE(project.colorAsString(), written);
}

void tst_SharedTaskData::settersSignalOnlyDifferences()
{
    SharedTaskData record;
    QSignalSpy changed(&record, &SharedTaskData::changed);
    // These four calls pass what a new record already holds, so none may signal.
    record.setName(QString());
    record.setColor(QColor());
    record.setTags(QJsonArray());
    record.setActive(false);
    QCOMPARE(changed.count(), 0);

    record.setColorFromString(QStringLiteral("ff0000"));
    record.setColor(QColor(255, 0, 0));
    // The text and the QColor name the same opaque red, so only the first call counts.
    QCOMPARE(changed.count(), 1);
    record.setTags(QJsonArray{"a", "b"});
    record.setTags(QJsonArray{"a", "b"});
    record.setTags(QJsonArray{"b", "a"});
    // The spy is never cleared: one from the colour, plus two from the tags. The repeated a, b is
    // silent, while b, a is a difference.
    QCOMPARE(changed.count(), 3);
    record.setStatus(TaskSemantics::Closed);
    record.setStatus(TaskSemantics::Closed);
    record.setPriority(TaskSemantics::Low);
    // Three so far, plus one for Closed, whose repeat is silent, and one for Low.
    QCOMPARE(changed.count(), 5);

    SharedProjectData project;
    QSignalSpy projectChanged(&project, &SharedProjectData::changed);
    project.setEstimatedEffort(0);
    project.setEstimatedEffort(60);
    project.setEstimatedEffort(60);
    // Zero is the initial effort and the second 60 changes nothing, which leaves one signal.
    QCOMPARE(projectChanged.count(), 1);
}

void tst_SharedTaskData::equality_data()
{
    // Holds only the keys that differ from taskObject(); "taskEqual" is the result expected for
    // tasks.
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<bool>("taskEqual");
    QTest::newRow("nothing") << QJsonObject() << true;
    // The base object's offers are empty, so this turns hasOffers from false to true.
    QTest::newRow("hasOffers") << QJsonObject{{"offers", QJsonArray{QJsonObject{{"status", "paid"}}}}} << false;
    QTest::newRow("tag order") << QJsonObject{{"tags", QJsonArray{QJsonObject{{"name", "a"}}, QJsonObject{{"name", "b"}}}}}
                               << false;
    QTest::newRow("active") << QJsonObject{{"active", false}} << false;
    // Same red, but alpha 255 instead of 128.
    QTest::newRow("colour alpha") << QJsonObject{{"color", "ff0000"}} << false;
}

void tst_SharedTaskData::equality()
{
    QFETCH(QJsonObject, change);
    QFETCH(bool, taskEqual);
    QJsonObject changed = taskObject();
    // insert() overwrites a key that is already there, so the other fields stay equal in both
    // records.
    for (auto it = change.begin(); it != change.end(); ++it)
        changed.insert(it.key(), it.value());
    SharedTaskData a;
    SharedTaskData b;
    a.fromJson(taskObject());
    b.fromJson(changed);
    QCOMPARE(a == b, taskEqual);

    // Projects have no active state and no tags.
    SharedProjectData p;
    SharedProjectData q;
    p.fromJson(taskObject());
    q.fromJson(changed);
    // For the "active" row taskEqual is false, yet the key is one projects ignore, so they must
    // compare equal. For "hasOffers" neither exception applies and they must differ.
    const bool projectEqual = taskEqual || change.contains("active") || change.contains("tags");
    QCOMPARE(p == q, projectEqual);
}

// The moc output is included after this because the Q_OBJECT class is declared in a source file,
// not in a header.
QTEST_MAIN(tst_SharedTaskData)
#include "tst_sharedtaskdata.moc"
