// The index of working copies: its JSON form (written and read with defaults), its change hash
// against a known answer, and the index file, which an unreadable copy never loses to a write and
// a kill in the middle of a write leaves readable.
//
// The kill runs this binary again as a child ("--write-index-forever <path>") that rewrites a
// large index in a loop; the parent kills it while it writes.

#include "session/transfers/localfileindex.h"
#include "session/transfers/localfileindexfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <functional>

using EntryChange = std::function<void(LocalFileIndexEntry&)>;
Q_DECLARE_METATYPE(EntryChange)

namespace {

const char* const WriterArgument = "--write-index-forever";

QDateTime utc(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// The entry whose hash the known answer gives.
LocalFileIndexEntry fullEntry()
{
    LocalFileIndexEntry entry;
    entry->guid = "{g}";
    entry->name = "a.txt";
    entry->context = "attachment";
    entry->path = "{p}/a.txt";
    entry->parent = { "{p}", EntitySemantics::EntityTask };
    entry->remote.contentHash = "ff";
    entry->remote.lastModified = utc(1735787045); // 2025-01-02 03:04:05
    entry->remote.lastWriter = { "{u}", EntitySemantics::EntityUser };
    entry->remote.changed = true;
    entry->local.lastModified = utc(1735787046);
    LocalFileLegacyEntry legacy;
    legacy.path = "{p}/a_x.txt";
    legacy.lastModified = utc(1735787000);
    legacy.lastWriter = { "{u}", EntitySemantics::EntityUser };
    legacy.localChanged = true;
    entry->legacyVersions << legacy;
    return entry;
}

LocalFileIndex indexOf(const QList<LocalFileIndexEntry>& entries)
{
    LocalFileIndex index;
    for (const LocalFileIndexEntry& entry : entries)
        index.entries.insert(entry->guid, entry);
    return index;
}

// An index of count entries, large enough that writing it takes a while.
QJsonArray bigIndex(int count)
{
    QList<LocalFileIndexEntry> entries;
    for (int i = 0; i < count; ++i) {
        LocalFileIndexEntry entry = fullEntry();
        entry->guid = QStringLiteral("{%1}").arg(i, 8, 10, QLatin1Char('0'));
        entries << entry;
    }
    return indexOf(entries).toJson();
}

// The child: rewrites the index with 3000 and 3001 entries in turn, announcing each write.
int writeIndexForever(const QString& path)
{
    // Thousands of writes: their log lines would only bury the parent's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QJsonArray arrays[] = { bigIndex(3000), bigIndex(3001) };
    QTextStream out(stdout);
    for (int round = 0;; ++round) {
        out << "writing " << round << Qt::endl;
        LocalFileIndexFile::write(path, arrays[round % 2]);
    }
}

} // namespace

class tst_LocalFileIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheFileFormat();
    void readsWhatIsMissingAsDefaults();
    void hashKnownAnswer();
    void groupsByParent();
    void hashFollowsEveryField_data();
    void hashFollowsEveryField();
    void unreadableFileIsKept_data();
    void unreadableFileIsKept();
    void killDuringWriteLeavesItReadable();
};

void tst_LocalFileIndex::writesTheFileFormat()
{
    LocalFileIndexEntry bare;
    bare->guid = "{b}";
    const QByteArray written = QJsonDocument(indexOf({ fullEntry(), bare }).toJson()).toJson(QJsonDocument::Indented);
    const QString any = EntitySemantics::stringFromEntityType(EntitySemantics::EntityAny);
    const QJsonArray expected = QJsonDocument::fromJson(QStringLiteral(R"([
        {"context": "", "guid": "{b}", "local": {"changed": false}, "name": "", "path": "",
         "parent": {"entityType": "%1", "guid": ""},
         "remote": {"changed": false, "contentHash": "", "lastWriter": {"entityType": "%1", "guid": ""}}},
        {"context": "attachment", "guid": "{g}", "name": "a.txt", "path": "{p}/a.txt",
         "legacyVersions": [{"lastModified": "2025-01-02 03:03:20", "lastWriter": {"entityType": "%2", "guid": "{u}"},
                             "localChanged": true, "path": "{p}/a_x.txt"}],
         "local": {"changed": false, "lastModified": "2025-01-02 03:04:06"},
         "parent": {"entityType": "%3", "guid": "{p}"},
         "remote": {"changed": true, "contentHash": "ff", "lastModified": "2025-01-02 03:04:05",
                    "lastWriter": {"entityType": "%2", "guid": "{u}"}}}
    ])").arg(any, EntitySemantics::stringFromEntityType(EntitySemantics::EntityUser),
             EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask)).toUtf8()).array();
    QCOMPARE(QJsonDocument::fromJson(written).array(), expected);
    // Indented: four blanks a level, keys in order.
    QVERIFY(written.startsWith("[\n    {\n        \"context\": \"\",\n        \"guid\": \"{b}\",\n"));

    // A legacy version's invalid date is written as an empty text.
    LocalFileLegacyEntry undated;
    QCOMPARE(undated.toJson().value("lastModified"), QJsonValue(""));
    // Read back, the index writes the same file.
    QCOMPARE(LocalFileIndex::fromJson(expected).toJson(), expected);
}

void tst_LocalFileIndex::readsWhatIsMissingAsDefaults()
{
    const QJsonArray file = QJsonDocument::fromJson(R"([
        5,
        {"guid": "{d}", "name": "first"},
        {"guid": "{d}", "name": "later", "remote": "mistyped", "local": {"changed": "yes"},
         "legacyVersions": [{}], "unknown": 1}
    ])").array();
    const LocalFileIndex index = LocalFileIndex::fromJson(file);
    QCOMPARE(index.entries.keys(), (QStringList{ "", "{d}" }));
    QCOMPARE(index.processedHash, quint64(0));
    QVERIFY(!index.fileTime.isValid());
    const LocalFileIndexEntry later = index.entries.value("{d}");
    QCOMPARE(later->name, QStringLiteral("later"));
    QVERIFY(!later->remote.changed && !later->local.changed && !later->remote.lastModified.isValid());
    QCOMPARE(later->legacyVersions.size(), 1);
    QVERIFY(later->legacyVersions.first().path.isEmpty() && !later->legacyVersions.first().lastModified.isValid());
    // A new entry, as an unknown guid shows: no dates, no legacy versions.
    const QJsonObject fresh = LocalFileIndexEntry().toJson();
    QVERIFY(!fresh.contains("legacyVersions"));
    QVERIFY(!fresh.value("remote").toObject().contains("lastModified"));
    QVERIFY(!fresh.value("local").toObject().contains("lastModified"));
}

void tst_LocalFileIndex::hashKnownAnswer()
{
    QCOMPARE(LocalFileIndex().hash(), 0xcbf29ce484222325ULL);
    // CBOR of the entry's fields and its legacy version in one indefinite array, FNV-1a 64.
    QCOMPARE(indexOf({ fullEntry() }).hash(), 0x2392343ceff2c9a6ULL);
    QCOMPARE(LocalFileIndex::hashText(0x0abcULL), QStringLiteral("abc"));
}

// The list of opened files: each object's files together under it, whatever their guids' order.
void tst_LocalFileIndex::groupsByParent()
{
    const auto entry = [](const QString& guid, const QString& parent, const QString& name) {
        LocalFileIndexEntry made;
        made->guid = guid;
        made->parent.guid = parent;
        made->name = name;
        return made;
    };
    const LocalFileIndex index = indexOf({ entry("{1}", "{q}", "b.txt"), entry("{2}", "{p}", "z.txt"),
                                           entry("{3}", "{q}", "A.txt"), entry("{4}", "{p}", "y.txt") });
    QStringList shown;
    for (const QJsonValue& group : index.byParent()) {
        QStringList names;
        for (const QJsonValue& file : group["entries"].toArray())
            names << file["name"].toString() + " " + file["guid"].toString();
        shown << group["parent"]["guid"].toString() + ": " + names.join(", ");
    }
    QCOMPARE(shown, (QStringList{ "{p}: y.txt {4}, z.txt {2}", "{q}: A.txt {3}, b.txt {1}" }));
    QCOMPARE(LocalFileIndex().byParent(), QJsonArray());
}

void tst_LocalFileIndex::hashFollowsEveryField_data()
{
    using Change = EntryChange;
    QTest::addColumn<Change>("change");
    QTest::newRow("name") << Change([](LocalFileIndexEntry& e) { e->name = "b.txt"; });
    QTest::newRow("context") << Change([](LocalFileIndexEntry& e) { e->context = "preview"; });
    QTest::newRow("path") << Change([](LocalFileIndexEntry& e) { e->path.clear(); });
    QTest::newRow("parent type") << Change([](LocalFileIndexEntry& e) { e->parent.entityType = EntitySemantics::EntityProject; });
    QTest::newRow("remote hash") << Change([](LocalFileIndexEntry& e) { e->remote.contentHash = "fe"; });
    QTest::newRow("remote date") << Change([](LocalFileIndexEntry& e) { e->remote.lastModified = e->remote.lastModified.addSecs(1); });
    QTest::newRow("remote date gone") << Change([](LocalFileIndexEntry& e) { e->remote.lastModified = QDateTime(); });
    QTest::newRow("writer") << Change([](LocalFileIndexEntry& e) { e->remote.lastWriter.guid = "{v}"; });
    QTest::newRow("remote flag") << Change([](LocalFileIndexEntry& e) { e->remote.changed = false; });
    QTest::newRow("local date") << Change([](LocalFileIndexEntry& e) { e->local.lastModified = e->local.lastModified.addSecs(1); });
    QTest::newRow("local flag") << Change([](LocalFileIndexEntry& e) { e->local.changed = true; });
    QTest::newRow("legacy flag") << Change([](LocalFileIndexEntry& e) { e->legacyVersions[0].localChanged = false; });
    QTest::newRow("legacy gone") << Change([](LocalFileIndexEntry& e) { e->legacyVersions.clear(); });
}

void tst_LocalFileIndex::hashFollowsEveryField()
{
    QFETCH(EntryChange, change);
    LocalFileIndex index = indexOf({ fullEntry() });
    const quint64 before = index.hash();
    // The index holds a handle: a change made through a copy reaches it.
    LocalFileIndexEntry handle = index.entries.first();
    change(handle);
    QVERIFY(index.hash() != before);
}

void tst_LocalFileIndex::unreadableFileIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("folder");
    QTest::newRow("cut off") << QByteArray("[{\"guid\": \"{g}\"") << false;
    QTest::newRow("no array") << QByteArray("{}") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cannot be opened") << QByteArray() << true;
}

void tst_LocalFileIndex::unreadableFileIsKept()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, folder);
    QTemporaryDir temp;
    const QString path = temp.filePath(".index");
    // An older corrupt copy is replaced by the newer one.
    QFile older(LocalFileIndexFile::corruptPath(path));
    QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
    older.close();
    if (folder) {
        QVERIFY(QDir(temp.path()).mkdir(".index"));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }

    QCOMPARE(LocalFileIndexFile::read(path), QJsonArray());
    QVERIFY(!QFileInfo::exists(path));
    const QFileInfo kept(LocalFileIndexFile::corruptPath(path));
    QCOMPARE(kept.isDir(), folder);
    if (!folder) {
        QFile file(kept.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
    // The next write starts a new file and leaves the kept one alone.
    QVERIFY(LocalFileIndexFile::write(path, bigIndex(1)));
    QCOMPARE(LocalFileIndexFile::read(path).size(), 1);
    QCOMPARE(QFileInfo(kept.filePath()).isDir(), folder);
}

void tst_LocalFileIndex::killDuringWriteLeavesItReadable()
{
    QTemporaryDir temp;
    const QString path = temp.filePath(".index");
    QVERIFY(LocalFileIndexFile::write(path, bigIndex(3000)));
    // Several kills, each after a different number of completed writes.
    for (int completed = 1; completed <= 5; ++completed) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QCoreApplication::applicationFilePath(), { WriterArgument, path });
        QVERIFY(writer.waitForStarted());
        QByteArray announced;
        // Each line announces a write that starts; the kill lands inside one.
        QTRY_VERIFY_WITH_TIMEOUT((announced += writer.readAllStandardOutput()).count('\n') > completed, 30000);
        writer.kill();
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const int entries = LocalFileIndexFile::read(path).size();
        QVERIFY2(entries == 3000 || entries == 3001, qPrintable(QString::number(entries)));
        QVERIFY(!QFileInfo::exists(LocalFileIndexFile::corruptPath(path)));
    }
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], WriterArgument) == 0)
        return writeIndexForever(QString::fromLocal8Bit(argv[2]));
    tst_LocalFileIndex test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localfileindex.moc"
