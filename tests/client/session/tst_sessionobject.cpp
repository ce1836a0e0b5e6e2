// The session object base: the session travels down an object tree, hooks run in order, and the
// connections to an old session end when it is replaced.

#include "session/orvosession.h"
#include "session/sessionobject.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Records its hook calls into a shared log, named by its objectName.
class RecordingObject : public SessionObject
{
    Q_OBJECT

public:
    // Passing parent to the base puts the object into the tree that setSession() walks. The log is
    // borrowed, so it has to outlive the object.
    RecordingObject(const QString& name, QStringList* log, QObject* parent = nullptr)
        : SessionObject(parent)
        , m_log(log)
    {
        setObjectName(name);
    }

    // Called from onSessionAssigned(): lets a test add an object while the session travels down.
    std::function<void()> whileAssigning;
    // Rises once per rename of the session for as long as the connection made in
    // onSessionChanged() lives.
    int sessionSignalsSeen = 0;

protected:
    void onSessionAssigned() override
    {
        m_log->append(objectName() + QStringLiteral(":assigned"));
        if (whileAssigning)
            whileAssigning();
    }
    // Connects again on each run and uses session() without a null check. It relies on the base
    // not to call this hook for a null session and to end the connection to the previous one.
    void onSessionChanged() override
    {
        m_log->append(objectName() + QStringLiteral(":changed"));
        connect(session(), &QObject::objectNameChanged, this, [this] { ++sessionSignalsSeen; });
    }

private:
    QStringList* m_log;
};

} // namespace

class tst_SessionObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameSessionTwiceRunsHooksOnce();
    void sessionTravelsDownBeforeParentHook();
    void plainChildGetsDynamicProperty();
    void nullSessionDropsConnectionsBothWays();
    void childAddedWhileHandingIsNotVisited();
    void outlivedSessionReadsAsNone();
};

void tst_SessionObject::sameSessionTwiceRunsHooksOnce()
{
    OrvoSession session;
    QStringList log;
    RecordingObject object(QStringLiteral("root"), &log);
    QSignalSpy changed(&object, &SessionObject::sessionChanged);

    object.setSession(&session);
    // The same pointer again must neither run the hooks nor emit, so the count stays 1 and the log
    // keeps its two entries.
    object.setSession(&session);

    QCOMPARE(changed.count(), 1);
    QCOMPARE(log, (QStringList{ "root:assigned", "root:changed" }));
    QCOMPARE(object.session(), &session);
}

// The assigned hook runs parent first on the way down and the changed hook runs child first on the
// way back. When root:changed is logged, the whole subtree already has the session.
void tst_SessionObject::sessionTravelsDownBeforeParentHook()
{
    OrvoSession session;
    QStringList log;
    RecordingObject root(QStringLiteral("root"), &log);
    auto* child = new RecordingObject(QStringLiteral("child"), &log, &root);
    auto* grandchild = new RecordingObject(QStringLiteral("grandchild"), &log, child);

    root.setSession(&session);

    QCOMPARE(log, (QStringList{ "root:assigned", "child:assigned", "grandchild:assigned", "grandchild:changed",
                                "child:changed", "root:changed" }));
    QCOMPARE(grandchild->session(), &session);
}

void tst_SessionObject::plainChildGetsDynamicProperty()
{
    OrvoSession session;
    QStringList log;
    RecordingObject root(QStringLiteral("root"), &log);
    auto* plain = new QObject(&root);

    root.setSession(&session);
    QCOMPARE(plain->property("session").value<OrvoSession*>(), &session);
    // Tells a dynamic property apart from a declared one, which would not be listed here.
    QVERIFY(plain->dynamicPropertyNames().contains("session"));

    root.setSession(nullptr);
    QCOMPARE(plain->property("session").value<OrvoSession*>(), nullptr);
}

void tst_SessionObject::nullSessionDropsConnectionsBothWays()
{
    OrvoSession session;
    QStringList log;
    RecordingObject root(QStringLiteral("root"), &log);
    auto* child = new RecordingObject(QStringLiteral("child"), &log, &root);
    root.setSession(&session);
    // A connection from the object to the session as well.
    int reachedSession = 0;
    // Root is the sender and the session the context object, the opposite direction to the
    // connection made in onSessionChanged().
    QObject::connect(&root, &QObject::objectNameChanged, &session, [&] { ++reachedSession; });
    session.setObjectName(QStringLiteral("seen"));
    root.setObjectName(QStringLiteral("root2"));
    QCOMPARE(root.sessionSignalsSeen, 1);
    QCOMPARE(reachedSession, 1);
    // Drops the entries of the first assignment, so the later isEmpty() check covers only
    // setSession(nullptr).
    log.clear();
    QSignalSpy changed(&root, &SessionObject::sessionChanged);

    root.setSession(nullptr);

    QCOMPARE(changed.count(), 1);
    QVERIFY(log.isEmpty());
    QCOMPARE(child->session(), nullptr);
    // The session is still alive here, so counters that stay at 1 show that setSession(nullptr)
    // cut the connections, not the destruction of either end.
    session.setObjectName(QStringLiteral("unseen"));
    root.setObjectName(QStringLiteral("root3"));
    QCOMPARE(root.sessionSignalsSeen, 1);
    QCOMPARE(child->sessionSignalsSeen, 1);
    QCOMPARE(reachedSession, 1);
}

void tst_SessionObject::childAddedWhileHandingIsNotVisited()
{
    OrvoSession session;
    QStringList log;
    RecordingObject root(QStringLiteral("root"), &log);
    auto* first = new RecordingObject(QStringLiteral("first"), &log, &root);
    RecordingObject* late = nullptr;
    // Runs inside root's walk over its children and adds a further child to that same list. The
    // walk must cope with the list growing, and the new child keeps a null session and logs
    // nothing.
    first->whileAssigning = [&] { late = new RecordingObject(QStringLiteral("late"), &log, &root); };

    root.setSession(&session);

    QVERIFY(late);
    QCOMPARE(late->session(), nullptr);
    QCOMPARE(log, (QStringList{ "root:assigned", "first:assigned", "first:changed", "root:changed" }));
}

// An object that outlives its session (a delegate deleted later, after its window went) finds
// none rather than the freed one, and takes the next one as any other.
void tst_SessionObject::outlivedSessionReadsAsNone()
{
    QStringList log;
    RecordingObject root(QStringLiteral("root"), &log);
    auto* child = new RecordingObject(QStringLiteral("child"), &log, &root);
    {
        // Destroyed at the end of this block while root and child live on, with no
        // setSession(nullptr) in between.
        OrvoSession gone;
        root.setSession(&gone);
    }
    QCOMPARE(root.session(), nullptr);
    QCOMPARE(child->session(), nullptr);

    OrvoSession next;
    root.setSession(&next);
    QCOMPARE(child->session(), &next);
    // One run for gone and one for next. A stale pointer could break this, since next may occupy
    // the address gone had and pass for the same session.
    QCOMPARE(log.count(QStringLiteral("root:changed")), 2);
}

QTEST_GUILESS_MAIN(tst_SessionObject)
#include "tst_sessionobject.moc"
