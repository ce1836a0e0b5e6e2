// The enumerations whose functions take numbers outside their enumerators (QML passes any
// number to an invokable's enumeration parameter): only an enumeration of a fixed underlying
// type holds such a value; another one makes the call undefined behaviour, which
// UndefinedBehaviorSanitizer reports as "not a valid value for type".

#include "framework/accessrightssemantics.h"
#include "framework/groupsemantics.h"
#include "framework/linetreesemantics.h"
#include "settings/connectionmode.h"

#include <QTest>

#include <type_traits>

namespace {

// Since C++17 an enumeration of a fixed underlying type, and only such an enumeration, can be
// list-initialised from an integer.
template <typename E, typename = void>
struct HasFixedType : std::false_type
{
};

template <typename E>
struct HasFixedType<E, std::void_t<decltype(E{0})>> : std::true_type
{
};

} // namespace

class tst_EnumerationRanges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedType_data();
    void fixedType();
    void numbersOutsideAreHeld_data();
    void numbersOutsideAreHeld();
};

void tst_EnumerationRanges::fixedType_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::newRow("AccessRightsSemantics::Access") << HasFixedType<AccessRightsSemantics::Access>::value;
    QTest::newRow("GroupSemantics::GroupType") << HasFixedType<GroupSemantics::GroupType>::value;
    QTest::newRow("LineTreeSemantics::Status") << HasFixedType<LineTreeSemantics::Status>::value;
    QTest::newRow("ConnectionMode::Mode") << HasFixedType<ConnectionMode::Mode>::value;
}

void tst_EnumerationRanges::fixedType()
{
    QFETCH(bool, fixed);
    QVERIFY(fixed);
}

void tst_EnumerationRanges::numbersOutsideAreHeld_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("-1") << -1;
    QTest::newRow("11") << 11;
    QTest::newRow("16") << 16;
    QTest::newRow("1000") << 1000;
}

// The functions' own contract for such numbers, the same in every build.
void tst_EnumerationRanges::numbersOutsideAreHeld()
{
    QFETCH(int, number);
    QCOMPARE(AccessRightsSemantics::textFromEnum(AccessRightsSemantics::Access(number)), QString());
    QCOMPARE(AccessRightsSemantics::idFromEnum(AccessRightsSemantics::Access(number)), QString());
    QCOMPARE(GroupSemantics::stringFromType(GroupSemantics::GroupType(number)), QString());
    QCOMPARE(LineTreeSemantics::iconSourceFromStatus(LineTreeSemantics::Status(number)), QString());
    QVERIFY(ConnectionMode::toString(ConnectionMode::Mode(number)).isNull());
}

QTEST_GUILESS_MAIN(tst_EnumerationRanges)
#include "tst_enumerationranges.moc"
