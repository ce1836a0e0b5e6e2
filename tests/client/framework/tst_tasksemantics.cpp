// The task vocabulary read from the application's status and priority registries: every server
// name the client knows, the texts that name none, and each status's and priority's way back to
// the server with its German text, icon and weight.

#include "support/orvoaccount.h"
#include "tasks/opentask.h"
#include "framework/tasksemantics.h"

#include <QFile>
#include <QTest>

// Checks TaskSemantics in both directions: server names become enum values through the shared
// instance(), and enum values lead back to names, German texts, icon paths and weights. The
// application has to be installed before any other slot touches that instance, which is why this
// happens in initTestCase. Most slots take their rows from a partner ending in _data, where names
// without a match are expected to give None or Unknown. The last two check that the icons exist as
// resources and that the editors made through the meta-object system are separate and owned.
class tst_TaskSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void status_data();
    void status();
    void noValueForNoneOrSeveralStatuses();
    void priority_data();
    void priority();
    void statusForms_data();
    void statusForms();
    void priorityForms_data();
    void priorityForms();
    void icons();
    void makeOpenTask();
};

void tst_TaskSemantics::initTestCase()
{
    // Before the first instance(): the tables are read once.
    OrvoAccount::installApplication();
}

void tst_TaskSemantics::status_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    // The enum value is cast because the column is declared as int, and Qt Test insists on the
    // exact column type. The plain literals are fine, as Qt Test turns a const char* into a
    // QString.
    QTest::newRow("open") << "open" << int(TaskSemantics::Open);
    QTest::newRow("pending") << "pending" << int(TaskSemantics::InProgress);
    QTest::newRow("review") << "review" << int(TaskSemantics::ForReview);
    QTest::newRow("paused") << "paused" << int(TaskSemantics::Paused);
    QTest::newRow("closed") << "closed" << int(TaskSemantics::Closed);
    QTest::newRow("deferred") << "deferred" << int(TaskSemantics::Deferred);
    QTest::newRow("deprecated") << "deprecated" << int(TaskSemantics::Deprecated);
    // Statuses of other entities, other capitalisation, nothing.
    QTest::newRow("planned") << "planned" << int(TaskSemantics::None);
    QTest::newRow("paid") << "paid" << int(TaskSemantics::None);
    QTest::newRow("Open") << "Open" << int(TaskSemantics::None);
    QTest::newRow("empty") << "" << int(TaskSemantics::None);
}

void tst_TaskSemantics::status()
{
    QFETCH(QString, value);
    QFETCH(int, status);
    // Several inputs, such as "planned", "paid" and "Open", all give None, so None cannot lead
    // back to the name it came from. The return trip is limited to the other rows.
    QCOMPARE(int(TaskSemantics::instance()->statusFromValue(value)), status);
    // And back, for the names of task statuses.
    if (status != TaskSemantics::None)
        QCOMPARE(TaskSemantics::valueFromStatus(TaskSemantics::Status(status)), value);
}

void tst_TaskSemantics::noValueForNoneOrSeveralStatuses()
{
    QCOMPARE(TaskSemantics::valueFromStatus(TaskSemantics::None), QString());
    // The mask equals neither of its two statuses. The lookup has to compare whole values: one
    // that tested single bits would answer "open" or "pending" here.
    QCOMPARE(TaskSemantics::valueFromStatus(TaskSemantics::Status(TaskSemantics::Open | TaskSemantics::InProgress)),
             QString());
    // 128 is a single bit, unlike the mask above, yet it has no name either: being one bit is not
    // enough, the value must be a known status.
    QCOMPARE(TaskSemantics::valueFromStatus(TaskSemantics::Status(128)), QString());
}

void tst_TaskSemantics::priority_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("priority");
    QTest::newRow("low") << "low" << int(TaskSemantics::Low);
    QTest::newRow("normal") << "normal" << int(TaskSemantics::Normal);
    QTest::newRow("high") << "high" << int(TaskSemantics::High);
    QTest::newRow("critical") << "critical" << int(TaskSemantics::Critical);
    // Matching is exact, and a name that differs just in its capital letter gives Unknown instead
    // of falling back to a real priority such as Normal.
    QTest::newRow("High") << "High" << int(TaskSemantics::Unknown);
    QTest::newRow("empty") << "" << int(TaskSemantics::Unknown);
}

void tst_TaskSemantics::priority()
{
    QFETCH(QString, value);
    QFETCH(int, priority);
    QCOMPARE(int(TaskSemantics::instance()->priorityFromValue(value)), priority);
}

void tst_TaskSemantics::statusForms_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    // None has a text to show although it has no server name and no icon, so an empty value does
    // not imply an empty text. The mask row at the end differs: all three are empty there.
    QTest::newRow("none") << int(TaskSemantics::None) << "" << "Keine Änderung" << "";
    QTest::newRow("open") << int(TaskSemantics::Open) << "open" << "Offen" << "community/location-exit";
    // The enum name and the server's name differ here: InProgress travels as "pending", and
    // ForReview below as "review". Neither can be derived from the other.
    QTest::newRow("in progress") << int(TaskSemantics::InProgress) << "pending" << "In Bearbeitung"
                                 << "community/update";
    QTest::newRow("for review") << int(TaskSemantics::ForReview) << "review" << "Zur Ansicht"
                                << "community/eye-outline";
    QTest::newRow("paused") << int(TaskSemantics::Paused) << "paused" << "Pausiert"
                            << "community/motion-pause-outline";
    QTest::newRow("closed") << int(TaskSemantics::Closed) << "closed" << "Abgeschlossen"
                            << "community/checkbox-marked-circle-outline";
    QTest::newRow("deferred") << int(TaskSemantics::Deferred) << "deferred" << "Aufgeschoben"
                              << "community/stop-circle-outline";
    QTest::newRow("deprecated") << int(TaskSemantics::Deprecated) << "deprecated" << "Veraltet"
                                << "community/minus-circle-outline";
    // A finder's mask of two statuses is no one status.
    QTest::newRow("mask") << int(TaskSemantics::Open | TaskSemantics::InProgress) << "" << "" << "";
}

void tst_TaskSemantics::statusForms()
{
    QFETCH(int, status);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    const auto* semantics = TaskSemantics::instance();
    const auto typed = TaskSemantics::Status(status);
    QCOMPARE(TaskSemantics::valueFromStatus(typed), value);
    QCOMPARE(semantics->statusText(typed), text);
    QCOMPARE(semantics->iconSourceFromStatus(typed), icon);
    // An empty name reads back as None, which would not equal the status of the mask row, so the
    // way back is checked for named statuses alone.
    if (!value.isEmpty())
        QCOMPARE(int(semantics->statusFromValue(value)), status);
}

void tst_TaskSemantics::priorityForms_data()
{
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("weight");
    // Weights rise with urgency from 1 for low to 4 for critical. Unknown weighs 0 and so ranks
    // below every real priority.
    QTest::newRow("unknown") << int(TaskSemantics::Unknown) << "" << "" << 0;
    QTest::newRow("low") << int(TaskSemantics::Low) << "low" << "Niedrig" << 1;
    QTest::newRow("normal") << int(TaskSemantics::Normal) << "normal" << "Normal" << 2;
    QTest::newRow("high") << int(TaskSemantics::High) << "high" << "Hoch" << 3;
    QTest::newRow("critical") << int(TaskSemantics::Critical) << "critical" << "Kritisch" << 4;
    // A number past the known priorities is treated like Unknown. It gets weight 0 and does not
    // outrank Critical with its 4.
    QTest::newRow("beyond") << 5 << "" << "" << 0;
}

void tst_TaskSemantics::priorityForms()
{
    QFETCH(int, priority);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(int, weight);
    const auto* semantics = TaskSemantics::instance();
    const auto typed = TaskSemantics::Priority(priority);
    QCOMPARE(TaskSemantics::valueFromPriority(typed), value);
    QCOMPARE(semantics->priorityText(typed), text);
    QCOMPARE(semantics->priorityWeight(typed), weight);
    // The count leaves out Unknown and equals the highest weight, so a weight divided by it runs
    // from 0/4 to 4/4. It does not depend on the row.
    QCOMPARE(semantics->priorityCount(), 4);
}

void tst_TaskSemantics::icons()
{
    // Each names a picture of the control library's icon set.
    const auto* semantics = TaskSemantics::instance();
    QStringList names = {semantics->taskIcon(), semantics->createTaskIcon(), semantics->attachTaskIcon()};
    // None is left out because its icon is empty by design, which would make the path below end in
    // "icons/.svg".
    for (TaskSemantics::Status status : {TaskSemantics::Open, TaskSemantics::InProgress, TaskSemantics::ForReview,
                                         TaskSemantics::Paused, TaskSemantics::Closed, TaskSemantics::Deferred,
                                         TaskSemantics::Deprecated})
        names << semantics->iconSourceFromStatus(status);
    // The names carry neither resource prefix nor suffix: "community/update" is looked up as
    // ":/OrvoClientMaterial/icons/community/update.svg". QVERIFY2 prints the name, since the loop
    // alone would not tell which icon is absent.
    for (const QString& name : names)
        QVERIFY2(QFile::exists(QStringLiteral(":/OrvoClientMaterial/icons/%1.svg").arg(name)), qPrintable(name));
}

void tst_TaskSemantics::makeOpenTask()
{
    // Called the way QML calls it: a new editor on every call, owned by the given parent.
    OpenTask::installFactory();
    // Declared outside the calls so that it outlives both editors' checks; as their QObject parent
    // it deletes them when the function ends.
    QObject parent;
    OpenTask* first = nullptr;
    OpenTask* second = nullptr;
    // The method is found by its name and the spelled argument types at run time, so a rename
    // compiles and then makes invokeMethod return false. Within one thread the call is direct, so
    // first is filled when it returns.
    QVERIFY(QMetaObject::invokeMethod(TaskSemantics::instance(), "makeOpenTask", Q_RETURN_ARG(OpenTask*, first),
                                      Q_ARG(QObject*, &parent)));
    QVERIFY(QMetaObject::invokeMethod(TaskSemantics::instance(), "makeOpenTask", Q_RETURN_ARG(OpenTask*, second),
                                      Q_ARG(QObject*, &parent)));
    // A successful invokeMethod says just that the call took place. The pointers are checked
    // before they are dereferenced below, and their inequality rules out one shared editor.
    QVERIFY(first && second && first != second);
    QCOMPARE(first->parent(), &parent);
    QCOMPARE(second->parent(), &parent);
    QVERIFY(first->taskGuid().isEmpty());
}

QTEST_MAIN(tst_TaskSemantics)
#include "tst_tasksemantics.moc"
