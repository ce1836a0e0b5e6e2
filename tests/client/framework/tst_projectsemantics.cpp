// The project vocabulary read from the application's status and priority registries, where the
// client's names and the server's differ ("pending" is InProgress, Open shows as "In Planung").

#include "framework/projectsemantics.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QTest>

// Checks the mapping between a project's status or priority and its wire value, German text, icon
// and weight. All tests read one shared instance, which initTestCase() must precede with the
// installed application, because that instance reads its tables once. Rows carry plain numbers
// that the tests cast back to the enum types, so that combinations and values outside the enums
// can be tried as well.
class tst_ProjectSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void statusFromValue_data();
    void statusFromValue();
    void statusForms_data();
    void statusForms();
    void priorityForms_data();
    void priorityForms();
    void icons();
};

void tst_ProjectSemantics::initTestCase()
{
    // Before the first instance(): the tables are read once.
    OrvoAccount::installApplication();
}

void tst_ProjectSemantics::statusFromValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("status");
    // Statuses of the server that projects do not have, other capitalisation, nothing.
    QTest::newRow("planned") << "planned" << 0;
    QTest::newRow("review") << "review" << 0;
    // The lookup respects case: "open" is a status, "Open" gives 0 like any unknown text.
    QTest::newRow("Open") << "Open" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_ProjectSemantics::statusFromValue()
{
    QFETCH(QString, value);
    QFETCH(int, status);
    QCOMPARE(int(ProjectSemantics::instance()->statusFromValue(value)), status);
}

void tst_ProjectSemantics::statusForms_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::newRow("none") << int(ProjectSemantics::None) << "" << "" << "";
    QTest::newRow("open") << int(ProjectSemantics::Open) << "open" << "In Planung" << "community/math-compass";
    QTest::newRow("in progress") << int(ProjectSemantics::InProgress) << "pending" << "In Bearbeitung"
                                 << "community/update";
    QTest::newRow("paused") << int(ProjectSemantics::Paused) << "paused" << "Pausiert"
                            << "community/motion-pause-outline";
    QTest::newRow("closed") << int(ProjectSemantics::Closed) << "closed" << "Abgeschlossen" << "community/check-all";
    QTest::newRow("deprecated") << int(ProjectSemantics::Deprecated) << "deprecated" << "Veraltet"
                                << "community/minus-circle-outline";
    // A finder's mask of two statuses is no one status.
    QTest::newRow("mask") << int(ProjectSemantics::Open | ProjectSemantics::Closed) << "" << "" << "";
}

// Goes from the status to its three forms and back again. Rows with an empty value skip the way
// back, as the mask could not be recovered from an empty string.
void tst_ProjectSemantics::statusForms()
{
    QFETCH(int, status);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    const auto* semantics = ProjectSemantics::instance();
    const auto typed = ProjectSemantics::Status(status);
    QCOMPARE(ProjectSemantics::valueFromStatus(typed), value);
    QCOMPARE(semantics->statusText(typed), text);
    QCOMPARE(semantics->iconSourceFromStatus(typed), icon);
    // Back from the wire: each status reads as itself.
    if (!value.isEmpty())
        QCOMPARE(int(semantics->statusFromValue(value)), status);
}

void tst_ProjectSemantics::priorityForms_data()
{
    QTest::addColumn<int>("priority");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("weight");
    QTest::newRow("unknown") << int(ProjectSemantics::Unknown) << "" << "" << 0;
    QTest::newRow("low") << int(ProjectSemantics::Low) << "low" << "Niedrig" << 1;
    QTest::newRow("normal") << int(ProjectSemantics::Normal) << "normal" << "Normal" << 2;
    QTest::newRow("high") << int(ProjectSemantics::High) << "high" << "Hoch" << 3;
    QTest::newRow("critical") << int(ProjectSemantics::Critical) << "critical" << "Kritisch" << 4;
    // One past the highest priority must act like an unknown one, with weight 0 and empty texts,
    // and must not read beyond the table.
    QTest::newRow("beyond") << 5 << "" << "" << 0;
}

void tst_ProjectSemantics::priorityForms()
{
    QFETCH(int, priority);
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(int, weight);
    const auto* semantics = ProjectSemantics::instance();
    const auto typed = ProjectSemantics::Priority(priority);
    QCOMPARE(ProjectSemantics::valueFromPriority(typed), value);
    QCOMPARE(semantics->priorityText(typed), text);
    QCOMPARE(semantics->priorityWeight(typed), weight);
    // The count leaves out Unknown, so it equals the highest weight.
    QCOMPARE(semantics->priorityCount(), 4);
    // An empty value reads back as 0, so the row with 5 does not return to its own number.
    QCOMPARE(int(semantics->priorityFromValue(value)), value.isEmpty() ? 0 : priority);
}

void tst_ProjectSemantics::icons()
{
    // Each names a picture of the control library's icon set.
    const auto* semantics = ProjectSemantics::instance();
    QStringList names = {semantics->projectIcon(), semantics->createProjectIcon(), semantics->attachProjectIcon()};
    // Shifting by one bit visits each status only as long as their values are successive powers of
    // two from Open to Deprecated. A status added after Deprecated would need a new upper bound
    // here.
    for (int status = ProjectSemantics::Open; status <= ProjectSemantics::Deprecated; status <<= 1)
        names << semantics->iconSourceFromStatus(ProjectSemantics::Status(status));
    // The names carry neither folder ending nor extension, so the resource path is put together
    // here. An empty name would fail too, since no file is called just ".svg".
    for (const QString& name : names)
        QVERIFY2(QFile::exists(QStringLiteral(":/OrvoClientMaterial/icons/%1.svg").arg(name)), qPrintable(name));
}

QTEST_MAIN(tst_ProjectSemantics)
#include "tst_projectsemantics.moc"
