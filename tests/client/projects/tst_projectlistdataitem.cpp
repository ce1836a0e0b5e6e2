// One project as lists and pickers show it: read from the session's project cache by guid, shared
// with every other view of the project, and a private empty record without a guid.

#include "session/projectcache.h"
#include "projects/projectlistdataitem.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

} // namespace

class tst_ProjectListDataItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void withoutGuidAPrivateEmptyRecord();
    void guidLoadsTheCachedRecord();
    void writesReachEveryViewOfTheProject();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // An item of the admin's session; the test owns it.
    std::unique_ptr<ProjectListDataItem> item(const QString& label = QString()) const
    {
        auto made = std::make_unique<ProjectListDataItem>();
        made->setSession(&m_admin->session);
        if (!label.isEmpty())
            made->setProjectGuid(guid(label));
        return made;
    }

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_admin;
};

void tst_ProjectListDataItem::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start());
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(m_fixture.server(), QStringLiteral("admin"), QString());
    QVERIFY(m_admin->login());
}

void tst_ProjectListDataItem::cleanupTestCase()
{
    m_admin.reset();
    m_fixture.stop();
}

void tst_ProjectListDataItem::withoutGuidAPrivateEmptyRecord()
{
    const auto first = item();
    const auto second = item();
    QVERIFY(first->record());
    QVERIFY(first->record() != second->record());
    QCOMPARE(first->name(), QString());
    QCOMPARE(first->id(), 0);
    QCOMPARE(first->status(), ProjectSemantics::Status(0));
    QVERIFY(!first->color().isValid());
    QCOMPARE(first->object(), first.get());

    // Written into its own record only.
    first->setName(QStringLiteral("Entwurf"));
    QCOMPARE(second->name(), QString());

    // A session without a guid keeps the record the item has (a tree's nodes get theirs first).
    ProjectListDataItem unnamed;
    const QSharedPointer<SharedProjectData> own = unnamed.record();
    unnamed.setSession(&m_admin->session);
    QCOMPARE(unnamed.record(), own);
    // A guid cleared again leaves the cached record for an empty one.
    unnamed.setProjectGuid(guid("P"));
    QVERIFY(unnamed.record() != own);
    const QSharedPointer<SharedProjectData> cached = unnamed.record();
    unnamed.setProjectGuid(QString());
    QVERIFY(unnamed.record() != cached);
}

void tst_ProjectListDataItem::guidLoadsTheCachedRecord()
{
    const auto shown = item();
    QSignalSpy guidChanged(shown.get(), &ProjectListDataItem::projectGuidChanged);
    QSignalSpy changed(shown.get(), &ProjectListDataItem::changed);
    shown->setProjectGuid(guid("P"));
    QCOMPARE(guidChanged.count(), 1);
    // The new record is still empty like the old one: no change until its load answers.
    QCOMPARE(changed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown->name(), QStringLiteral("P"), Wait);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(shown->status(), ProjectSemantics::Open);
    QCOMPARE(shown->record(), m_admin->session.projectCache()->aquire(guid("P"), false));

    shown->setProjectGuid(guid("P"));
    QCOMPARE(guidChanged.count(), 1);
}

void tst_ProjectListDataItem::writesReachEveryViewOfTheProject()
{
    const auto list = item(QStringLiteral("Q"));
    const auto picker = item(QStringLiteral("Q"));
    QCOMPARE(list->record(), picker->record());
    QTRY_COMPARE_WITH_TIMEOUT(picker->name(), QStringLiteral("Q"), Wait);

    QSignalSpy pickerChanged(picker.get(), &ProjectListDataItem::changed);
    list->setName(QStringLiteral("Quartal"));
    list->setColorFromString(QStringLiteral("#ff336699"));
    QCOMPARE(picker->name(), QStringLiteral("Quartal"));
    QCOMPARE(picker->color(), QColor(0x33, 0x66, 0x99));
    QCOMPARE(pickerChanged.count(), 2);

    // Another project: the item follows its record and no longer hears the old one.
    picker->setProjectGuid(guid("P"));
    QTRY_COMPARE_WITH_TIMEOUT(picker->name(), QStringLiteral("P"), Wait);
    pickerChanged.clear();
    list->setName(QStringLiteral("Quartal 2"));
    QCOMPARE(pickerChanged.count(), 0);
}

QTEST_MAIN(tst_ProjectListDataItem)

#include "tst_projectlistdataitem.moc"
