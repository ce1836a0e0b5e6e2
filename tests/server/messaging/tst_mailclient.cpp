// MailClient against a real server: the requests it sends and the one signal each answer and
// push becomes, first against a stand-in that takes the name "MailServer" in one session (it
// records what arrives and answers as scripted, also what the real module never answers), then
// a round trip through the real module.

#include "messaging/mailclient.h"
#include "support/accountusers.h"
#include "support/parameternames.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/signallog.h"
#include "support/testserversetup.h"
#include "support/standinserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
const QString Password = QStringLiteral("pw");

// Takes its list by value, so the caller's list keeps its own order. Recorded requests hold their
// parameter names in sorted order, so expected names must be sorted before comparing: {"text",
// "srcMailGuid"} becomes {"srcMailGuid", "text"}.
QStringList sortedNames(QStringList names)
{
    names.sort();
    return names;
}

// Every signal of a MailClient in order, as its name followed by its arguments.
class MailSignals : public SignalLog
{
public:
    // Recording starts with construction, so each test builds this object before its first
    // request. A signal emitted earlier would be missing from the log. The argument order in the
    // expected lists is the order in the signal's declaration.
    explicit MailSignals(MailClient* client)
    {
        record(client, &MailClient::sigMailList);
        record(client, &MailClient::sigMailCreated);
        record(client, &MailClient::sigMailDeleted);
        record(client, &MailClient::sigGetMailProperties);
        record(client, &MailClient::sigSetMailProperties);
        record(client, &MailClient::sigSetFavoriteState);
        record(client, &MailClient::sigListConvo);
        record(client, &MailClient::sigListConvoItems);
        record(client, &MailClient::sigPushMailCreated);
        record(client, &MailClient::sigPushMailDeleted);
        record(client, &MailClient::sigPushMailModified);
        record(client, &MailClient::sigPushMailFavoriteStateChanged);
        // Failures go into the same log as the other signals. An unexpected error therefore takes
        // a place in the sequence and breaks the comparison instead of going unnoticed. A refused
        // request shows up as an entry holding just "sigError".
        recordFailures(client);
    }
};

} // namespace

class TestMailClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void createMailSendsOnlyWhatIsGiven_data();
    void createMailSendsOnlyWhatIsGiven();
    void listMailsSendsItsOptions_data();
    void listMailsSendsItsOptions();
    void otherRequestsSendTheirParameters();
    void listAnswerMapsMoreData_data();
    void listAnswerMapsMoreData();
    void answersBecomeOneSignalEach();
    void favoriteAnswerNeedsBothValues();
    void pushesBecomeSignals();
    void unregisteredPushEmitsNothing();
    void roundTripThroughTheMailModule();

private:
    // A listening client of a new session of user; the session uses the stand-in when scripted.
    MailClient* client(const QString& user, bool scripted);
    QList<StandInScript::Request> takeReceived() { return m_standIn.script->takeReceived(); }
    void answerWith(const QString& function, const QVariantMap& answer) { m_standIn.script->answer(function, answer); }

    StandInServer m_standIn{QStringLiteral("MailServer"),
                            {"MailGetProperties", "MailCreate", "MailList", "MailDelete", "MailSetProperties",
                             "MailSetFavorite", "MailListConvo", "MailListConvoItems"}};
    // Guids of the two accounts, filled while the server is being prepared. Sessions are opened by
    // user name, but requests and expected signals carry these guids.
    QString m_ann;
    QString m_bob;
};

void TestMailClient::initTestCase()
{
    // The returned text names what is absent and doubles as the skip message; a null pointer means
    // the tests can run.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    // The callback runs with the server's database to create the accounts the sessions log in
    // with. It returns false if either guid came back empty.
    QVERIFY(m_standIn.start([this](Database* db) {
        m_ann = AccountUsers::createUser(db, QStringLiteral("ann"), Password);
        m_bob = AccountUsers::createUser(db, QStringLiteral("bob"), Password);
        return !m_ann.isEmpty() && !m_bob.isEmpty();
    }));
}

// Qt Test calls this before each test function and again before each data row. Without it a
// scripted answer would leak onward: answersBecomeOneSignalEach scripts objects for MailListConvo,
// while favoriteAnswerNeedsBothValues counts on the unscripted answer, an empty list.
void TestMailClient::init()
{
    m_standIn.script->clear();
}

void TestMailClient::cleanupTestCase()
{
    m_standIn.stop();
}

// The tests do not delete the returned client; they call setDone() on it when finished. The
// pointer can be null, so each caller checks it before attaching a MailSignals.
MailClient* TestMailClient::client(const QString& user, bool scripted)
{
    return m_standIn.client<MailClient>(user, Password, scripted);
}

// "names" lists the expected parameters in the order createMailParams() builds them. "text" is
// expected even when it is empty, whereas an empty source, related object or receiver list must
// leave its parameter out entirely.
void TestMailClient::createMailSendsOnlyWhatIsGiven_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("related");
    QTest::addColumn<QStringList>("receivers");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("empty optionals") << "hello @bob" << "" << "" << QStringList() << QStringList{"text"};
    QTest::newRow("empty text") << "" << "" << "" << QStringList() << QStringList{"text"};
    QTest::newRow("answer") << "re" << "{m1}" << "" << QStringList() << QStringList{"text", "srcMailGuid"};
    QTest::newRow("about an object") << "see" << "" << "{t1}" << QStringList()
                                     << QStringList{"text", "relatedObjGuid"};
    QTest::newRow("receivers come last") << "hi" << "{m1}" << "{t1}" << QStringList{"{u1}", "{u2}"}
                                         << QStringList{"text", "srcMailGuid", "relatedObjGuid", "receiverGuids"};
    QTest::newRow("receivers only") << "hi" << "" << "" << QStringList{"{u1}"}
                                    << QStringList{"text", "receiverGuids"};
}

// Checks the same parameters twice: first as the static builder returns them, where order counts,
// then as they arrive at the server, where they are recorded sorted by name.
void TestMailClient::createMailSendsOnlyWhatIsGiven()
{
    QFETCH(QString, text);
    QFETCH(QString, source);
    QFETCH(QString, related);
    QFETCH(QStringList, receivers);
    QFETCH(QStringList, names);

    QCOMPARE(parameterNames(MailClient::createMailParams(text, source, related, receivers)), names);
    answerWith("MailCreate", {{"guid", "{new}"}});
    MailClient* mails = client("ann", true);
    QVERIFY(mails);
    MailSignals seen(mails);
    mails->createMail(text, source, related, receivers);
    // The parentheses around the braces are needed: the preprocessor does not treat braces as
    // grouping, so bare commas would split the expected value into extra macro arguments.
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigMailCreated", true, "{new}"}}));
    mails->setDone();

    const QList<StandInScript::Request> received = takeReceived();
    // Exactly one request must have arrived. The check also guards the first() calls below, which
    // need a list that is not empty.
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().function, QStringLiteral("MailCreate"));
    QCOMPARE(received.first().names, sortedNames(names));
    QCOMPARE(received.first().values.value("text").toString(), text);
    if (!receivers.isEmpty())
        QCOMPARE(received.first().values.value("receiverGuids").toStringList(), receivers);
}

// The integers 0 to 5 for the list type and 0 to 2 for the sort role each have a name on the wire.
// The last two rows step just outside both ranges, 6 and 3 above and -1 below, and expect empty
// names rather than a neighbouring one.
void TestMailClient::listMailsSendsItsOptions_data()
{
    QTest::addColumn<int>("listType");
    QTest::addColumn<int>("sortRole");
    QTest::addColumn<QString>("listTypeName");
    QTest::addColumn<QString>("sortRoleName");

    QTest::newRow("inbound by id") << 0 << 0 << "inbound" << "id";
    QTest::newRow("outbound by text") << 1 << 1 << "outbound" << "text";
    QTest::newRow("favorites by timestamp") << 2 << 2 << "favorites" << "timestamp";
    QTest::newRow("replies") << 3 << 0 << "replies" << "id";
    QTest::newRow("recent") << 4 << 0 << "recent" << "id";
    QTest::newRow("related") << 5 << 0 << "related" << "id";
    QTest::newRow("unknown type and role") << 6 << 3 << "" << "";
    QTest::newRow("negative type and role") << -1 << -1 << "" << "";
}

void TestMailClient::listMailsSendsItsOptions()
{
    QFETCH(int, listType);
    QFETCH(int, sortRole);
    QFETCH(QString, listTypeName);
    QFETCH(QString, sortRoleName);

    MailClient::ListMailsOptions options;
    options.srcObjectGuid = m_ann;
    options.filterString = QStringLiteral("plan ab");
    options.sortRole = sortRole;
    options.sortAsc = false;
    options.offsetPosition = 20;
    options.offsetCount = 10;
    options.listType = listType;
    const QStringList names{"srcObjectGuid", "filterString", "sortRole", "sortAsc",
                            "offsetPosition", "offsetCount", "listType", "properties"};
    // Compares the order in which the parameters are built, with "properties" last. The order is
    // gone once the request is recorded as a map, so it can be checked only here.
    QCOMPARE(parameterNames(MailClient::listMailsParams(options, {"annotation"})), names);

    MailClient* mails = client("ann", true);
    QVERIFY(mails);
    MailSignals seen(mails);
    mails->listMails(options, {"annotation", "mailRead"});
    // No answer is scripted for this test, so the reply has neither objects nor "moreData". The
    // client turns that into an empty array and -1.
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigMailList", QJsonArray(), -1}}));
    mails->setDone();

    const QList<StandInScript::Request> received = takeReceived();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().function, QStringLiteral("MailList"));
    // Comparing the whole map catches a surplus parameter as well as a wrong or absent one. The
    // two enumerations travel as names, the other options with their own types: sort role 1 must
    // arrive as "text", while the offset stays the number 20.
    const QVariantMap expected{{"srcObjectGuid", m_ann},      {"filterString", "plan ab"},
                               {"sortRole", sortRoleName},    {"sortAsc", false},
                               {"offsetPosition", 20},        {"offsetCount", 10},
                               {"listType", listTypeName},    {"properties", QStringList{"annotation", "mailRead"}}};
    QCOMPARE(received.first().values, expected);
}

void TestMailClient::otherRequestsSendTheirParameters()
{
    MailClient* mails = client("ann", true);
    QVERIFY(mails);
    MailSignals seen(mails);
    // One after the other: answers of one module may come in any order.
    mails->deleteMail("{m1}");
    QCOMPARE(seen.take(1).size(), 1);
    const QString getId = mails->getMailProperties({"{m1}", "{m2}"}, {"annotation"});
    QCOMPARE(seen.take(1).size(), 1);
    const QString setId = mails->setMailProperties("{m1}", {EventData("mailRead", true)});
    QCOMPARE(seen.take(1).size(), 1);
    // No signal is awaited here. The unscripted answer has neither "guid" nor "favoriteState", and
    // such an answer emits nothing, so the one signal taken after listConvo() belongs to the
    // conversation list.
    mails->setMailFavorite("{m1}", true);
    mails->listConvo();
    QCOMPARE(seen.take(1).size(), 1);
    mails->listConvoItems("{u1}", MailClient::ListConvoItemsOptions{50});
    QCOMPARE(seen.take(1).size(), 1);
    mails->setDone();
    // Request guids are braced UUIDs, one per request.
    QVERIFY(!QUuid::fromString(getId).isNull());
    QVERIFY(!QUuid::fromString(setId).isNull());
    QVERIFY(getId != setId);

    const QList<StandInScript::Request> received = takeReceived();
    QCOMPARE(received.size(), 6);
    // Pairs of function name and complete parameter map. The property given as EventData ends up
    // beside the guid in one flat object, {"guid": "{m1}", "mailRead": true}, and listConvo() must
    // send no parameters at all.
    const QList<QPair<QString, QVariantMap>> expected{
        {"MailDelete", {{"guid", "{m1}"}}},
        {"MailGetProperties", {{"guids", QStringList{"{m1}", "{m2}"}}, {"properties", QStringList{"annotation"}}}},
        {"MailSetProperties", {{"objects", QVariantList{QVariantMap{{"guid", "{m1}"}, {"mailRead", true}}}}}},
        {"MailSetFavorite", {{"guid", "{m1}"}, {"favoriteState", true}}},
        {"MailListConvo", {}},
        {"MailListConvoItems", {{"partnerGuid", "{u1}"}, {"offset", 50}}},
    };
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(received.at(i).function, expected.at(i).first);
        QCOMPARE(received.at(i).values, expected.at(i).second);
    }
}

// The signal reports "moreData" as an integer with three states, so a listener can tell an answer
// that says nothing (-1) from one that says there is no more (0) or that more follows (1).
void TestMailClient::listAnswerMapsMoreData_data()
{
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<int>("moreData");

    const QVariantList objects{QVariantMap{{"guid", "{m1}"}}};
    QTest::newRow("absent") << QVariantMap{{"objects", objects}} << -1;
    QTest::newRow("false") << QVariantMap{{"objects", objects}, {"moreData", false}} << 0;
    QTest::newRow("true") << QVariantMap{{"objects", objects}, {"moreData", true}} << 1;
}

void TestMailClient::listAnswerMapsMoreData()
{
    QFETCH(QVariantMap, answer);
    QFETCH(int, moreData);
    answerWith("MailList", answer);
    MailClient* mails = client("ann", true);
    QVERIFY(mails);
    MailSignals seen(mails);
    mails->listMails(MailClient::ListMailsOptions(), {});
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigMailList", QJsonArray{QJsonObject{{"guid", "{m1}"}}}, moreData}}));
    mails->setDone();
}

// Covers the answers with and without their values. Where an answer lacks the guid, the signal
// still comes, with an empty guid and, for create and delete, false as its success flag.
void TestMailClient::answersBecomeOneSignalEach()
{
    const QVariantList objects{QVariantMap{{"guid", "{m1}"}, {"annotation", "a"}}};
    const QJsonArray array = QJsonArray::fromVariantList(objects);
    MailClient* mails = client("ann", true);
    QVERIFY(mails);
    MailSignals seen(mails);
    const auto answerOf = [&](const QString& function, const QVariantMap& answer,
                              const std::function<void()>& request) {
        answerWith(function, answer);
        request();
        return seen.take(1);
    };
    QCOMPARE(answerOf("MailCreate", {}, [mails] { mails->createMail("x", {}, {}, {}); }),
             QList<QVariantList>({{"sigMailCreated", false, ""}}));
    QCOMPARE(answerOf("MailDelete", {{"guid", "{m1}"}}, [mails] { mails->deleteMail("{m1}"); }),
             QList<QVariantList>({{"sigMailDeleted", true, "{m1}"}}));
    QCOMPARE(answerOf("MailDelete", {}, [mails] { mails->deleteMail("{m1}"); }),
             QList<QVariantList>({{"sigMailDeleted", false, ""}}));
    QCOMPARE(answerOf("MailGetProperties", {{"objects", objects}}, [mails] { mails->getMailProperties({"{m1}"}, {}); }),
             QList<QVariantList>({{"sigGetMailProperties", array}}));
    // An answer without a guid is the normal case here: the real module also answers a property
    // change without one, as the round trip shows.
    QCOMPARE(answerOf("MailSetProperties", {}, [mails] { mails->setMailProperties("{m1}", {}); }),
             QList<QVariantList>({{"sigSetMailProperties", ""}}));
    QCOMPARE(answerOf("MailSetFavorite", {{"guid", "{m1}"}, {"favoriteState", false}},
                      [mails] { mails->setMailFavorite("{m1}", false); }),
             QList<QVariantList>({{"sigSetFavoriteState", "{m1}", false}}));
    QCOMPARE(answerOf("MailListConvo", {{"objects", objects}}, [mails] { mails->listConvo(); }),
             QList<QVariantList>({{"sigListConvo", array}}));
    QCOMPARE(answerOf("MailListConvoItems", {{"objects", objects}}, [mails] { mails->listConvoItems("{u1}", {}); }),
             QList<QVariantList>({{"sigListConvoItems", array}}));
    mails->setDone();
}

// sigSetFavoriteState carries a guid and a state and has no success flag, so an incomplete answer
// could not be marked as failed in it. The two halves of the test each leave out one of the
// values.
void TestMailClient::favoriteAnswerNeedsBothValues()
{
    MailClient* mails = client("ann", true);
    QVERIFY(mails);
    MailSignals seen(mails);
    // Without "favoriteState", then without "guid": no signal; the list answer that follows
    // is the first one.
    answerWith("MailSetFavorite", {{"guid", "{m1}"}});
    mails->setMailFavorite("{m1}", true);
    mails->listConvo();
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigListConvo", QJsonArray()}}));
    answerWith("MailSetFavorite", {{"favoriteState", true}});
    mails->setMailFavorite("{m1}", true);
    mails->listConvo();
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigListConvo", QJsonArray()}}));
    mails->setDone();
}

void TestMailClient::pushesBecomeSignals()
{
    MailClient* mails = client("ann", true);
    QVERIFY(mails);
    MailSignals seen(mails);
    // raise() takes the function and the event that together identify the push and must return 0.
    // The signal's arguments follow a fixed order: guid, source message, related object, sender,
    // recipients.
    QCOMPARE(m_standIn.raise("MailCreate", "MailCreated",
                   {{"guid", "{m1}"}, {"srcMailGuid", "{m0}"}, {"relatedObjGuid", "{t1}"}, {"sender", "{u1}"},
                    {"recipients", QStringList{"{u2}", "{u3}"}}}),
             0);
    const QVariantList created{"sigPushMailCreated", "{m1}", "{m0}", "{t1}", "{u1}", QStringList{"{u2}", "{u3}"}};
    QCOMPARE(seen.take(1), QList<QVariantList>({created}));
    // Missing values read empty.
    QCOMPARE(m_standIn.raise("MailCreate", "MailCreated", {{"guid", "{m2}"}}), 0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushMailCreated", "{m2}", "", "", "", QStringList()}}));
    QCOMPARE(m_standIn.raise("MailSetProperties", "MailModified", {{"guid", "{m1}"}, {"requestUserGuid", "{u2}"}}), 0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushMailModified", "{m1}", "{u2}"}}));
    QCOMPARE(m_standIn.raise("MailDelete", "MailDeleted", {{"guid", "{m1}"}}), 0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushMailDeleted", "{m1}"}}));
    QCOMPARE(m_standIn.raise("MailSetFavorite", "FavoriteStateChanged",
                             {{"guid", "{m1}"}, {"favoriteState", true}}),
             0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushMailFavoriteStateChanged", "{m1}", true}}));
    mails->setDone();
}

// The client picks its signal by the whole id of module, function and event. The second odd id
// joins a known function with a known event that do not belong together, and the third names
// another module; neither may match by its parts.
void TestMailClient::unregisteredPushEmitsNothing()
{
    MailClient* mails = client("ann", true);
    QVERIFY(mails);
    MailSignals seen(mails);
    // Ids the client listens to, raised under pairs it has no mapping for, then a mapped one.
    const QStringList odd{"MailServer;MailCreate;MailRenamed", "MailServer;MailDelete;MailCreated",
                          "NoteServer;NoteCreate;NoteCreated"};
    for (const QString& id : odd)
        mails->listenToPushEvent(id);
    // Waits until the subscriptions are in force before anything is raised. Otherwise the odd
    // pushes might never be delivered, and the test would pass without the client having seen
    // them.
    QVERIFY(subscribeAll(m_standIn.lastPeer().session, odd, Wait));
    for (const QString& id : odd) {
        const QStringList parts = id.split(QLatin1Char(';'));
        QCOMPARE(m_standIn.raise(parts.at(1), parts.at(2), {{"guid", "{x}"}}, parts.at(0)), 0);
    }
    // The mapped push is raised last and must be the first signal in the log. Had one of the three
    // odd pushes produced a signal, that one would stand in its place.
    QCOMPARE(m_standIn.raise("MailDelete", "MailDeleted", {{"guid", "{m9}"}}), 0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushMailDeleted", "{m9}"}}));
    mails->setDone();
}

// Two sessions follow one message through creation, reading, favouriting, conversation lists and
// deletion. Each step takes exactly the signals it causes, so a leftover signal from one step
// shows up as a mismatch in a later one.
void TestMailClient::roundTripThroughTheMailModule()
{
    MailClient* ann = client("ann", false);
    MailClient* bob = client("bob", false);
    QVERIFY(ann && bob);
    MailSignals annSeen(ann);
    MailSignals bobSeen(bob);

    // A mention addresses bob; the answer and the push to the sender may come in any order.
    const QString text = QString::fromUtf8("<b>%1</b> @bob \xc3\xbc");
    ann->createMail(text, {}, {}, {});
    // Sorting makes the order of arrival irrelevant: "sigMailCreated" sorts before
    // "sigPushMailCreated", so index 0 is the answer and index 1 the push.
    QList<QVariantList> seen = annSeen.takeSorted(2);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).value(0).toString(), QStringLiteral("sigMailCreated"));
    QVERIFY(seen.at(0).value(1).toBool());
    const QString guid = seen.at(0).value(2).toString();
    QCOMPARE(seen.at(1).value(0).toString(), QStringLiteral("sigPushMailCreated"));
    QCOMPARE(seen.at(1).value(1).toString(), guid);
    const QList<QVariantList> bobPush = bobSeen.take(1);
    QCOMPARE(bobPush.size(), 1);
    QCOMPARE(bobPush.first().value(0).toString(), QStringLiteral("sigPushMailCreated"));
    QCOMPARE(bobPush.first().value(1).toString(), guid);
    // Index 0 is the signal's name, so index 5 is its fifth argument, the recipients.
    QVERIFY(bobPush.first().value(5).toStringList().contains(m_bob));

    bob->getMailProperties({guid}, {"annotation", "mailRead", "creator"});
    QCOMPARE(bobSeen.take(1),
             QList<QVariantList>({{"sigGetMailProperties",
                                   QJsonArray{QJsonObject{{"guid", guid}, {"annotation", text}, {"mailRead", false},
                                                          {"creator", m_ann}}}}}));

    MailClient::ListMailsOptions inbound;
    inbound.srcObjectGuid = m_bob;
    inbound.offsetCount = 10;
    inbound.listType = MailClient::Inbound;
    inbound.sortRole = MailClient::SortByTimestamp;
    bob->listMails(inbound, {"annotation"});
    // The page size is 10 and bob has one inbound message, so the real module reports no more
    // data, which arrives as 0 and not as the -1 of an absent value.
    QCOMPARE(bobSeen.take(1),
             QList<QVariantList>({{"sigMailList", QJsonArray{QJsonObject{{"guid", guid}, {"annotation", text}}}, 0}}));

    // Read: the answer carries no guid; the push goes to the creator and the recipient.
    bob->setMailProperties(guid, {EventData("mailRead", true)});
    QCOMPARE(bobSeen.takeSorted(2),
             QList<QVariantList>({{"sigPushMailModified", guid, m_bob}, {"sigSetMailProperties", ""}}));
    QCOMPARE(annSeen.take(1), QList<QVariantList>({{"sigPushMailModified", guid, m_bob}}));

    bob->setMailFavorite(guid, true);
    // Only bob's log is read here. A favourite push to ann would stay in her log and break her
    // next expectation, the two signals of the deletion.
    QCOMPARE(bobSeen.takeSorted(2), QList<QVariantList>({{"sigPushMailFavoriteStateChanged", guid, true},
                                                          {"sigSetFavoriteState", guid, true}}));

    bob->listConvo();
    seen = bobSeen.take(1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().value(0).toString(), QStringLiteral("sigListConvo"));
    bool found = false;
    // Looks for the entry instead of comparing the whole list, so further conversations would not
    // matter. From bob's side the partner is ann, although she wrote the message.
    for (const QJsonValue& entry : seen.first().value(1).toJsonArray())
        found = found || (entry.toObject().value("partnerGuid").toString() == m_ann
                          && entry.toObject().value("msgGuid").toString() == guid);
    QVERIFY(found);
    bob->listConvoItems(m_ann, {});
    seen = bobSeen.take(1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().value(0).toString(), QStringLiteral("sigListConvoItems"));
    const QJsonArray items = seen.first().value(1).toJsonArray();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().toObject().value("msgGuid").toString(), guid);
    QCOMPARE(items.first().toObject().value("text").toString(), text);

    // Refused: the error only.
    bob->deleteMail(guid);
    // bob is a recipient and not the creator, so he may not delete the message. Neither
    // sigMailDeleted nor a push may accompany the error, and ann's deletion below still finds the
    // message alive.
    QCOMPARE(bobSeen.take(1), QList<QVariantList>({{"sigError"}}));
    ann->deleteMail(guid);
    QCOMPARE(annSeen.takeSorted(2),
             QList<QVariantList>({{"sigMailDeleted", true, guid}, {"sigPushMailDeleted", guid}}));
    QCOMPARE(bobSeen.take(1), QList<QVariantList>({{"sigPushMailDeleted", guid}}));
    ann->setDone();
    bob->setDone();
}

QTEST_GUILESS_MAIN(TestMailClient)
#include "tst_mailclient.moc"
