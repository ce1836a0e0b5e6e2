// The user a field of an editor refers to: notified only when the guid changes.

#include "users/userreference.h"

#include <QSignalSpy>
#include <QTest>

class tst_UserReference : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notifiesChangesOnly();
};

void tst_UserReference::notifiesChangesOnly()
{
    UserReference reference;
    QSignalSpy changed(&reference, &UserReference::userGuidChanged);
    // A new reference already holds a null guid, so neither clearing it nor setting a null string
    // may notify.
    reference.clear();
    reference.setUserGuid(QString());
    QCOMPARE(changed.count(), 0);

    reference.setUserGuid(QStringLiteral("{a}"));
    reference.setUserGuid(QStringLiteral("{a}"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reference.userGuid(), QStringLiteral("{a}"));
    // setProperty() returns true only for a declared property, and the write must notify like a
    // direct call, taking the count from 1 to 2.
    QVERIFY(reference.setProperty("userGuid", QStringLiteral("{b}")));
    QCOMPARE(changed.count(), 2);

    reference.clear();
    QCOMPARE(changed.count(), 3);
    QVERIFY(reference.userGuid().isNull());
    // The guid is already null here, so the count stays at 3.
    reference.clear();
    QCOMPARE(changed.count(), 3);
}

QTEST_MAIN(tst_UserReference)
#include "tst_userreference.moc"
