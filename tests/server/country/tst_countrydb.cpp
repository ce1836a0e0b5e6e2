// The country table: its codes against Debian's iso-codes list of ISO 3166-1 (an outside
// reference, so a dropped or mistyped row shows), lookups by code, the names as translations
// know them, and a translation installed while the program runs.

#include "country/country.h"
#include "country/countrydb.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QTranslator>

using AppServer::Country;
using AppServer::CountryDb;

namespace {

const QString IsoCodesFile = QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json");

// The territories the table holds besides the assigned ISO codes.
const QStringList ExtraCodes = { "AC", "AN", "CP", "DG", "EA", "IC", "QO", "TA", "XK" };

// Keeps the order in which countries() lists the rows. The check for ascending codes depends on
// it, so this has to stay a list and not become a set.
QStringList tableCodes()
{
    QStringList codes;
    for (const Country* country : CountryDb::instance()->countries())
        codes << country->code();
    return codes;
}

// Translates two names of the context "Country" and one of another context.
class GermanyInEnglish : public QTranslator
{
public:
    // QTranslator counts as empty while nothing is loaded, and installTranslator returns false for
    // an empty one, which the test would take as a failure.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        const QString source = QString::fromUtf8(sourceText);
        if (qstrcmp(context, "Country") == 0 && source == QStringLiteral("Deutschland"))
            return QStringLiteral("Germany");
        if (qstrcmp(context, "Country") == 0 && source == QStringLiteral("Österreich"))
            return QStringLiteral("Austria");
        if (qstrcmp(context, "Other") == 0 && source == QStringLiteral("Schweiz"))
            return QStringLiteral("Switzerland");
        // A null string means "no translation here": Qt then asks the next translator and in the
        // end falls back to the source text.
        return QString();
    }
};

} // namespace

class tst_CountryDb : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codesAreIsoPlusTheExtras();
    void countryFromCode_data();
    void countryFromCode();
    void namesFollowAnInstalledTranslation();
    void rowWithoutNameFunction();
};

void tst_CountryDb::codesAreIsoPlusTheExtras()
{
    QFile file(IsoCodesFile);
    QVERIFY2(file.open(QIODevice::ReadOnly), "iso-codes missing");
    QSet<QString> iso;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll())["3166-1"].toArray())
        iso.insert(entry["alpha_2"].toString());
    // A file that does not parse gives an empty array and no error, so the size is checked before
    // the set serves as the reference.
    QCOMPARE(iso.size(), 249);

    const QStringList codes = tableCodes();
    // The 249 ISO codes and the nine of ExtraCodes, none of which is in the ISO list, make 258.
    QCOMPARE(codes.size(), 258);
    // Strictly ascending order rules out duplicates as well, since two equal neighbours fail the
    // comparison.
    for (int i = 1; i < codes.size(); ++i)
        QVERIFY2(codes.at(i - 1) < codes.at(i), qPrintable(codes.at(i - 1) + " before " + codes.at(i)));

    QSet<QString> expected = iso;
    for (const QString& extra : ExtraCodes)
        expected.insert(extra);
    const QSet<QString> actual(codes.cbegin(), codes.cend());
    // Compared in both directions: the first difference holds codes the table has too many, the
    // second those it lacks.
    QCOMPARE(actual - expected, QSet<QString>());
    QCOMPARE(expected - actual, QSet<QString>());
}

void tst_CountryDb::countryFromCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("position"); // from 1 in table order; 0 for none
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << "AC" << 1 << "Ascension-Inseln";
    QTest::newRow("English and") << "AG" << 5 << "Antigua and Barbuda";
    QTest::newRow("extra") << "AN" << 9 << "Niederländische Antillen";
    QTest::newRow("umlaut") << "AT" << 14 << "Österreich";
    QTest::newRow("brackets") << "BQ" << 32 << "Karibische Niederlande (BES-Inseln)";
    QTest::newRow("dash") << "CD" << 42 << "Kongo - Kinshasa";
    QTest::newRow("cedilla") << "CW" << 56 << "Curaçao";
    QTest::newRow("DE") << "DE" << 60 << "Deutschland";
    QTest::newRow("with q") << "EC" << 68 << "Equador";
    QTest::newRow("longest") << "HK" << 100 << "Hongkong Sonderverwaltungszone der Republik China";
    QTest::newRow("MO") << "MO" << 154 << "Macau Sonderverwaltungszone der Republik China";
    QTest::newRow("XK") << "XK" << 253 << "Kosovo";
    QTest::newRow("last") << "ZW" << 258 << "Simbabwe";
    // The lookup is exact. It neither folds case nor trims, and a code outside the table, such as
    // EU or UK, gives null.
    QTest::newRow("lower case") << "de" << 0 << "";
    QTest::newRow("trailing blank") << "DE " << 0 << "";
    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("EU") << "EU" << 0 << "";
    QTest::newRow("UK") << "UK" << 0 << "";
}

void tst_CountryDb::countryFromCode()
{
    QFETCH(QString, code);
    QFETCH(int, position);
    QFETCH(QString, name);

    Country* country = CountryDb::instance()->countryFromCode(code);
    if (position == 0) {
        QCOMPARE(country, nullptr);
        return;
    }
    QVERIFY(country);
    // Compares pointers, so the lookup must hand out the table's own object and not a copy.
    // Positions count from 1: HK at 100 is index 99.
    QCOMPARE(country, CountryDb::instance()->countries().at(position - 1));
    QCOMPARE(country->code(), code);
    QCOMPARE(country->name(), name);
}

void tst_CountryDb::namesFollowAnInstalledTranslation()
{
    // Taken before the translator is installed. The same objects must answer with the new names
    // afterwards, so a name may not be fixed when the table is built.
    const Country* germany = CountryDb::instance()->countryFromCode("DE");
    const Country* switzerland = CountryDb::instance()->countryFromCode("CH");
    GermanyInEnglish translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(germany->name(), QStringLiteral("Germany"));
    QCOMPARE(CountryDb::instance()->countryFromCode("AT")->name(), QStringLiteral("Austria"));
    // The translator knows Schweiz in the context "Other" alone, so the unchanged name shows that
    // name() asks for the context "Country".
    QCOMPARE(switzerland->name(), QStringLiteral("Schweiz"));
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(germany->name(), QStringLiteral("Deutschland"));
}

void tst_CountryDb::rowWithoutNameFunction()
{
    // The empty second argument leaves the row without a name function; name() must then return an
    // empty string instead of calling it.
    const Country country(QStringLiteral("ZZ"), {});
    QCOMPARE(country.name(), QString());
    QCOMPARE(country.code(), QStringLiteral("ZZ"));
}

QTEST_GUILESS_MAIN(tst_CountryDb)
#include "tst_countrydb.moc"
