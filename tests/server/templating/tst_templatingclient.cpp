// TemplatingClient against a stand-in that takes the name "TemplatingServer" in the session: the
// requests it sends, the signal each answer becomes, and that failures and templating pushes
// raise no answer signal. The real module's answers are in tst_templatingfunctions.

#include "protocol/pushevent.h"
#include "serialization/modifyinstructions.h"
#include "support/accountusers.h"
#include "support/serverpeer.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/testserversetup.h"
#include "templating/templatingclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace AppServer;

namespace {

const QString Password = QStringLiteral("pw");
const QString Module = QStringLiteral("TemplatingServer");
// The id the client uses on its own side for what goes over the wire as "task": an answered
// entityType of "task" must come back as 7, and an import called with 7 must send "task".
constexpr int TaskType = 7;

// Every signal of a TemplatingClient in order, as its name followed by its arguments.
class TemplatingSignals : public SignalLog
{
public:
    // Signals emitted before this log exists are lost, so each test builds it before sending its
    // request. Failures go into the same log as the two answer signals, which lets one comparison
    // show both what came and that nothing came ahead of it.
    explicit TemplatingSignals(TemplatingClient* client)
    {
        record(client, &TemplatingClient::onEntityExported);
        record(client, &TemplatingClient::onEntityImported);
        recordFailures(client);
    }
};

} // namespace

class TestTemplatingClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void exportSendsTheGuidAndAnswersTheType();
    void importSendsTypeContentAndInstructions_data();
    void importSendsTypeContentAndInstructions();
    void failedAnswersRaiseOnlyTheError_data();
    void failedAnswersRaiseOnlyTheError();
    void templatingPushesRaiseNothing();

private:
    TemplatingClient* client(const QStringList& extraIds = {});

    // Save and Delete belong in this list although no test requests them:
    // templatingPushesRaiseNothing raises its pushes under these two names.
    StandInServer m_standIn{Module,
                            {"TemplatingExportEntity", "TemplatingImportEntity", "TemplatingList", "TemplatingApply",
                             "TemplatingLoad", "TemplatingSave", "TemplatingDelete"}};
};

void TestTemplatingClient::initTestCase()
{
    // A null pointer means that nothing is missing. Skipping here, in initTestCase, makes Qt Test
    // skip every test function of the class.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    // Creates the account that client() logs in with. An empty result from createUser turns into
    // false, so the setup reports the failure.
    QVERIFY(m_standIn.start([](Database* db) {
        return !AccountUsers::createUser(db, QStringLiteral("ann"), Password).isEmpty();
    }));
}

// Qt Test runs this before every test function and again before every data row, so an answer
// scripted for one row is not left for the next.
void TestTemplatingClient::init()
{
    m_standIn.script->clear();
}

void TestTemplatingClient::cleanupTestCase()
{
    m_standIn.stop();
}

// Callers check the pointer with QVERIFY before they use it, and call setDone() on the client once
// they have compared its signals.
TemplatingClient* TestTemplatingClient::client(const QStringList& extraIds)
{
    return m_standIn.client<TemplatingClient>(QStringLiteral("ann"), Password, true, extraIds);
}

void TestTemplatingClient::exportSendsTheGuidAndAnswersTheType()
{
    // The nested child task makes the comparison cover lists and maps inside the entity, not just
    // its top-level values.
    const QVariantMap task{{"name", "tp"}, {"childTasks", QVariantList{QVariantMap{{"name", "sub"}}}}};
    m_standIn.script->answer("TemplatingExportEntity", {{"serializedEntity", task}, {"entityType", "task"}});
    TemplatingClient* templating = client();
    QVERIFY(templating);
    TemplatingSignals seen(templating);
    templating->exportEntity("{t1}");
    // The type comes back as the id that importEntity takes.
    QCOMPARE(seen.take(1), QList<QVariantList>({{"onEntityExported", TaskType, QJsonObject::fromVariantMap(task)}}));
    templating->setDone();

    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    // QCOMPARE leaves the test on a mismatch, so first() below is never reached with an empty
    // list.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().function, QStringLiteral("TemplatingExportEntity"));
    // Compares the whole map, so a parameter sent besides the guid would fail too.
    QCOMPARE(received.first().values, QVariantMap({{"guid", "{t1}"}}));
}

void TestTemplatingClient::importSendsTypeContentAndInstructions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QJsonObject>("instructions");
    QTest::newRow("task without instructions") << TaskType << "task" << QJsonObject();
    QTest::newRow("project with a new name")
        << 8 << "project" << QJsonObject{{"setProperties", QJsonObject{{"name", "copy"}}}};
    // An unknown id goes out as an empty name; the server answers that it made nothing.
    QTest::newRow("unknown type") << 999 << "" << QJsonObject();
}

void TestTemplatingClient::importSendsTypeContentAndInstructions()
{
    QFETCH(int, type);
    QFETCH(QString, typeName);
    QFETCH(QJsonObject, instructions);
    const QJsonObject content{{"name", "tp"}, {"priority", "high"}};
    // The answer repeats the row's type name, so the unknown type is answered with an empty
    // entityType.
    m_standIn.script->answer("TemplatingImportEntity", {{"entityType", typeName}, {"guid", "{n1}"}});
    TemplatingClient* templating = client();
    QVERIFY(templating);
    TemplatingSignals seen(templating);
    templating->importEntity(type, content, ModifyInstructions::fromJson(instructions));
    // With type 7 the name "task" goes out and comes back as 7; with 999 the empty name comes back
    // as 0, not as 999.
    QCOMPARE(seen.take(1), QList<QVariantList>({{"onEntityImported", typeName.isEmpty() ? 0 : type, "{n1}"}}));
    templating->setDone();

    const StandInScript::Request received = m_standIn.takeOneReceived();
    QCOMPARE(received.function, QStringLiteral("TemplatingImportEntity"));
    QCOMPARE(received.values.value("type").toString(), typeName);
    QCOMPARE(QJsonObject::fromVariantMap(received.values.value("content").toMap()), content);
    // The expected side takes the same way through ModifyInstructions as the sent one, so the
    // row's JSON need not already be in the form that toJson() writes.
    QCOMPARE(QJsonObject::fromVariantMap(received.values.value("modifyInstructions").toMap()),
             ModifyInstructions::fromJson(instructions).toJson());
}

void TestTemplatingClient::failedAnswersRaiseOnlyTheError_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("code");
    QTest::newRow("export without result") << "TemplatingExportEntity" << 5;
    QTest::newRow("export refused") << "TemplatingExportEntity" << 6;
    QTest::newRow("import of empty content") << "TemplatingImportEntity" << 3;
    QTest::newRow("import that made nothing") << "TemplatingImportEntity" << 5;
}

void TestTemplatingClient::failedAnswersRaiseOnlyTheError()
{
    QFETCH(QString, function);
    QFETCH(int, code);
    // The answer carries a type and a guid despite its error code. A client that ignored the code
    // would have enough to raise onEntityImported with 7 and "{n1}", and the test would see it.
    m_standIn.script->answer(function, {{"entityType", "task"}, {"guid", "{n1}"}}, code);
    TemplatingClient* templating = client();
    QVERIFY(templating);
    TemplatingSignals seen(templating);
    if (function == QLatin1String("TemplatingExportEntity"))
        templating->exportEntity("{t1}");
    else
        templating->importEntity(TaskType, QJsonObject{{"name", "x"}}, ModifyInstructions());
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigError"}}));
    // Nothing else follows the error.
    QTest::qWait(100);
    // The error was already taken from the log above, so anything found here is a further signal.
    QCOMPARE(seen.take(0, 0), QList<QVariantList>());
    templating->setDone();
}

// That a signal stays away cannot be waited for directly, so an ordinary import follows the
// pushes: a signal raised by either push would stand before onEntityImported in the log and break
// the comparison. The check of the ids depends on their order, with Delete before Save.
void TestTemplatingClient::templatingPushesRaiseNothing()
{
    // The client listens to its mapped pushes, as the stand-in sets it up.
    QCOMPARE(TemplatingClient::pushIds(),
             QStringList({PushEvent::makeId(Module, "TemplatingDelete", "TemplateDeleted"),
                          PushEvent::makeId(Module, "TemplatingSave", "TemplateModified")}));
    TemplatingClient* templating = client();
    QVERIFY(templating);
    TemplatingSignals seen(templating);
    QCOMPARE(m_standIn.raise("TemplatingSave", "TemplateModified", {{"guid", "{x1}"}}), 0);
    QCOMPARE(m_standIn.raise("TemplatingDelete", "TemplateDeleted", {{"guid", "{x1}"}}), 0);
    // A request after the pushes: its answer is the first signal.
    m_standIn.script->answer("TemplatingImportEntity", {{"entityType", "task"}, {"guid", "{n1}"}});
    templating->importEntity(TaskType, QJsonObject{{"name", "x"}}, ModifyInstructions());
    QCOMPARE(seen.take(1), QList<QVariantList>({{"onEntityImported", TaskType, "{n1}"}}));
    templating->setDone();
}

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included here,
// after the declaration.
QTEST_MAIN(TestTemplatingClient)
#include "tst_templatingclient.moc"
