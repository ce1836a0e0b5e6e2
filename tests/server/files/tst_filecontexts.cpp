/*
 * Checks the two-way lookup between context codes and names. Each data row starts from a
 * default-constructed table, which already maps code 0 to "preview", applies its additions in
 * order and then asks for one text by code and one code by name. Both answers come from the same
 * state, so a row can show the two directions disagreeing after a rename.
 */
#include "files/filecontexts.h"

#include <QTest>

using namespace AppServer;

class TestFileContexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookups_data();
    void lookups();
};

void TestFileContexts::lookups_data()
{
    // Each row: names added to a fresh table as "code:name" pairs, then the expected lookups.
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");

    QTest::newRow("fresh table") << QStringList() << 0 << "preview" << "preview" << 0;
    // A miss is no error: an unknown code gives an empty text, an unknown name gives -1.
    QTest::newRow("unknown code and name") << QStringList() << 7 << "" << "attachment" << -1;
    QTest::newRow("names are case-sensitive") << QStringList() << 0 << "preview" << "Preview" << -1;
    // A new name for code 0 replaces its text; the old name still resolves to 0.
    QTest::newRow("renamed code keeps old name") << QStringList{"0:avatarFull"} << 0 << "avatarFull" << "preview" << 0;
    QTest::newRow("renamed code knows new name") << QStringList{"0:avatarFull"} << 0 << "avatarFull" << "avatarFull" << 0;
    QTest::newRow("user contexts") << QStringList{"0:avatarFull", "1:avatarPortrait", "2:avatarThumb", "3:attachment"}
                                   << 3 << "attachment" << "avatarThumb" << 2;
    // The last addition wins for the name, which resolves to 2, while code 1 still answers with
    // its text.
    QTest::newRow("name moved to another code") << QStringList{"1:attachment", "2:attachment"} << 1 << "attachment"
                                                << "attachment" << 2;
}

void TestFileContexts::lookups()
{
    QFETCH(QStringList, added);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(int, id);

    FileContexts contexts;
    for (const QString& entry : added) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        contexts.add(parts.at(0).toInt(), parts.at(1));
    }
    // Looking up through a const copy also checks that the entries travel with a copy.
    const FileContexts copy = contexts;
    QCOMPARE(copy.text(code), text);
    QCOMPARE(copy.id(name), id);
}

QTEST_APPLESS_MAIN(TestFileContexts)
#include "tst_filecontexts.moc"
