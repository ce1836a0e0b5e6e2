// The unsaved-changes state of editors: trees of dirty objects driven step by step, another
// user's change rising through a chain, and the notice's relative time against a test clock with
// the other user's name from the user cache of a session logged in to a real server.

#include "session/dirtyobject.h"
#include "session/othermodify.h"
#include "session/orvosession.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"
#include "session/userlistdataitem.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

// G at the top, P its child, A and B the children of P. Objects are named by their letter.
class Tree
{
public:
    // The objects get no parent, so the tree deletes them itself. All four exist before the first
    // link is made, because the links below look them up by letter.
    Tree()
    {
        for (const char* name : {"G", "P", "A", "B"}) {
            auto* object = new DirtyObject;
            object->setObjectName(QLatin1String(name));
            m_objects[name[0]] = object;
        }
        at('G')->connectDirtyObject(at('P'));
        at('P')->connectDirtyObjects({at('A'), at('B')});
    }
    ~Tree()
    {
        // A step may already have deleted an object; its pointer has then turned null and deleting
        // it does nothing. The map goes in key order, so A and B go first, then G, then P.
        for (auto& entry : m_objects)
            delete entry.second.data();
    }

    // Null for a name that is not in the tree or an object deleted by a step.
    DirtyObject* at(char name) const
    {
        const auto found = m_objects.find(name);
        return found == m_objects.end() ? nullptr : found->second.data();
    }

    // "A dirty", "A clean", "P clear", "A delete" or "P connect A".
    void run(const QString& step)
    {
        // "P connect A" is split into P, connect and A, and of a name only the first letter
        // counts. Except for delete, the object named first has to exist, since the call goes
        // straight through its pointer.
        const QStringList words = step.split(QLatin1Char(' '));
        DirtyObject* object = at(words.at(0).at(0).toLatin1());
        const QString verb = words.at(1);
        if (verb == QLatin1String("dirty"))
            object->setToDirty();
        else if (verb == QLatin1String("clean"))
            object->setToNotDirty();
        else if (verb == QLatin1String("clear"))
            object->clear();
        else if (verb == QLatin1String("delete"))
            delete object;
        else if (verb == QLatin1String("connect"))
            object->connectDirtyObject(at(words.at(2).at(0).toLatin1()));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }

    // The letters of the objects still there that are dirty, in the order G, P, A, B.
    QString dirtyNames() const
    {
        QString names;
        for (char name : {'G', 'P', 'A', 'B'}) {
            if (at(name) && at(name)->dirty())
                names += QLatin1Char(name);
        }
        return names;
    }

private:
    std::map<char, QPointer<DirtyObject>> m_objects;
};

} // namespace

class tst_DirtyObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tree_data();
    void tree();
    void otherUserRisesThroughSessions_data();
    void otherUserRisesThroughSessions();
    void clearStopsNoticeKeepsUntouched();
    void sinceTextFollowsClock_data();
    void sinceTextFollowsClock();
    void noticeTicksWhileActive();
    void noticeNamesUserFromCache();
};

void tst_DirtyObject::tree_data()
{
    QTest::addColumn<QStringList>("steps");
    // Letters of the dirty objects afterwards.
    QTest::addColumn<QString>("dirty");
    // dirtyCount() counts dirty direct children, not the object itself: after "A dirty" G counts 1
    // for P and not 2 for P and A, and after "P dirty" P counts 0.
    QTest::addColumn<int>("countG");
    QTest::addColumn<int>("countP");
    QTest::addColumn<int>("dirtyChangedP");
    QTest::addColumn<int>("modifiedP");

    QTest::newRow("dirty twice") << QStringList{"P dirty", "P dirty"} << "GP" << 1 << 0 << 1 << 2;
    QTest::newRow("dirty child") << QStringList{"A dirty"} << "GPA" << 1 << 1 << 1 << 1;
    // P follows its only dirty child back: on and off make 2 for dirtyChanged, while turning clean
    // emits no modified.
    QTest::newRow("child clean again") << QStringList{"A dirty", "A clean"} << "" << 0 << 0 << 2 << 1;
    // The parent stays dirty and hears of the change once more.
    QTest::newRow("one of two cleaned") << QStringList{"A dirty", "B dirty", "A clean"} << "GPB" << 1 << 1 << 1 << 3;
    // modified counts three: A dirty, B dirty, and A clean while B still keeps P dirty. B turning
    // clean takes P with it and adds only a dirtyChanged.
    QTest::newRow("both cleaned") << QStringList{"A dirty", "B dirty", "A clean", "B clean"} << "" << 0 << 0 << 2 << 3;
    // Each child turning clean re-evaluates P: dirty again after the first, clean after the last.
    QTest::newRow("parent cleans children") << QStringList{"A dirty", "B dirty", "P clean"} << "" << 0 << 0 << 4 << 3;
    // Same numbers as cleaning P directly: clearing G reaches down to A and B.
    QTest::newRow("top clears the tree") << QStringList{"A dirty", "B dirty", "G clear"} << "" << 0 << 0 << 4 << 3;
    // Destroying the child takes it out of P's count but does not make P clean, so G goes on
    // counting P.
    QTest::newRow("only dirty child destroyed") << QStringList{"A dirty", "A delete"} << "GP" << 1 << 0 << 1 << 1;
    QTest::newRow("clean child destroyed") << QStringList{"A dirty", "B delete"} << "GPA" << 1 << 1 << 1 << 1;
    // The constructor has already connected A to P, so the numbers must match those of "child
    // clean again".
    QTest::newRow("connected twice counts once") << QStringList{"P connect A", "A dirty", "A clean"} << "" << 0 << 0 << 2 << 1;
    QTest::newRow("null child ignored") << QStringList{"P connect X", "A dirty"} << "GPA" << 1 << 1 << 1 << 1;
    // With P gone nothing links A to G. The countP value of this row is not compared.
    QTest::newRow("parent destroyed") << QStringList{"P delete", "A dirty"} << "A" << 0 << 0 << 0 << 0;
}

void tst_DirtyObject::tree()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, dirty);
    QFETCH(int, countG);
    QFETCH(int, countP);
    QFETCH(int, dirtyChangedP);
    QFETCH(int, modifiedP);

    Tree tree;
    // The spies are attached after the tree is linked and before the first step, so they count the
    // steps alone. They outlive P in the row that deletes it and keep the counts they have.
    QSignalSpy dirtyChanged(tree.at('P'), &DirtyObject::dirtyChanged);
    QSignalSpy modified(tree.at('P'), &DirtyObject::modified);
    QSignalSpy untouched(tree.at('P'), &DirtyObject::untouchedChanged);
    for (const QString& step : steps)
        tree.run(step);

    QCOMPARE(tree.dirtyNames(), dirty);
    QCOMPARE(tree.at('G')->dirtyCount(), countG);
    if (tree.at('P'))
        QCOMPARE(tree.at('P')->dirtyCount(), countP);
    QCOMPARE(dirtyChanged.count(), dirtyChangedP);
    QCOMPARE(modified.count(), modifiedP);
    QCOMPARE(untouched.count(), 0);
}

void tst_DirtyObject::otherUserRisesThroughSessions_data()
{
    QTest::addColumn<QString>("withSession");
    // Letters of the objects whose notice is active afterwards.
    QTest::addColumn<QString>("active");

    QTest::newRow("whole chain") << "GPA" << "GPA";
    QTest::newRow("no session") << "" << "";
    // G has a session but hears nothing: the change stops at P, which has none.
    QTest::newRow("middle without session") << "GA" << "A";
}

void tst_DirtyObject::otherUserRisesThroughSessions()
{
    QFETCH(QString, withSession);
    QFETCH(QString, active);

    OrvoSession session;
    Tree tree;
    for (const QChar name : withSession)
        tree.at(name.toLatin1())->setSession(&session);
    QSignalSpy forwarded(tree.at('G'), &DirtyObject::forwardModifiedByOtherUser);

    const QString guid = QStringLiteral("{5b1e0c1a-93a4-4a52-9d4e-0a5e6f6a1c11}");
    tree.at('A')->processModifyByOtherUser(guid);

    QString actual;
    // B is looked at as well although no row expects it: the change rises from A and must not
    // reach a sibling.
    for (char name : {'G', 'P', 'A', 'B'}) {
        OtherModify* notice = tree.at(name)->otherModify();
        if (notice->active()) {
            actual += QLatin1Char(name);
            QCOMPARE(notice->user()->userGuid(), guid);
            QVERIFY(!notice->sinceText().isEmpty());
        }
    }
    QCOMPARE(actual, active);
    // G has no parent here and still forwards, once, when its own notice starts.
    QCOMPARE(forwarded.count(), active.contains(QLatin1Char('G')) ? 1 : 0);
}

void tst_DirtyObject::clearStopsNoticeKeepsUntouched()
{
    OrvoSession session;
    Tree tree;
    tree.at('G')->setSession(&session);
    tree.at('P')->setSession(&session);
    DirtyObject* top = tree.at('G');
    QSignalSpy untouched(top, &DirtyObject::untouchedChanged);
    // untouched starts out true, so the first call emits and the repeated one does not.
    top->setUntouched(false);
    top->setUntouched(false);
    QCOMPARE(untouched.count(), 1);

    tree.at('P')->processModifyByOtherUser(QStringLiteral("{0d7c1f0e-2b3a-4c5d-8e9f-a0b1c2d3e4f5}"));
    QVERIFY(top->otherModify()->active());
    QVERIFY(tree.at('P')->otherModify()->active());
    QSignalSpy topActive(top->otherModify(), &OtherModify::activeChanged);
    QSignalSpy childActive(tree.at('P')->otherModify(), &OtherModify::activeChanged);

    // One call on the top object stops its own notice and the child's, each with a single
    // activeChanged.
    top->clear();
    QVERIFY(!top->otherModify()->active());
    QVERIFY(!tree.at('P')->otherModify()->active());
    QCOMPARE(topActive.count(), 1);
    QCOMPARE(childActive.count(), 1);
    QVERIFY(!top->untouched());
    QCOMPARE(untouched.count(), 1);
    // The notice remembers who and when after it stopped.
    QVERIFY(top->otherModify()->time().isValid());
    QVERIFY(!top->otherModify()->user()->userGuid().isEmpty());
}

void tst_DirtyObject::sinceTextFollowsClock_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("30 s") << 30 << QStringLiteral("Jetzt");
    QTest::newRow("150 s") << 150 << QStringLiteral("vor 2 Minuten");
    // 3700 s later it is 11:01:40; the text gives the time of the change, not the current one.
    QTest::newRow("an hour") << 3700 << QStringLiteral("Heute, 10:00");
    QTest::newRow("next day") << 86400 << QStringLiteral("Gestern, 10:00");
}

void tst_DirtyObject::sinceTextFollowsClock()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);

    // The clock reads this variable by reference, so moving now moves the notice's time without
    // waiting.
    QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
    OtherModify notice;
    notice.setClock([&now] { return now; });
    QCOMPARE(notice.sinceText(), QString());

    notice.start(QStringLiteral("{0d7c1f0e-2b3a-4c5d-8e9f-a0b1c2d3e4f5}"));
    QCOMPARE(notice.time(), now);
    now = now.addSecs(seconds);
    QCOMPARE(notice.sinceText(), expected);
}

void tst_DirtyObject::noticeTicksWhileActive()
{
    QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
    OtherModify notice;
    notice.setClock([&now] { return now; });
    notice.setTickInterval(20);
    QSignalSpy active(&notice, &OtherModify::activeChanged);
    QSignalSpy since(&notice, &OtherModify::sinceTextChanged);

    notice.start(QStringLiteral("{0d7c1f0e-2b3a-4c5d-8e9f-a0b1c2d3e4f5}"));
    QCOMPARE(active.count(), 1);
    QCOMPARE(since.count(), 1);
    // start() gave the first signal; the others come from ticks. The test clock stands still
    // meanwhile, so a tick emits even if the text reads the same.
    QTRY_VERIFY(since.count() >= 3);

    // A later change while active: no second start, and the text is the new change's at once.
    now = now.addSecs(600);
    // No tick is needed for this: the text is worked out from the clock when it is read.
    QCOMPARE(notice.sinceText(), QStringLiteral("vor 10 Minuten"));
    const QString other = QStringLiteral("{7a3c9b2e-1f4d-4e6a-b8c0-d2e4f6a8b0c2}");
    // No events are processed between here and the count below, so a tick cannot slip in and the 1
    // belongs to start().
    since.clear();
    notice.start(other);
    QCOMPARE(active.count(), 1);
    QCOMPARE(since.count(), 1);
    QCOMPARE(notice.sinceText(), QStringLiteral("Jetzt"));
    QCOMPARE(notice.user()->userGuid(), other);

    notice.stop();
    notice.stop();
    QCOMPARE(active.count(), 2);
    QVERIFY(!notice.active());
    since.clear();
    // Waiting runs the event loop, so a timer left running would show up as signals.
    QTest::qWait(100);
    QCOMPARE(since.count(), 0);
}

void tst_DirtyObject::noticeNamesUserFromCache()
{
    // Declared first and so destroyed last: editor, session and server are gone before the folder
    // is removed.
    QTemporaryDir folders;
    QVERIFY(folders.isValid());
    usePrivateUserFolders(folders.path());
    CacheSessions::Fixture fixture;
    QVERIFY(fixture.start());
    const std::unique_ptr<CacheSessions::Desktop> anna = fixture.login(QStringLiteral("aberg"));
    QVERIFY(anna);

    DirtyObject editor;
    editor.setSession(&anna->session);
    QDateTime now(QDate(2026, 12, 16), QTime(10, 0));
    editor.otherModify()->setClock([&now] { return now; });
    // The same item serves both changes below; a new change updates it in place.
    UserListDataItem* user = editor.otherModify()->user();
    QSignalSpy changed(user, &UserListDataItem::changed);

    editor.processModifyByOtherUser(fixture.guid(QStringLiteral("gina")));
    // The name comes through the user cache and may take a round trip to the server, so the test
    // waits for it.
    QTRY_COMPARE_WITH_TIMEOUT(user->userFullname(), QStringLiteral("Gina Rauch"), CacheSessions::Wait);
    QCOMPARE(user->userName(), QStringLiteral("gina"));
    QVERIFY(changed.count() >= 1);
    QCOMPARE(editor.otherModify()->sinceText(), QStringLiteral("Jetzt"));
    now = now.addSecs(150);
    QCOMPARE(editor.otherModify()->sinceText(), QStringLiteral("vor 2 Minuten"));

    // Another user's later change names that user.
    editor.processModifyByOtherUser(TestServer::adminGuid());
    QTRY_COMPARE_WITH_TIMEOUT(user->userName(), QStringLiteral("admin"), CacheSessions::Wait);
    // The second change restarts the time at the clock moved by 150 s, so the two minutes are
    // gone.
    QCOMPARE(editor.otherModify()->sinceText(), QStringLiteral("Jetzt"));
}

QTEST_GUILESS_MAIN(tst_DirtyObject)
#include "tst_dirtyobject.moc"
