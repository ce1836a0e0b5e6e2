// The line items of invoices and offers through the property model, on a copy of the template
// account: reads written back, new and removed lines, the value checks with their codes (3 for a
// wrong value, 6 for a task or project the writer may not read), the pushes of a references
// change, incognito lines and what an offer's line becomes.
//
// Account: project P with task TP and TP2, project Q with task TQ, a deleted task TD, a private
// task TX of another user ("other") below P, customer C1; invoices I1 (line L1) and I2 (line
// L2), offer O1. "biller" holds login and write_invoice, and read/write_context on P only, so
// it reads P, TP and TP2 but neither Q nor TQ. Values in tables are JSON with labels ("@TP")
// for guids and "#nan", "#inf" for numbers JSON cannot spell.

#include "business/invoicevaluechecks.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "files/dbfilepool.h"
#include "functions/serverfunction.h"
#include "links/linkserver.h"
#include "properties/lineitemproperties.h"
#include "protocol/authtoken.h"
#include "protocol/pushevent.h"
#include "protocol/pushprotocol.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountlabels.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using namespace AppServer;

namespace {

const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

// These are entity type ids; the bundle ids below are a separate numbering that overlaps with
// them. As a type 15 is an offer, as a bundle it is the line item. bundleOf translates from one to
// the other.
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 InvoiceType = 14;
constexpr qint32 OfferType = 15;
constexpr qint32 LineItemType = 16;
constexpr qint32 CustomerType = 17;

constexpr qint32 InvoiceBundle = 11;
constexpr qint32 OfferBundle = 12;
constexpr qint32 LineItemBundle = 15;

// Collects the pushes that a caller's batch hands over, as "<event> <guid>".
class LineItemPushSink : public ServerFunction
{
public:
    // The object listens to its own signal, so whatever a batch sends through this function ends
    // up in the list, in the order of arrival.
    LineItemPushSink()
    {
        connect(this, &ServerFunction::sigPush, this, [this](PushProtocol* push, int) {
            PushEvent event(push, nullptr);
            // A push that can't be parsed leaves no entry. Event name and guid are enough for the
            // tests; the other parameters are dropped.
            if (event.parse())
                pushes.append(event.eventName() + QLatin1Char(' ')
                              + event.params().value(QStringLiteral("guid")).value.toString());
            // The receiver owns the push. It goes after the last use of event, which was made from
            // it, and also when parsing failed.
            delete push;
        });
    }
    QString signature() const override { return QStringLiteral("LineItemPushSink"); }
    // The sink is there to receive pushes; the tests send it no event to work on.
    void onDoStuff(ProtocolEvent*) override {}

    QStringList pushes;
};

} // namespace

// Each test and each data row gets its own account from init, with the entities known by short
// labels. A table's JSON passes through value, which turns the labels into guids, and then through
// write and read, which act as the user "biller" over a Remote access, so that the reading rights
// count. Direct SQL through cell looks at what the property model does not show, such as deleted
// flags and link rows.
class TestLineItemProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void readWrittenBackChangesNothing();
    void elementWithoutGuidAppearsAtItsPosition();
    void removedLinesGetDeleted();
    void refusedValuesChangeNothing_data();
    void refusedValuesChangeNothing();
    void referencesPushForTheNewValueOnly_data();
    void referencesPushForTheNewValueOnly();
    void incognitoListsTasksBeforeProjects();
    void spawnAsTypeIsWrittenForOffersOnly();

private:
    QString make(const QString& label, qint32 type, const QString& creator = AdminGuid);
    bool link(const QString& source, qint32 linkType, const QString& target);
    // The label's entity through a Remote access of its bundle, as the biller.
    QVariant read(const QString& label, qint32 propertyId);
    bool write(const QString& label, qint32 propertyId, const QVariant& value);
    QJsonArray lines(const QString& label) { return read(label, PropertyIds::LineItems).toJsonArray(); }
    QStringList lineGuids(const QString& label);
    // A table's JSON value with its labels and number markers resolved.
    QVariant value(const QString& json) const;
    QVariant resolvedValue(const QVariant& value) const;
    QString cell(const QString& sql, const QVariantList& values = {}) const;
    int lineItemCount() const;

    // Destruction runs in reverse order of declaration: the session first, then its database, then
    // the directory with the file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_biller;
    // Label to guid. The guids belong to the account of the current row, so init has to start with
    // an empty map.
    AccountLabels m_labels;
};

void TestLineItemProperties::initTestCase()
{
    OrvoAccount::installApplication();
}

// Order matters in here: a user must exist before an entity can be made in that user's name,
// entities before they are linked or marked, and P before the biller's rights on it can be given.
void TestLineItemProperties::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), AdminGuid));
    // The default pool is shared by the whole process, so its path must be set again for every new
    // directory; otherwise it would still point into the directory of an earlier row.
    DbFilePool::defaultPool()->setBasePath(m_dir->filePath(QStringLiteral("files")));
    m_labels = AccountLabels();

    const QString other = AccountUsers::createUser(m_db.get(), QStringLiteral("other"), QStringLiteral("pw"));
    QVERIFY(!other.isEmpty());
    for (const char* project : {"P", "Q"})
        QVERIFY(!make(QLatin1String(project), ProjectType).isEmpty());
    for (const char* task : {"TP", "TP2", "TQ", "TD"})
        QVERIFY(!make(QLatin1String(task), TaskType).isEmpty());
    // Made in the name of "other", so that marking it private below hides it from the biller,
    // although it hangs below P, which the biller may read.
    QVERIFY(!make(QStringLiteral("TX"), TaskType, other).isEmpty());
    QVERIFY(!make(QStringLiteral("C1"), CustomerType).isEmpty());
    QVERIFY(!make(QStringLiteral("I1"), InvoiceType).isEmpty());
    QVERIFY(!make(QStringLiteral("I2"), InvoiceType).isEmpty());
    QVERIFY(!make(QStringLiteral("O1"), OfferType).isEmpty());
    for (const char* task : {"TP", "TP2", "TX"})
        QVERIFY(m_labels.addChild(m_db.get(), QStringLiteral("P"), QLatin1String(task)));
    QVERIFY(m_labels.addChild(m_db.get(), QStringLiteral("Q"), QStringLiteral("TQ")));
    QVERIFY(m_labels.setPrivate(m_db.get(), QStringLiteral("TX")));
    // Deleted only after it was made and labelled, so that the tables can still name it as "@TD".
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(m_labels.guid(QStringLiteral("TD"))));

    // The first list holds the rights in the whole account, the map those in single contexts. Q is
    // in neither, which makes Q and TQ the unreadable targets of the tables.
    const QString biller = AccountUsers::createUser(
        m_db.get(), QStringLiteral("biller"), QStringLiteral("pw"), {"login", "write_invoice"},
        {{m_labels.guid(QStringLiteral("P")), {"read_context", "write_context"}}});
    QVERIFY(!biller.isEmpty());
    m_labels.insert(QStringLiteral("biller"), biller);
    m_biller = std::make_unique<Session>(m_db.get(), nullptr);
    // No login takes place: the token is marked as granted and put into the session's cache, and
    // from then on the session acts as the biller.
    AuthToken token;
    token.setUserGuid(biller);
    token.setAccessGranted();
    m_biller->authCache()->setCachedToken(&token, QStringLiteral("digest"));

    // One line each; the pushes of their references go nowhere without a batch.
    QVERIFY(write(QStringLiteral("I1"), PropertyIds::LineItems,
                  value(R"([{"name": "Own", "rate": 10, "quantity": 1}])")));
    QVERIFY(write(QStringLiteral("I2"), PropertyIds::LineItems, value(R"([{"name": "Foreign"}])")));
    // The guids come into being with the writes above, so the labels can be set only now. value(0)
    // gives an empty text when the line is not there, where at(0) would assert.
    m_labels.insert(QStringLiteral("L1"), lineGuids(QStringLiteral("I1")).value(0));
    m_labels.insert(QStringLiteral("L2"), lineGuids(QStringLiteral("I2")).value(0));
}

void TestLineItemProperties::cleanup()
{
    m_biller.reset();
    m_db.reset();
    m_dir.reset();
    // The lock depth is a counter of the class, not of one database. Checking it after every row
    // pins a lock that was not given back on the row that took it.
    QCOMPARE(Database::lockDepth(), 0);
}

// The label is stored even when the creation failed, so callers test the returned guid.
QString TestLineItemProperties::make(const QString& label, qint32 type, const QString& creator)
{
    const QString guid = Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, creator);
    m_labels.insert(label, guid);
    return guid;
}

// Adds the link straight through the link store, without the biller's session. Success means that
// exactly one link comes back.
bool TestLineItemProperties::link(const QString& source, qint32 linkType, const QString& target)
{
    LinkServer::SharedFunctionality store(m_db.get());
    return store.addLinks(linkType, m_labels.guid(source), {m_labels.guid(target)}).second.size() == 1;
}

namespace {

// Chosen by the entity's stored type. Whatever is neither an invoice nor an offer is taken for a
// line item, so read and write below are meant for labels of these three kinds, not for a task or
// project.
qint32 bundleOf(Database* db, const QString& guid)
{
    switch (DbEntityCache::instance()->entityTypeIdFromGuid(guid, db)) {
    case InvoiceType:
        return InvoiceBundle;
    case OfferType:
        return OfferBundle;
    default:
        return LineItemBundle;
    }
}

} // namespace

// A property without a value comes back as an invalid variant, which a test can tell apart from an
// empty text.
QVariant TestLineItemProperties::read(const QString& label, qint32 propertyId)
{
    const QString guid = m_labels.guid(label);
    PropertyAccess access(m_biller.get(), bundleOf(m_db.get(), guid), guid, PropertyAccess::Remote);
    return access.readValue(propertyId);
}

// Makes a new access for each call, so a read afterwards can't be answered from the object that
// wrote. Returns false for a refused value.
bool TestLineItemProperties::write(const QString& label, qint32 propertyId, const QVariant& value)
{
    const QString guid = m_labels.guid(label);
    PropertyAccess access(m_biller.get(), bundleOf(m_db.get(), guid), guid, PropertyAccess::Remote);
    return access.writeValue(propertyId, value);
}

QStringList TestLineItemProperties::lineGuids(const QString& label)
{
    QStringList guids;
    for (const QJsonValue& line : lines(label))
        guids << line.toObject().value(QStringLiteral("guid")).toString();
    return guids;
}

// The text is wrapped into an array because a bare null or text is a wanted table value, while
// older QJsonDocument parsers take just an array or object at the top. The one element is then
// taken out again.
QVariant TestLineItemProperties::value(const QString& json) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8(), &error);
    // A typo in a table is an error of the test itself. Aborting keeps it from passing as a value
    // that the server rightly refused.
    if (error.error != QJsonParseError::NoError)
        qFatal("table value is no JSON: %s", qPrintable(json));
    return resolvedValue(document.array().toVariantList().value(0));
}

// Walks lists and maps to any depth and returns a changed copy. Keys are left alone, and so are
// numbers, flags and null.
QVariant TestLineItemProperties::resolvedValue(const QVariant& value) const
{
    if (value.userType() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list << resolvedValue(item);
        return list;
    }
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = resolvedValue(it.value());
        return map;
    }
    // Other types give an empty text here, which matches none of the markers, so they fall through
    // to the last return unchanged.
    const QString text = value.userType() == QMetaType::QString ? value.toString() : QString();
    if (text == QLatin1String("#nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("#inf"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("#-inf"))
        return -std::numeric_limits<double>::infinity();
    // "@TP" becomes the guid of TP. A plain text in a table must therefore not begin with "@".
    if (text.startsWith(QLatin1Char('@')))
        return m_labels.guid(text.mid(1));
    return value;
}

// The first column of the first row as text. A failed query and an empty result both give
// "(none)", which can't be mistaken for a count of 0 or for an empty field.
QString TestLineItemProperties::cell(const QString& sql, const QVariantList& values) const
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(sql);
    for (const QVariant& bound : values)
        query.addBindValue(bound);
    return query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("(none)");
}

// Counts deleted lines too, since deleting sets a flag and keeps the row. The number thus grows
// with each line made and does not sink when one is removed.
int TestLineItemProperties::lineItemCount() const
{
    // The column entity_type holds the account's own id for the type, so the constant 16 has to be
    // translated first.
    return cell(QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE entity_type = ?"),
                {DbEntityCache::instance()->dbIdFromEntityType(LineItemType, m_db.get())})
        .toInt();
}

void TestLineItemProperties::readWrittenBackChangesNothing()
{
    // L1 is kept by its guid and the other two lines are new. The references name TP2 before TP,
    // so that sorting them on the way would be noticed.
    QVERIFY(write("I1", PropertyIds::LineItems, value(R"([
        {"guid": "@L1", "name": "Design", "annotation": "two days", "rate": 100, "quantity": 2,
         "taxes": [{"name": "VAT", "percent": 19}, {"name": "City", "percent": 0.5}],
         "lineItemReferences": {"tasks": ["@TP2", "@TP"], "projects": ["@P"]}},
        {"name": "Build", "rate": 50.25, "quantity": 3},
        {"name": "Credit", "rate": 10, "quantity": -1}])")));
    const QJsonArray first = lines("I1");
    QCOMPARE(first.size(), 3);
    const QJsonObject design = first.at(0).toObject();
    QCOMPARE(design.value("guid").toString(), m_labels.guid("L1"));
    QCOMPARE(design.value("annotation").toString(), QStringLiteral("two days"));
    QCOMPARE(design.value("taxes").toArray().size(), 2);
    const QJsonObject references = design.value("lineItemReferences").toObject();
    // References are read as objects, although they were written as plain guids. The tasks keep
    // their written order.
    const QJsonArray referencedTasks{QJsonObject{{"guid", m_labels.guid("TP2")}}, QJsonObject{{"guid", m_labels.guid("TP")}}};
    QCOMPARE(references.value("tasks").toArray(), referencedTasks);
    // A project reads back with "deep" set, which the written form did not mention.
    const QJsonArray referencedProjects{QJsonObject{{"guid", m_labels.guid("P")}, {"deep", true}}};
    QCOMPARE(references.value("projects").toArray(), referencedProjects);
    const int count = lineItemCount();
    // The row ids of the links, not their number: deleting a link and inserting it again would
    // leave the number as it was.
    const QString links = cell("SELECT GROUP_CONCAT(rowid) FROM field_relative_data");

    // As read (references in their read form), and with references as guid texts: no line
    // made or deleted, no link rewritten, nothing pushed.
    QJsonArray writeForm = first;
    QJsonObject designWritten = design;
    designWritten.insert("lineItemReferences",
                         QJsonObject{{"tasks", QJsonArray{m_labels.guid("TP2"), m_labels.guid("TP")}},
                                     {"projects", QJsonArray{m_labels.guid("P")}}});
    // The second form differs from the first just in how it spells the references, so both must
    // have the same effect: none.
    writeForm.replace(0, designWritten);
    for (const QJsonArray& back : {first, writeForm}) {
        LineItemPushSink sink;
        {
            // The batch collects what the write pushes and hands it to the sink on send. Without
            // the send an empty list would prove nothing.
            ServerFunction::PushBatch batch(&sink);
            QVERIFY(write("I1", PropertyIds::LineItems, back.toVariantList()));
            batch.send();
        }
        QCOMPARE(lines("I1"), first);
        QCOMPARE(lineItemCount(), count);
        QCOMPARE(cell("SELECT COUNT(*) FROM entity_data WHERE deleted = 1 AND entity_type = ?",
                      {DbEntityCache::instance()->dbIdFromEntityType(LineItemType, m_db.get())}),
                 QStringLiteral("0"));
        // Unchanged row ids show that the links were left in place.
        QCOMPARE(cell("SELECT GROUP_CONCAT(rowid) FROM field_relative_data"), links);
        QCOMPARE(sink.pushes, QStringList());
    }

    // Moving an element moves its line; the totals' order follows.
    QJsonArray moved{first.at(1), first.at(2), first.at(0)};
    QVERIFY(write("I1", PropertyIds::LineItems, moved.toVariantList()));
    QCOMPARE(lines("I1"), moved);
    QList<qint32> expectedIds;
    for (const QJsonValue& line : moved)
        expectedIds << DbEntityCache::instance()->entityIdFromGuid(line.toObject().value("guid").toString(), m_db.get());
    // Compares database ids with the order that the totals go by, so property and calculation
    // can't drift apart.
    QCOMPARE(lineItemIdsInOrder(m_biller.get(), DbEntityCache::instance()->entityIdFromGuid(m_labels.guid("I1"), m_db.get())),
             expectedIds);
}

void TestLineItemProperties::elementWithoutGuidAppearsAtItsPosition()
{
    QVERIFY(write("I1", PropertyIds::LineItems, value(R"([{"guid": "@L1"}, {"name": "Last"}])")));
    const QStringList before = lineGuids("I1");
    QCOMPARE(before.size(), 2);
    const int count = lineItemCount();

    // An empty guid counts as none, so this element makes a new line. The last line's guid is put
    // in with arg before value resolves the labels.
    QVERIFY(write("I1", PropertyIds::LineItems,
                  value(QStringLiteral(R"([{"guid": "@L1"}, {"guid": "", "name": "Middle"}, {"guid": "%1"}])")
                            .arg(before.at(1)))));
    const QJsonArray after = lines("I1");
    QCOMPARE(after.size(), 3);
    QCOMPARE(after.at(0).toObject().value("guid").toString(), before.at(0));
    QCOMPARE(after.at(2).toObject().value("guid").toString(), before.at(1));
    const QString middle = after.at(1).toObject().value("guid").toString();
    // The new line must have got a guid of its own and not have taken over that of a neighbour.
    QVERIFY(!middle.isEmpty() && !before.contains(middle));
    QCOMPARE(after.at(1).toObject().value("name").toString(), QStringLiteral("Middle"));
    // One more row in all: the two lines around it were kept, not made anew.
    QCOMPARE(lineItemCount(), count + 1);
    // The new line is the invoice's child, not a loose entity.
    QCOMPARE(cell("SELECT COUNT(*) FROM field_relative_data r JOIN entity_data i ON i.entity_id = r.entity_id"
                  " JOIN entity_data l ON l.entity_id = r.field_value_id WHERE i.guid = ? AND l.guid = ?",
                  {m_labels.guid("I1"), middle}),
             QStringLiteral("1"));
}

void TestLineItemProperties::removedLinesGetDeleted()
{
    QVERIFY(write("I1", PropertyIds::LineItems, value(R"([{"guid": "@L1"}, {"name": "B"}, {"name": "C"}])")));
    const QStringList three = lineGuids("I1");
    QCOMPARE(three.size(), 3);
    const QString deletedOf = QStringLiteral("SELECT deleted FROM entity_data WHERE guid = ?");

    // B alone is named, so the lines before and after it are both left out and must go.
    QVERIFY(write("I1", PropertyIds::LineItems, QVariantList{QVariantMap{{"guid", three.at(1)}}}));
    QCOMPARE(lineGuids("I1"), QStringList{three.at(1)});
    // The rows are still there and carry the deleted flag, which is why they can be asked for by
    // guid.
    QCOMPARE(cell(deletedOf, {three.at(0)}), QStringLiteral("1"));
    QCOMPARE(cell(deletedOf, {three.at(1)}), QStringLiteral("0"));
    QCOMPARE(cell(deletedOf, {three.at(2)}), QStringLiteral("1"));
    // Its fields stay with the deleted line.
    QCOMPARE(cell("SELECT field_value FROM field_name_data n JOIN entity_data e ON e.entity_id = n.entity_id"
                  " WHERE e.guid = ?",
                  {three.at(2)}),
             QStringLiteral("C"));

    // An empty list is a valid value and removes the last line, unlike null, which the tables list
    // as refused.
    QVERIFY(write("I1", PropertyIds::LineItems, QVariantList()));
    QCOMPARE(lines("I1"), QJsonArray());
    QCOMPARE(cell(deletedOf, {three.at(1)}), QStringLiteral("1"));
    // Another invoice's line is not touched.
    QCOMPARE(lineGuids("I2"), QStringList{m_labels.guid("L2")});
}

// A row names the target by label, the property, the JSON value and the code expected from the
// check. Rows with code 0 are the accepted counterparts and must differ from what the test writes
// beforehand, because it expects a visible change.
void TestLineItemProperties::refusedValuesChangeNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("propertyId");
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("code");

    // For values of I1's whole lines property; the two helpers further down do the same for L1's
    // references and I1's incognito items.
    const auto lineRow = [](const char* name, const char* json, int code) {
        QTest::newRow(name) << "I1" << int(PropertyIds::LineItems) << QString::fromUtf8(json) << code;
    };
    lineRow("lines: an object", R"({"guid": "@L1"})", 3);
    lineRow("lines: a text", R"("[]")", 3);
    lineRow("lines: null", "null", 3);
    lineRow("lines: an element that is no object", R"(["@L1"])", 3);
    // L2 exists and is a line item, but hangs on I2. The valid element before it must not be
    // written either, so a list is taken whole or not at all.
    lineRow("lines: another invoice's line", R"([{"guid": "@L1"}, {"guid": "@L2", "name": "Stolen"}])", 3);
    lineRow("lines: an unknown guid", R"([{"guid": "{00000000-0000-4000-8000-00000000beef}"}])", 3);
    lineRow("lines: a task's guid", R"([{"guid": "@TP", "name": "Renamed"}])", 3);
    lineRow("lines: a guid that is no text", R"([{"guid": 5}])", 3);
    // One line can't stand at two positions, so a repeated guid is refused and not merged.
    lineRow("lines: the same line twice", R"([{"guid": "@L1"}, {"guid": "@L1"}])", 3);
    // JSON has no NaN, so the marker is replaced with the real double after parsing.
    lineRow("lines: rate NaN", R"([{"guid": "@L1", "rate": "#nan"}])", 3);
    lineRow("lines: quantity infinite", R"([{"quantity": "#inf"}])", 3);
    lineRow("lines: rate minus infinite", R"([{"rate": "#-inf"}])", 3);
    lineRow("lines: rate a text reading as NaN", R"([{"rate": "nan"}])", 3);
    lineRow("lines: rate no number", R"([{"rate": "ten"}])", 3);
    lineRow("lines: rate a flag", R"([{"rate": true}])", 3);
    // A null rate is refused, while the accepted credit row below has a tax whose percent is null.
    lineRow("lines: rate null", R"([{"guid": "@L1", "rate": null}])", 3);
    lineRow("lines: tax percent NaN", R"([{"taxes": [{"name": "VAT", "percent": "#nan"}]}])", 3);
    lineRow("lines: taxes no array", R"([{"taxes": {"name": "VAT", "percent": 19}}])", 3);
    lineRow("lines: a tax that is no object", R"([{"taxes": [19]}])", 3);
    // A deleted task is a wrong value, code 3. The next row's task exists but can't be read by the
    // biller, which gives 6.
    lineRow("lines: a deleted task referenced", R"([{"lineItemReferences": {"tasks": ["@TD"]}}])", 3);
    lineRow("lines: an unreadable task referenced", R"([{"lineItemReferences": {"tasks": ["@TQ"]}}])", 6);
    // Clients send numbers; a text that reads as one is no number.
    lineRow("lines: rate a numeric text", R"([{"guid": "@L1", "rate": "12.5"}])", 3);
    lineRow("lines: quantity a numeric text with spaces around", R"([{"guid": "@L1", "quantity": " 4 "}])", 3);
    lineRow("lines: tax percent a numeric text", R"([{"taxes": [{"name": "VAT", "percent": "19"}]}])", 3);
    lineRow("lines: accepted, a credit", R"([{"guid": "@L1", "rate": 12.5, "quantity": -2,
             "taxes": [{"name": "none"}, {"name": "null", "percent": null}],
             "lineItemReferences": {"tasks": ["@TP"]}}])", 0);
    // A text of blanks empties the rate and is accepted, whereas the numeric texts above are
    // refused. The new quantity of 4 changes the line in any case.
    lineRow("lines: accepted, a blank rate", R"([{"guid": "@L1", "rate": "  ", "quantity": 4}])", 0);

    const auto referenceRow = [](const char* name, const char* json, int code) {
        QTest::newRow(name) << "L1" << int(PropertyIds::LineItemReferences) << QString::fromUtf8(json) << code;
    };
    // The list has to stand under "tasks" or "projects"; a bare array does not say which it is.
    referenceRow("references: an array", R"(["@TP"])", 3);
    referenceRow("references: tasks no array", R"({"tasks": "@TP"})", 3);
    // The biller may read P, so it is the kind of entity that is refused here and not the missing
    // right.
    referenceRow("references: a project among the tasks", R"({"tasks": ["@P"]})", 3);
    referenceRow("references: a customer among the projects", R"({"projects": ["@C1"]})", 3);
    referenceRow("references: an unknown guid", R"({"tasks": ["{00000000-0000-4000-8000-00000000beef}"]})", 3);
    referenceRow("references: a deleted task", R"({"tasks": ["@TD"]})", 3);
    referenceRow("references: an empty guid", R"({"tasks": [""]})", 3);
    referenceRow("references: an unreadable task", R"({"tasks": ["@TQ"]})", 6);
    referenceRow("references: an unreadable project", R"({"projects": ["@Q"]})", 6);
    // TX lies below P, where the biller has read_context, but it is another user's private task,
    // and so it counts as unreadable.
    referenceRow("references: another user's private task", R"({"tasks": ["@TX"]})", 6);
    // Both errors are in one value: TQ is unreadable, and TP is a task among the projects. The
    // wrong value wins with 3 over 6, even though the tasks stand first.
    referenceRow("references: a wrong guid before an unreadable one", R"({"tasks": ["@TQ"], "projects": ["@TP"]})", 3);
    referenceRow("references: accepted", R"({"tasks": [{"guid": "@TP"}], "projects": ["@P"]})", 0);

    const auto incognitoRow = [](const char* name, const char* json, int code) {
        QTest::newRow(name) << "I1" << int(PropertyIds::IncognitoLineItems) << QString::fromUtf8(json) << code;
    };
    incognitoRow("incognito: an object", R"({"guid": "@TP"})", 3);
    // Elements must be objects here, while the references above also take plain guids.
    incognitoRow("incognito: a text element", R"(["@TP"])", 3);
    incognitoRow("incognito: a customer", R"([{"guid": "@C1"}])", 3);
    incognitoRow("incognito: a deleted task", R"([{"guid": "@TD"}])", 3);
    incognitoRow("incognito: an unreadable task", R"([{"guid": "@TQ"}])", 6);
    // The element without a guid is no error. TP takes the place of TP2, which gives the change
    // that an accepted row needs.
    incognitoRow("incognito: accepted, one element without guid", R"([{"guid": "@TP"}, {"entityType": "task"}])", 0);
}

void TestLineItemProperties::refusedValuesChangeNothing()
{
    QFETCH(QString, target);
    QFETCH(int, propertyId);
    QFETCH(QString, json);
    QFETCH(int, code);

    // Something to lose in every property.
    QVERIFY(write("L1", PropertyIds::LineItemReferences, value(R"({"tasks": ["@TP2"], "projects": ["@P"]})")));
    // Both properties get TP2, so the accepted rows, which write TP, leave a different state
    // behind.
    QVERIFY(write("I1", PropertyIds::IncognitoLineItems, value(R"([{"guid": "@TP2"}])")));
    // I2 is part of the state so that a change to the other invoice's line is noticed as well.
    // L1's references are contained in the lines of I1.
    const auto state = [this] {
        return QJsonArray{lines("I1"), lines("I2"), read("I1", PropertyIds::IncognitoLineItems).toJsonArray()};
    };
    const QJsonArray before = state();
    const int count = lineItemCount();

    const QVariant written = value(json);
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(m_labels.guid(target), m_db.get());
    // Starts as an error, so a branch that forgot to set it could not look like acceptance.
    DispatchResult::ResponseCode answer = DispatchResult::ExecError;
    switch (propertyId) {
    case PropertyIds::LineItems:
        answer = checkPropertyLineItems(m_biller.get(), entityId, written);
        break;
    case PropertyIds::LineItemReferences:
        answer = checkPropertyLineItemReferences(m_biller.get(), entityId, written);
        break;
    default:
        answer = checkPropertyIncognitoLineItems(m_biller.get(), entityId, written);
        break;
    }
    QCOMPARE(int(answer), code);
    // The check by itself must not make any line, even for a value that it accepts.
    QCOMPARE(lineItemCount(), count);

    // The writer refuses the same values on its own.
    QCOMPARE(write(target, propertyId, written), code == DispatchResult::OK);
    if (code != DispatchResult::OK) {
        QCOMPARE(state(), before);
        QCOMPARE(lineItemCount(), count);
    } else {
        // An accepted value must really arrive; a write that returned true and did nothing would
        // fail here.
        QVERIFY(state() != before);
    }
}

// One row for each end of the transaction: the same write once kept and once undone.
void TestLineItemProperties::referencesPushForTheNewValueOnly_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
}

void TestLineItemProperties::referencesPushForTheNewValueOnly()
{
    QFETCH(bool, commit);
    // The value to be replaced. No batch is open yet, so its push can't reach the sink created
    // below.
    QVERIFY(write("L1", PropertyIds::LineItemReferences, value(R"({"tasks": ["@TP"]})")));
    const QString projectPush = QStringLiteral("ProjectModified ") + m_labels.guid("P");

    LineItemPushSink sink;
    {
        // As the request's transaction and batch enclose the write.
        ServerFunction::PushBatch batch(&sink);
        SqlTransaction transaction(m_db.get());
        QVERIFY(transaction.isActive());
        QVERIFY(write("L1", PropertyIds::LineItemReferences, value(R"({"tasks": ["@TP2"], "projects": ["@P"]})")));
        // Nothing leaves before the commit.
        QCOMPARE(sink.pushes, QStringList());
        if (commit) {
            QVERIFY(transaction.commit());
            batch.send();
        }
    }
    // TP loses its reference but gets no push. The new task and the project get one each, the task
    // first.
    const QStringList expected{QStringLiteral("TaskModified ") + m_labels.guid("TP2"), projectPush};
    QCOMPARE(sink.pushes, commit ? expected : QStringList());
    const QJsonObject references = read("L1", PropertyIds::LineItemReferences).toJsonObject();
    // Read through the property model, so after a rollback this also shows that no cache kept the
    // undone value.
    const QJsonArray tasksAfter{QJsonObject{{"guid", m_labels.guid(commit ? "TP2" : "TP")}}};
    QCOMPARE(references.value("tasks").toArray(), tasksAfter);

    // The same lists again change nothing and push nothing.
    sink.pushes.clear();
    {
        ServerFunction::PushBatch batch(&sink);
        // The value depends on the row because it must equal what is stored now: TP2 and P after
        // the commit, TP after the rollback.
        QVERIFY(write("L1", PropertyIds::LineItemReferences,
                      value(commit ? R"({"tasks": ["@TP2"], "projects": ["@P"]})" : R"({"tasks": ["@TP"]})")));
        batch.send();
    }
    QCOMPARE(sink.pushes, QStringList());
}

void TestLineItemProperties::incognitoListsTasksBeforeProjects()
{
    // The customer hangs on the invoice by a link of type 3. It is set first so that both writes
    // below have the chance to disturb it.
    QVERIFY(link("I1", 3, "C1"));
    QVERIFY(write("I1", PropertyIds::IncognitoLineItems,
                  value(R"([{"guid": "@P"}, {"guid": "@TP2"}, {"name": "no guid"}, {"guid": "@TP"}])")));
    // Tasks come first, in their written order TP2, TP, and the project follows although it was
    // written first. The element without a guid is gone, and each entry names its entity type.
    const QJsonArray expected{QJsonObject{{"guid", m_labels.guid("TP2")}, {"entityType", "task"}},
                              QJsonObject{{"guid", m_labels.guid("TP")}, {"entityType", "task"}},
                              QJsonObject{{"guid", m_labels.guid("P")}, {"entityType", "project"}}};
    QCOMPARE(read("I1", PropertyIds::IncognitoLineItems).toJsonArray(), expected);
    // The customer is a "related" link of the same invoice and stays.
    QCOMPARE(read("I1", PropertyIds::CustomerGuid).toString(), m_labels.guid("C1"));

    // The new list replaces the old one: TP2 and P are no longer in it, while the customer link
    // stays.
    QVERIFY(write("I1", PropertyIds::IncognitoLineItems, value(R"([{"guid": "@TP"}])")));
    const QJsonArray onlyTask{QJsonObject{{"guid", m_labels.guid("TP")}, {"entityType", "task"}}};
    QCOMPARE(read("I1", PropertyIds::IncognitoLineItems).toJsonArray(), onlyTask);
    QCOMPARE(read("I1", PropertyIds::CustomerGuid).toString(), m_labels.guid("C1"));
}

// The same element is written to an invoice and to an offer. Both writes succeed, but the
// invoice's line drops spawnAsType and the offer's keeps it.
void TestLineItemProperties::spawnAsTypeIsWrittenForOffersOnly()
{
    const QString element = QStringLiteral(R"([{"name": "Setup", "spawnAsType": "project"}])");
    QVERIFY(write("I1", PropertyIds::LineItems, value(element)));
    QVERIFY(write("O1", PropertyIds::LineItems, value(element)));
    QVERIFY(!lines("I1").at(0).toObject().contains("spawnAsType"));
    QCOMPARE(lines("O1").at(0).toObject().value("spawnAsType").toString(), QStringLiteral("project"));

    // Directly on the line: a name no entity type has stores none.
    m_labels.insert("OL", lineGuids("O1").value(0));
    QVERIFY(write("OL", PropertyIds::SpawnAsType, QStringLiteral("task")));
    QCOMPARE(read("OL", PropertyIds::SpawnAsType).toString(), QStringLiteral("task"));
    // The write reports success but clears the value: the earlier "task" is gone, the property
    // reads as invalid, and the offer's line no longer has the key.
    QVERIFY(write("OL", PropertyIds::SpawnAsType, QStringLiteral("nosuchtype")));
    QVERIFY(!read("OL", PropertyIds::SpawnAsType).isValid());
    QVERIFY(!lines("O1").at(0).toObject().contains("spawnAsType"));
}

// Runs with a QCoreApplication and no GUI. The .moc include has to follow because the test class
// with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestLineItemProperties)
#include "tst_lineitemproperties.moc"
