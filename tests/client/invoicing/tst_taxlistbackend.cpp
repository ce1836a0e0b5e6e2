// Tax lists: the identity of a tax (its key, independent of every locale), the merge of template
// taxes into a list, and the list's loading, adding and removing with its dirty state.

#include "invoicing/tax.h"
#include "invoicing/taxlistbackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The "active" member is written only when true, because toJson() leaves it out for an inactive
// tax. The same helper can therefore build both the input and the expected output.
QJsonObject tax(const QString& name, double percent, bool active = false)
{
    QJsonObject object{{"name", name}, {"percent", percent}};
    if (active)
        object.insert(QStringLiteral("active"), true);
    return object;
}

} // namespace

// Data rows feed keys() and merge(), while loadAddAndRemove() takes one backend through its whole
// life, so each of its steps builds on the rows and signal counts left by the steps before. Spies
// on the backend and on its model check what an operation reports and in how many row changes.
class tst_TaxListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void keys_data();
    void keys();
    void merge_data();
    void merge();
    void loadAddAndRemove();
};

void tst_TaxListBackend::initTestCase()
{
    // Keys must not follow the locale: a comma or grouping would make two lists disagree.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_TaxListBackend::keys_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("key");
    QTest::newRow("19 percent") << tax("USt.", 19) << "19.00USt.";
    QTest::newRow("fraction") << tax("USt.", 7.5) << "7.50USt.";
    QTest::newRow("negative") << tax("USt.", -3) << "-3.00USt.";
    QTest::newRow("no grouping") << tax("Sonder", 1234.5) << "1234.50Sonder";
    // The key rounds the percent to two decimals, so 19.004 and 19 give the same key and count as
    // one tax.
    QTest::newRow("two decimals") << tax("USt.", 19.004) << "19.00USt.";
    QTest::newRow("case kept") << tax("ust.", 19) << "19.00ust.";
    QTest::newRow("without percent") << QJsonObject{{"name", "USt."}} << "0.00USt.";
    // Text is not converted: a percent that is no JSON number reads as 0, just like a missing one.
    QTest::newRow("percent as text") << QJsonObject{{"name", "USt."}, {"percent", "19"}} << "0.00USt.";
    QTest::newRow("number and flag are no part")
        << QJsonObject{{"name", "USt."}, {"percent", 19}, {"number", "DE1"}, {"active", true}} << "19.00USt.";
    QTest::newRow("empty") << QJsonObject() << "0.00";
}

void tst_TaxListBackend::keys()
{
    QFETCH(QJsonObject, object);
    QFETCH(QString, key);
    QCOMPARE(Tax::keyFromJson(object), key);
    // The key read straight from JSON must equal the key of a Tax loaded from that JSON, so that
    // both ways name the same tax.
    Tax loaded;
    loaded.fromJson(object);
    QCOMPARE(loaded.key(), key);
}

// The list is loaded from list, then merged with offered; expected is the list afterwards.
void tst_TaxListBackend::merge_data()
{
    QTest::addColumn<QJsonArray>("list");
    QTest::addColumn<QJsonArray>("offered");
    QTest::addColumn<QJsonArray>("expected");
    QTest::addColumn<bool>("dirty");

    // An offered tax that was active is dirty once the merge turned it off.
    QTest::newRow("same name, other rates")
        << QJsonArray{tax("USt.", 19, true)} << QJsonArray{tax("USt.", 19), tax("USt.", 7), tax("USt.", 7, true)}
        << QJsonArray{tax("USt.", 19, true), tax("USt.", 7), tax("USt.", 7)} << true;
    QTest::newRow("nothing offered") << QJsonArray{tax("USt.", 19)} << QJsonArray() << QJsonArray{tax("USt.", 19)}
                                     << false;
    QJsonObject numbered = tax("USt.", 19);
    numbered.insert(QStringLiteral("number"), QStringLiteral("N1"));
    // 19.001 is rounded to 19.00, so this offer has the key of the held tax although number and
    // flag differ. The held N1 stays, N2 is dropped, and the dropped offer's active flag does not
    // make the list dirty.
    QJsonObject other = tax("USt.", 19.001, true);
    other.insert(QStringLiteral("number"), QStringLiteral("N2"));
    QTest::newRow("a held key keeps its tax") << QJsonArray{numbered} << QJsonArray{other} << QJsonArray{numbered}
                                              << false;
    // The 5 is no JSON object and ends up as a tax without a name at 0 percent. Neither offer was
    // active, so the list stays clean although it grew by two rows.
    QTest::newRow("inactive offer into an empty list")
        << QJsonArray() << QJsonArray{tax("MwSt.", 7), 5} << QJsonArray{tax("MwSt.", 7), tax("", 0)} << false;
    QTest::newRow("case differs") << QJsonArray{tax("USt.", 19)} << QJsonArray{tax("ust.", 19, true)}
                                  << QJsonArray{tax("USt.", 19), tax("ust.", 19)} << true;
}

// A held key blocks an offer, but offers do not block each other: in the first data row both taxes
// with the key 7.00USt. are appended.
void tst_TaxListBackend::merge()
{
    QFETCH(QJsonArray, list);
    QFETCH(QJsonArray, offered);
    QFETCH(QJsonArray, expected);
    QFETCH(bool, dirty);

    TaxListBackend backend;
    backend.fromJson(list);
    // The spies are created after the load, so its signals are not counted.
    QSignalSpy modified(&backend, &TaxListBackend::modified);
    QSignalSpy inserted(backend.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(backend.model(), &QAbstractItemModel::modelReset);
    backend.merge(offered);

    QCOMPARE(backend.toJson(), expected);
    QCOMPARE(backend.dirtyObject()->dirty(), dirty);
    // Each added tax is inserted on its own: growing from 1 to 3 rows takes two signals.
    QCOMPARE(inserted.count(), expected.size() - list.size());
    QCOMPARE(reset.count(), 0);
    QVERIFY(modified.count() >= 1);
    if (offered.isEmpty())
        QCOMPARE(modified.count(), 1);
}

void tst_TaxListBackend::loadAddAndRemove()
{
    TaxListBackend backend;
    QSignalSpy modified(&backend, &TaxListBackend::modified);
    QSignalSpy inserted(backend.model(), &QAbstractItemModel::rowsInserted);
    // Loading an empty list still emits modified, but inserts no rows.
    backend.fromJson(QJsonArray());
    QCOMPARE(modified.count(), 1);
    QCOMPARE(inserted.count(), 0);

    const QJsonArray three{tax("USt.", 19, true), tax("USt.", 7), QJsonObject{{"name", "X"}, {"number", "N"}}};
    backend.fromJson(three);
    QCOMPARE(backend.toJson(), QJsonArray({three.at(0), three.at(1), QJsonObject{{"name", "X"}, {"percent", 0}, {"number", "N"}}}));
    QCOMPARE(backend.activeToJson(), QJsonArray({three.at(0)}));
    // A load inserts all its rows in one step, unlike a merge.
    QCOMPARE(inserted.count(), 1);
    QVERIFY(!backend.dirtyObject()->dirty());
    QPointer<Tax> first = backend.taxes()->item(0);
    QCOMPARE(first->parent(), static_cast<QObject*>(&backend));

    modified.clear();
    inserted.clear();
    backend.newTax();
    QCOMPARE(inserted.count(), 1);
    // Argument 1 of rowsInserted is the first new row; the new tax goes behind rows 0 to 2.
    QCOMPARE(inserted.at(0).at(1).toInt(), 3);
    QCOMPARE(modified.count(), 1);
    QCOMPARE(backend.toJson().at(3).toObject(), QJsonObject({{"name", ""}, {"percent", 0}, {"active", true}}));
    QVERIFY(!backend.dirtyObject()->dirty());

    // A changed tax makes the list dirty and modified.
    backend.taxes()->item(3)->setName(QStringLiteral("Neu"));
    QCOMPARE(modified.count(), 2);
    QVERIFY(backend.dirtyObject()->dirty());

    Tax foreign;
    // A tax that is not in the list removes no row, yet modified is still emitted.
    backend.removeTax(&foreign);
    QCOMPARE(modified.count(), 3);
    QCOMPARE(backend.model()->rowCount(), 4);

    QSignalSpy removed(backend.model(), &QAbstractItemModel::rowsRemoved);
    backend.removeTax(first);
    QCOMPARE(modified.count(), 4);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(backend.toJson().at(0).toObject(), three.at(1).toObject());
    // No event loop runs here, so a deletion left to deleteLater() happens only when its event is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    backend.clear();
    QCOMPARE(modified.count(), 5);
    QCOMPARE(backend.model()->rowCount(), 0);
    // Clearing also drops the dirty state that the renamed tax had caused.
    QVERIFY(!backend.dirtyObject()->dirty());
}

QTEST_MAIN(tst_TaxListBackend)
#include "tst_taxlistbackend.moc"
