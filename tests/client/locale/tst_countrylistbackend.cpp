// The country list: every row of the table in code order, and the filtered rows as the
// country picker shows them, by name parts in any case, sorted by their German names.

#include "locale/countrylistbackend.h"
#include "locale/countrylistitem.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The names of the filtered model's rows, read as a delegate reads them (role "object").
QStringList shownNames(const CountryListBackend& backend)
{
    const QAbstractItemModel* model = backend.filteredModel();
    const int objectRole = model->roleNames().key("object");
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data(objectRole).value<CountryListItem*>()->name();
    return names;
}

} // namespace

class tst_CountryListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The program's German, whatever the machine's locale: the order follows its collation.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void allRowsInTableOrder();
    void shownByGermanName();
    void filter_data();
    void filter();
    void sameFilterTwiceIsOneChange();
    void itemWithoutCountry();
};

void tst_CountryListBackend::allRowsInTableOrder()
{
    CountryListBackend backend;
    QAbstractItemModelTester tester(backend.filteredModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(backend.model()->rowCount(), 258);
    auto* first = qobject_cast<CountryListItem*>(backend.model()->get(0));
    QVERIFY(first);
    QCOMPARE(first->code(), QStringLiteral("AC"));
    QCOMPARE(first->property("object").value<CountryListItem*>(), first);
    QCOMPARE(first->parent(), &backend);
    // The table by code: AE before AF.
    QCOMPARE(qobject_cast<CountryListItem*>(backend.model()->get(2))->code(), QStringLiteral("AE"));
    QCOMPARE(qobject_cast<CountryListItem*>(backend.model()->get(3))->code(), QStringLiteral("AF"));
}

// The picker lists every country by its German name as a person looks it up: an umlaut with its
// vowel, not after "Z" nor by the code ("Vereinigte Arabische Emirate" is AE).
void tst_CountryListBackend::shownByGermanName()
{
    CountryListBackend backend;
    const QStringList names = shownNames(backend);
    QCOMPARE(names.size(), 258);
    QCOMPARE(names.mid(0, 5), (QStringList{ "Abgelegenes Ozeanien", "Afghanistan", "Ägypten", "Åland", "Albanien" }));
    QCOMPARE(names.last(), QStringLiteral("Zypern"));
    const int austria = names.indexOf(QStringLiteral("Österreich"));
    QCOMPARE(names.at(austria - 1), QStringLiteral("Oman"));
    QVERIFY(names.indexOf(QStringLiteral("Vereinigte Arabische Emirate")) > names.indexOf(QStringLiteral("Vanuatu")));
}

void tst_CountryListBackend::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    const QStringList reich = { "Frankreich", "Österreich", "Vereinigtes Königreich" };
    QTest::newRow("reich") << "reich" << reich;
    QTest::newRow("capitals") << "REICH" << reich;
    QTest::newRow("lower umlaut finds the capital")
        << "ö"
        << QStringList{ "Färöer", "Französisch-Guayana", "Französisch-Polynesien",
                        "Französische Süd- und Antarktisgebiete", "Grönland", "Nördliche Marianen", "Österreich",
                        "Vereinigtes Königreich" };
    QTest::newRow("Kongo by name") << "Kongo" << QStringList{ "Kongo - Brazzaville", "Kongo - Kinshasa" };
    QTest::newRow("no match") << "Atlantis" << QStringList();
}

void tst_CountryListBackend::filter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, names);

    CountryListBackend backend;
    QAbstractItemModelTester tester(backend.filteredModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    backend.setFilter(filter);
    QCOMPARE(backend.filter(), filter);
    QCOMPARE(shownNames(backend), names);
    // Every row again once the filter is cleared.
    backend.setFilter(QString());
    QCOMPARE(backend.filteredModel()->rowCount(), 258);
}

void tst_CountryListBackend::sameFilterTwiceIsOneChange()
{
    CountryListBackend backend;
    QSignalSpy changed(&backend, &CountryListBackend::filterChanged);
    backend.setFilter(QStringLiteral("reich"));
    backend.setFilter(QStringLiteral("reich"));
    QCOMPARE(changed.count(), 1);
    backend.setFilter(QStringLiteral("Reich"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(backend.filteredModel()->rowCount(), 3);
}

void tst_CountryListBackend::itemWithoutCountry()
{
    CountryListItem item;
    QCOMPARE(item.code(), QString());
    QCOMPARE(item.name(), QString());
}

QTEST_GUILESS_MAIN(tst_CountryListBackend)
#include "tst_countrylistbackend.moc"
