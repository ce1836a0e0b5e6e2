// TagClient against a real server: the requests it sends and the one signal each answer
// becomes, first against a stand-in that takes the name "TagServer" in one session (it records
// what arrives and answers as scripted, also what the real module never answers), then a round
// trip through the real module.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/parameternames.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/testserversetup.h"
#include "tags/tagclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace AppServer;

namespace {

constexpr qint32 TaskType = 7;
// Shared by the account that initTestCase creates and the logins in client(); the two must match
// or no session opens.
const QString Password = QStringLiteral("pw");

// Every signal of a TagClient in order, as its name followed by its arguments.
class TagSignals : public SignalLog
{
public:
    // Connects before any request goes out, so nothing is missed. An entry holds the signal's name
    // first, then its arguments: sigTagList gives {"sigTagList", array}, sigTagsSaved just its
    // name. A signal left out here would go unnoticed by every test that compares the log.
    explicit TagSignals(TagClient* client)
    {
        record(client, &TagClient::sigTagList);
        record(client, &TagClient::sigTagsLoaded);
        record(client, &TagClient::sigTagsSaved);
        record(client, &TagClient::sigGetTagProperties);
        recordFailures(client);
    }
};

// Hands an answer of any kind to the module, as the base does for an OK answer.
class AnswerProbe : public TagClient
{
public:
    // Built with empty login data and a null second argument: the probe is fed by hand and sends
    // no request.
    AnswerProbe()
        : TagClient(AuthData(), nullptr)
    {
    }
    // There is no answer object to pass, so the test uses it just for unknown kinds and for
    // SaveTags, whose signal carries no arguments.
    void answer(int kind) { response(nullptr, kind); }
};

} // namespace

class TestTagClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void requestForms_data();
    void requestForms();
    void requestsSendTheirParameters();
    void answersBecomeOneSignalEach();
    void errorAnswersEmitOnlyTheError();
    void unknownKindEmitsNothing();
    void roundTripThroughTheTagModule();

private:
    // A client of a new session of user; the session uses the stand-in when scripted.
    TagClient* client(const QString& user, bool scripted);

    // The four functions are the ones TagClient's requests arrive as; listTags and resolveTag
    // share "TagList".
    StandInServer m_standIn{QStringLiteral("TagServer"), {"TagList", "TagLoad", "TagSave", "TagGetProperties"}};
    // Guid of the one real task, set during setup and used by the round trip. The scripted tests
    // get by with made-up guids such as "{o1}".
    QString m_task;
};

void TestTagClient::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    // The callback fills the database; returning false, on an empty guid for the user or the task,
    // fails the whole setup. "ann" needs "write_tags" besides "write_task" because the round trip
    // saves names that do not exist as tags yet.
    QVERIFY(m_standIn.start([this](Database* db) {
        if (AccountUsers::createUser(db, QStringLiteral("ann"), Password,
                                     {QStringLiteral("login"), QStringLiteral("write_task"), QStringLiteral("write_tags")})
                .isEmpty())
            return false;
        m_task = Utility::SqlUtil(db).createEntity(nullptr, TaskType, nullptr, nullptr, TestServer::adminGuid());
        return !m_task.isEmpty();
    }));
}

void TestTagClient::init()
{
    // Runs before each test and each data row. requestForms expects exactly one received request
    // per row, and errorAnswersEmitOnlyTheError expects an empty answer from "TagGetProperties",
    // for which the test before it scripted objects.
    m_standIn.script->clear();
}

void TestTagClient::cleanupTestCase()
{
    m_standIn.stop();
}

TagClient* TestTagClient::client(const QString& user, bool scripted)
{
    // Callers check the result for null before using it and call setDone() when finished instead
    // of deleting it.
    return m_standIn.plainClient<TagClient>(user, Password, scripted);
}

void TestTagClient::requestForms_data()
{
    QTest::addColumn<bool>("resolve");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("list without filter") << false << "" << QStringList{"properties"};
    QTest::newRow("list with filter") << false << "al" << QStringList{"properties", "filter"};
    // A blank is not empty: the filter is sent as it stands, without trimming.
    QTest::newRow("list with a blank filter") << false << " " << QStringList{"properties", "filter"};
    // The empty name has to be sent. Without "tagName" the request would look like the unfiltered
    // list of the first row.
    QTest::newRow("resolve an empty name") << true << "" << QStringList{"properties", "tagName"};
    QTest::newRow("resolve a name") << true << "alpha" << QStringList{"properties", "tagName"};
}

void TestTagClient::requestForms()
{
    QFETCH(bool, resolve);
    QFETCH(QString, text);
    QFETCH(QStringList, names);

    const QStringList properties{"name"};
    // Compares the order of the names too, first on the parameters as built; the rest of the test
    // checks the values that arrive over the wire.
    QCOMPARE(parameterNames(resolve ? TagClient::resolveTagParams(text, properties)
                                    : TagClient::listTagsParams(text, properties)),
             names);
    TagClient* tags = client("ann", true);
    QVERIFY(tags);
    TagSignals seen(tags);
    if (resolve)
        tags->resolveTag(text, properties);
    else
        tags->listTags(text, properties);
    // Nothing is scripted, so the answer brings no objects and the signal carries an empty array.
    // Waiting for it also ensures that the request has been recorded.
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTagList", QJsonArray()}}));
    tags->setDone();

    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().function, QStringLiteral("TagList"));
    QVariantMap expected{{"properties", properties}};
    // The last name is the one that carries the text: "list with filter" expects properties =
    // ["name"] and filter = "al". With a single name, properties must arrive alone.
    if (names.size() > 1)
        expected.insert(names.last(), text);
    QCOMPARE(received.first().values, expected);
}

void TestTagClient::requestsSendTheirParameters()
{
    TagClient* tags = client("ann", true);
    QVERIFY(tags);
    TagSignals seen(tags);
    const QJsonArray elements{QJsonObject{{"name", "alpha"}}, QJsonObject{{"guid", "{t1}"}}};
    // One after the other: answers of one module may come in any order.
    tags->loadTags("{o1}");
    QCOMPARE(seen.take(1).size(), 1);
    tags->saveTags("{o1}", elements);
    QCOMPARE(seen.take(1).size(), 1);
    tags->saveTags("{o1}", QJsonArray());
    QCOMPARE(seen.take(1).size(), 1);
    tags->getTagProperties({"{t1}", "{t2}"}, {"name"});
    QCOMPARE(seen.take(1).size(), 1);
    tags->setDone();

    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    const QList<QPair<QString, QVariantMap>> expected{
        {"TagLoad", {{"guid", "{o1}"}}},
        {"TagSave", {{"guid", "{o1}"}, {"tags", elements.toVariantList()}}},
        // An empty list still travels as a list: the server then detaches every tag.
        {"TagSave", {{"guid", "{o1}"}, {"tags", QVariantList()}}},
        {"TagGetProperties", {{"guids", QStringList{"{t1}", "{t2}"}}, {"properties", QStringList{"name"}}}},
    };
    // Guards the indexing below. The order is that of sending, as each request was answered before
    // the next went out.
    QCOMPARE(received.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(received.at(i).function, expected.at(i).first);
        QCOMPARE(received.at(i).values, expected.at(i).second);
    }
    // Index 2 is the save with the empty array. Its type is checked by itself, so that it is
    // certain to have arrived as a list.
    QCOMPARE(received.at(2).values.value("tags").userType(), int(QMetaType::QVariantList));
}

void TestTagClient::answersBecomeOneSignalEach()
{
    const QVariantList objects{QVariantMap{{"guid", "{t1}"}, {"name", "alpha"}}};
    // The same objects in the two forms needed: variants for the script, JSON for the signal.
    const QJsonArray array = QJsonArray::fromVariantList(objects);
    TagClient* tags = client("ann", true);
    QVERIFY(tags);
    TagSignals seen(tags);
    const auto answerOf = [&](const QString& function, const QVariantMap& answer,
                              const std::function<void()>& request) {
        m_standIn.script->answer(function, answer);
        request();
        return seen.take(1);
    };
    QCOMPARE(answerOf("TagList", {{"objects", objects}}, [tags] { tags->listTags("al", {}); }),
             QList<QVariantList>({{"sigTagList", array}}));
    // Same function and same signal as listTags: a receiver cannot tell from the signal which of
    // the two was asked.
    QCOMPARE(answerOf("TagList", {{"objects", objects}}, [tags] { tags->resolveTag("alpha", {}); }),
             QList<QVariantList>({{"sigTagList", array}}));
    QCOMPARE(answerOf("TagLoad", {{"tags", objects}}, [tags] { tags->loadTags("{o1}"); }),
             QList<QVariantList>({{"sigTagsLoaded", array}}));
    // An answer without "tags" still gives the signal, with an empty array, so a receiver is not
    // left waiting.
    QCOMPARE(answerOf("TagLoad", {}, [tags] { tags->loadTags("{o1}"); }),
             QList<QVariantList>({{"sigTagsLoaded", QJsonArray()}}));
    // The tags in this answer are not passed on; sigTagsSaved has no arguments.
    QCOMPARE(answerOf("TagSave", {{"tags", objects}}, [tags] { tags->saveTags("{o1}", {}); }),
             QList<QVariantList>({{"sigTagsSaved"}}));
    QCOMPARE(answerOf("TagGetProperties", {{"objects", objects}}, [tags] { tags->getTagProperties({"{t1}"}, {}); }),
             QList<QVariantList>({{"sigGetTagProperties", array}}));
    tags->setDone();
}

void TestTagClient::errorAnswersEmitOnlyTheError()
{
    TagClient* tags = client("ann", true);
    QVERIFY(tags);
    TagSignals seen(tags);
    // Two different codes, both expected to end as the same sigError entry.
    m_standIn.script->answerCode("TagSave", DispatchResult::AccessDenied);
    m_standIn.script->answerCode("TagLoad", DispatchResult::ExecError);
    tags->saveTags("{o1}", QJsonArray{QJsonObject{{"name", "alpha"}}});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigError"}}));
    tags->loadTags("{o1}");
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigError"}}));
    // The next answer is the first signal after them.
    tags->getTagProperties({"{t1}"}, {});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigGetTagProperties", QJsonArray()}}));
    tags->setDone();
}

void TestTagClient::unknownKindEmitsNothing()
{
    AnswerProbe probe;
    TagSignals seen(&probe);
    probe.answer(4);
    probe.answer(-1);
    // A known kind as end marker: had one of the two calls before it emitted anything, that signal
    // would come first in the log.
    probe.answer(TagClient::SaveTags);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTagsSaved"}}));
}

// The steps build on each other: saving creates the tags, loading yields the guid that later steps
// compare and ask for, and the last save empties the task again.
void TestTagClient::roundTripThroughTheTagModule()
{
    TagClient* tags = client("ann", false);
    QVERIFY(tags);
    TagSignals seen(tags);

    tags->saveTags(m_task, QJsonArray{QJsonObject{{"name", "alpha"}}, QJsonObject{{"name", "beta"}}});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTagsSaved"}}));
    tags->loadTags(m_task);
    QList<QVariantList> answer = seen.take(1);
    QCOMPARE(answer.size(), 1);
    QCOMPARE(answer.first().value(0).toString(), QStringLiteral("sigTagsLoaded"));
    const QJsonArray loaded = answer.first().value(1).toJsonArray();
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded.at(0).toObject().value("name").toString(), QStringLiteral("alpha"));
    QCOMPARE(loaded.at(1).toObject().value("name").toString(), QStringLiteral("beta"));
    // Kept whole, guid included. The comparisons below therefore require TagList and
    // TagGetProperties, asked for "name", to give exactly the fields that TagLoad gave.
    const QJsonObject alpha = loaded.at(0).toObject();

    tags->resolveTag(QStringLiteral("alpha"), {"name"});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTagList", QJsonArray{alpha}}}));
    // Nothing is named "": not the recent list.
    tags->resolveTag(QString(), {"name"});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTagList", QJsonArray()}}));
    // A part of the name is enough for the filter: "alp" finds alpha and leaves out beta, where
    // resolveTag was given the full name.
    tags->listTags(QStringLiteral("alp"), {"name"});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTagList", QJsonArray{alpha}}}));
    tags->getTagProperties({alpha.value("guid").toString()}, {"name"});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigGetTagProperties", QJsonArray{alpha}}}));

    // Saving the empty list detaches both.
    tags->saveTags(m_task, QJsonArray());
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTagsSaved"}}));
    tags->loadTags(m_task);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTagsLoaded", QJsonArray()}}));
    // A refusal is the error only.
    tags->saveTags(QStringLiteral("{00000000-0000-4000-8000-0000000000ff}"), QJsonArray());
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigError"}}));
    tags->setDone();
}

// Runs on a QCoreApplication, so no display is needed; the signals and sockets need just its event
// loop.
QTEST_GUILESS_MAIN(TestTagClient)
#include "tst_tagclient.moc"
