// The access-rights vocabulary: identifiers both ways, texts, and what an unknown or
// per-object identifier turns into.

#include "framework/accessrightssemantics.h"

#include <QTest>

// Checks the mapping between access numbers, identifiers and German texts against fixed tables,
// without a server or a window. The data rows feed the round trip in identifiers() and the
// fallback in enumFromUnknown(), and outsideTheTable() covers numbers that have no entry. Rights
// with global set to false have an identifier and a text, but do not appear in allAccess() and
// cannot be looked up by identifier.
class tst_AccessRightsSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifiers_data();
    void identifiers();
    void enumFromUnknown_data();
    void enumFromUnknown();
    void outsideTheTable();
};

void tst_AccessRightsSemantics::identifiers_data()
{
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("global");
    QTest::newRow("write_project") << 0 << "write_project" << "Projekte bearbeiten" << true;
    QTest::newRow("write_invoice") << 5 << "write_invoice" << "Rechnungslegung" << true;
    QTest::newRow("write_template") << 7 << "write_template" << "Vorlagen verwalten" << true;
    QTest::newRow("login") << 8 << "login" << "Anmelden" << true;
    QTest::newRow("read_context") << 9 << "read_context" << "Lesen" << false;
    QTest::newRow("write_context") << 10 << "write_context" << "Bearbeiten" << false;
}

void tst_AccessRightsSemantics::identifiers()
{
    QFETCH(int, access);
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(bool, global);
    const auto value = AccessRightsSemantics::Access(access);
    QCOMPARE(AccessRightsSemantics::idFromEnum(value), id);
    QCOMPARE(AccessRightsSemantics::textFromEnum(value), text);
    QCOMPARE(AccessRightsSemantics::instance()->allAccess().contains(access), global);
    // The way back is checked for global rights only. read_context gives 9 an identifier, yet
    // enumFromId("read_context") returns WriteProject, as the next test expects.
    if (global)
        QCOMPARE(int(AccessRightsSemantics::instance()->enumFromId(id)), access);
}

void tst_AccessRightsSemantics::enumFromUnknown_data()
{
    QTest::addColumn<QString>("id");
    // Identifiers are matched by case, so capitals count as unknown.
    QTest::newRow("capitals") << "WRITE_INVOICE";
    QTest::newRow("empty") << "";
    QTest::newRow("read_context") << "read_context";
    QTest::newRow("write_context") << "write_context";
}

void tst_AccessRightsSemantics::enumFromUnknown()
{
    QFETCH(QString, id);
    // The fallback is an ordinary right and not an error value, so a caller cannot tell from the
    // result that the identifier was unknown.
    QCOMPARE(AccessRightsSemantics::instance()->enumFromId(id), AccessRightsSemantics::WriteProject);
}

void tst_AccessRightsSemantics::outsideTheTable()
{
    // 11 lies just above write_context (10) and -1 just below write_project (0).
    QCOMPARE(AccessRightsSemantics::idFromEnum(AccessRightsSemantics::Access(11)), QString());
    QCOMPARE(AccessRightsSemantics::textFromEnum(AccessRightsSemantics::Access(-1)), QString());
    // The order counts in this comparison. Besides the per-object rights 9 and 10, the number 6 is
    // absent as well.
    QCOMPARE(AccessRightsSemantics::instance()->allAccess(), (QVariantList{ 0, 1, 2, 3, 4, 5, 7, 8 }));
}

QTEST_GUILESS_MAIN(tst_AccessRightsSemantics)
#include "tst_accessrightssemantics.moc"
