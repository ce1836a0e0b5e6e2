// The template types: the one identifier the server's templating module knows, both ways, exactly.

#include "invoicing/templatingsemantics.h"

#include <QTest>

using Type = TemplatingSemantics::TemplateType;

// Each direction has its own table of rows, and the first also converts its result back. Types
// travel as int, so that a row can hold a value such as 2 that has no identifier.
class tst_TemplatingSemantics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identifierOfType_data();
    void identifierOfType();
    void typeOfIdentifier_data();
    void typeOfIdentifier();
};

void tst_TemplatingSemantics::identifierOfType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("identifier");
    QTest::newRow("unknown") << 0 << QString();
    QTest::newRow("invoice") << 1 << "invoice";
    // A type without an identifier gives an empty string, not a failure.
    QTest::newRow("beyond the table") << 2 << QString();
}

void tst_TemplatingSemantics::identifierOfType()
{
    QFETCH(int, type);
    QFETCH(QString, identifier);
    const TemplatingSemantics* semantics = TemplatingSemantics::instance();
    const QString made = semantics->templateTypeToString(Type(type));
    QCOMPARE(made, identifier);
    // Only a known type survives the way back: 2 gives an empty string, and that reads as 0.
    if (!identifier.isEmpty())
        QCOMPARE(int(semantics->templateTypeFromString(made)), type);
}

void tst_TemplatingSemantics::typeOfIdentifier_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<int>("type");
    QTest::newRow("invoice") << "invoice" << 1;
    // Matching neither folds case nor trims, so a near miss falls back to 0.
    QTest::newRow("capital") << "Invoice" << 0;
    QTest::newRow("padded") << " invoice" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_TemplatingSemantics::typeOfIdentifier()
{
    QFETCH(QString, identifier);
    QFETCH(int, type);
    QCOMPARE(int(TemplatingSemantics::instance()->templateTypeFromString(identifier)), type);
}

QTEST_MAIN(tst_TemplatingSemantics)
#include "tst_templatingsemantics.moc"
