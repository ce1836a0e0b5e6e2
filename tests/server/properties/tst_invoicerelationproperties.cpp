// What an invoice or offer is related to (its customer and business) and which invoices and
// offers concern a task or project, through the property model on a copy of the template
// account, read and written as users with and without write_invoice.
//
// Account of the lists: root project PR with sub-project PS, which holds PSS; task TK below PR,
// TK2 below PS; project PE holding only invoice IE and offer OE. Filed under PR: invoices IA
// ("open") and ID (deleted), offer OA; under PS: invoice IB and offer OB; under PSS: invoice IC.
// Lines (L..) reference tasks and projects: IH's line and IG's line reference TK, IG also bills
// TK directly; II has two lines referencing PR; IK's line and the deleted line LJ of IJ
// reference TK2, as does the line of the deleted invoice IL; offer OG's line references TK,
// offer OH is related to TK directly. "biller" holds login and write_invoice, "plain" login only.

#include "business/invoicevaluechecks.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/dbfilepool.h"
#include "links/linkserver.h"
#include "properties/invoicerelationproperties.h"
#include "protocol/authtoken.h"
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
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

// Used to open the account, recorded as creator of each entity that make() creates, and mapped to
// the label "admin" so that data rows can read as this user.
const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
// No entity is created under this guid in these tests. It stands in a column that otherwise holds
// labels, so it passes through m_labels.guid() like them.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

// These are the type ids that createEntity() and entityTypeIdFromGuid() work with. The entity_type
// column is a different matter: the link count in customerAndBusiness() first translates them with
// dbIdFromEntityType().
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr qint32 InvoiceType = 14;
constexpr qint32 OfferType = 15;
constexpr qint32 LineItemType = 16;
constexpr qint32 CustomerType = 17;
constexpr qint32 BusinessType = 18;

// Direction matters for both link types. A child link runs from the container to what it holds,
// such as project to invoice or invoice to line; a related link runs from the document or line to
// the customer, business, task or project it refers to.
constexpr qint32 ChildLink = 1;
constexpr qint32 RelatedLink = 3;

// The bundle passed to PropertyAccess has to fit the entity being accessed, so read() takes it as
// an argument, while write() is fixed to InvoiceBundle.
constexpr qint32 TaskBundle = 5;
constexpr qint32 ProjectBundle = 6;
constexpr qint32 InvoiceBundle = 11;

} // namespace

// QTest calls init() and cleanup() around each data row, so a row starts from a fresh account and
// cannot see links or deletions left by another. Tests name entities by short labels; make()
// records the guid behind a label, and the other helpers look it up there, so a label must be made
// before it is linked, read or written.
class TestInvoiceRelationProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // QTest pairs a "_data" slot with the test slot by name, so the two must be renamed together.
    void customerAndBusiness_data();
    void customerAndBusiness();
    void invoicesAndOffersOfAnObject_data();
    void invoicesAndOffersOfAnObject();
    void entityWithoutGuid();

private:
    QString make(const QString& label, qint32 type);
    bool link(const QString& source, qint32 linkType, const QString& target);
    // The returned session is owned by m_sessions and stays valid until cleanup(); callers must
    // not delete it.
    Session* session(const QString& user);
    QVariant read(const QString& user, qint32 bundleId, const QString& label, qint32 propertyId);
    bool write(const QString& label, qint32 propertyId, const QVariant& value);
    qint32 idOf(const QString& label) const;
    // The documents of a list as "label" or "label:status", joined by ",".
    QString labelsOf(const QJsonArray& list) const;
    bool prepareLists();

    // Members are destroyed in reverse order, so even without cleanup() the sessions go before the
    // database they point to, and the database before the directory holding its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::map<QString, std::unique_ptr<Session>> m_sessions;
    AccountLabels m_labels;
};

void TestInvoiceRelationProperties::initTestCase()
{
    OrvoAccount::installApplication();
}

void TestInvoiceRelationProperties::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), AdminGuid));
    // The default pool outlives a single row, so its base path has to be set again here; otherwise
    // it would still name the directory that the previous row's cleanup() removed.
    DbFilePool::defaultPool()->setBasePath(m_dir->filePath(QStringLiteral("files")));
    // Guids belong to one copy of the account, so labels from the previous row are dropped before
    // new ones are inserted.
    m_labels = AccountLabels();
    m_labels.insert(QStringLiteral("admin"), AdminGuid);
    const QString biller = AccountUsers::createUser(m_db.get(), QStringLiteral("biller"), QStringLiteral("pw"),
                                                    {"login", "write_invoice"});
    const QString plain = AccountUsers::createUser(m_db.get(), QStringLiteral("plain"), QStringLiteral("pw"));
    QVERIFY(!biller.isEmpty() && !plain.isEmpty());
    m_labels.insert(QStringLiteral("biller"), biller);
    m_labels.insert(QStringLiteral("plain"), plain);
}

void TestInvoiceRelationProperties::cleanup()
{
    // The order is fixed: sessions hold a plain pointer to the database and go first, then the
    // database is closed, and only then is the directory with its file removed.
    m_sessions.clear();
    m_db.reset();
    m_dir.reset();
    // A row that leaves a database lock held fails here instead of disturbing the rows after it.
    QCOMPARE(Database::lockDepth(), 0);
}

// The label is recorded even when creation fails and the guid is empty, so callers check the
// returned guid before they go on.
QString TestInvoiceRelationProperties::make(const QString& label, qint32 type)
{
    const QString guid = Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, AdminGuid);
    m_labels.insert(label, guid);
    return guid;
}

// Adds a single target and succeeds only if the store reports exactly one entry in the second part
// of its result.
bool TestInvoiceRelationProperties::link(const QString& source, qint32 linkType, const QString& target)
{
    LinkServer::SharedFunctionality store(m_db.get());
    return store.addLinks(linkType, m_labels.guid(source), {m_labels.guid(target)}).second.size() == 1;
}

// No password login takes place: a token carrying the user's guid and granted access is put
// straight into the session's auth cache. One session per user is kept for the length of a row.
Session* TestInvoiceRelationProperties::session(const QString& user)
{
    auto known = m_sessions.find(user);
    if (known == m_sessions.end()) {
        auto made = std::make_unique<Session>(m_db.get(), nullptr);
        AuthToken token;
        token.setUserGuid(m_labels.guid(user));
        token.setAccessGranted();
        made->authCache()->setCachedToken(&token, QStringLiteral("digest"));
        // emplace() returns the position of the new entry, so the return below serves both a found
        // and a newly made session.
        known = m_sessions.emplace(user, std::move(made)).first;
    }
    return known->second.get();
}

// A new PropertyAccess is built for each call, so a read after a write does not go through the
// accessor object that did the writing.
QVariant TestInvoiceRelationProperties::read(const QString& user, qint32 bundleId, const QString& label,
                                             qint32 propertyId)
{
    PropertyAccess access(session(user), bundleId, m_labels.guid(label), PropertyAccess::Remote);
    return access.readValue(propertyId);
}

// Writes go out as "biller" on an invoice, so the label must name an invoice. The result is false
// when the write is refused.
bool TestInvoiceRelationProperties::write(const QString& label, qint32 propertyId, const QVariant& value)
{
    PropertyAccess access(session(QStringLiteral("biller")), InvoiceBundle, m_labels.guid(label),
                          PropertyAccess::Remote);
    return access.writeValue(propertyId, value);
}

// The check, read and write functions that the tests call directly take the numeric entity id, not
// the guid.
qint32 TestInvoiceRelationProperties::idOf(const QString& label) const
{
    return DbEntityCache::instance()->entityIdFromGuid(m_labels.guid(label), m_db.get());
}

// The order of the list is kept, so comparing with the expected text also tests the sorting. The
// status is added only if the key is present: "IA:open,IB" means that IB has no status key at all,
// since an empty status would show as "IB:".
QString TestInvoiceRelationProperties::labelsOf(const QJsonArray& list) const
{
    QStringList labels;
    for (const QJsonValue& entry : list) {
        const QJsonObject document = entry.toObject();
        QString label = m_labels.labelOf(document.value(QStringLiteral("guid")).toString());
        if (document.contains(QStringLiteral("status")))
            label += QLatin1Char(':') + document.value(QStringLiteral("status")).toString();
        labels << label;
    }
    return labels.join(QLatin1Char(','));
}

void TestInvoiceRelationProperties::customerAndBusiness_data()
{
    QTest::addColumn<int>("propertyId");
    // The label linked to the invoice before the write, or "" for none.
    QTest::addColumn<QString>("before");
    // A label, "" for the empty text, "5" for a number or "null" for a null value.
    QTest::addColumn<QString>("written");
    // The invoice's number text; null for none.
    QTest::addColumn<QString>("number");
    // The response code expected from the check function. With 0 the write must succeed; with any
    // other code it must fail, and "after" then equals "before".
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("after");

    const int customer = PropertyIds::CustomerGuid;
    const int business = PropertyIds::BusinessGuid;
    QTest::newRow("customer: none, the empty text") << customer << "" << "" << QString() << 0 << "";
    QTest::newRow("customer: none, one") << customer << "" << "C1" << QString() << 0 << "C1";
    QTest::newRow("customer: the same again") << customer << "C1" << "C1" << QString() << 0 << "C1";
    QTest::newRow("customer: B over A") << customer << "C1" << "C2" << QString() << 0 << "C2";
    QTest::newRow("customer: the empty text removes it") << customer << "C1" << "" << QString() << 0 << "";
    // The entity exists but has the wrong type, so a guid that resolves is not enough.
    QTest::newRow("customer: a business's guid") << customer << "C1" << "B2" << QString() << 3 << "C1";
    QTest::newRow("customer: a task's guid") << customer << "C1" << "T" << QString() << 3 << "C1";
    QTest::newRow("customer: an unknown guid") << customer << "C1" << UnknownGuid << QString() << 3 << "C1";
    QTest::newRow("customer: a deleted customer") << customer << "C1" << "CD" << QString() << 3 << "C1";
    QTest::newRow("customer: a number") << customer << "C1" << "5" << QString() << 3 << "C1";
    // A null value is not the same as the empty text: the row with "" removes the customer, while
    // null is refused and C1 stays.
    QTest::newRow("customer: null") << customer << "C1" << "null" << QString() << 3 << "C1";
    QTest::newRow("business: B over A") << business << "B1" << "B2" << QString() << 0 << "B2";
    QTest::newRow("business: a customer's guid") << business << "B1" << "C2" << QString() << 3 << "B1";
    QTest::newRow("business: a deleted business") << business << "B1" << "BD" << QString() << 3 << "B1";
    QTest::newRow("business: null") << business << "B1" << "null" << QString() << 3 << "B1";
    // Once the invoice has a number its business is frozen: replacing, removing and adding one are
    // all refused, and only writing the same business again is accepted.
    QTest::newRow("business: numbered, another one") << business << "B1" << "B2" << "2026-0001" << 3 << "B1";
    QTest::newRow("business: numbered, none") << business << "B1" << "" << "2026-0001" << 3 << "B1";
    QTest::newRow("business: numbered without one, one") << business << "" << "B2" << "2026-0001" << 3 << "";
    QTest::newRow("business: numbered, the same") << business << "B1" << "B1" << "2026-0001" << 0 << "B1";
    // The number field is stored here, but with empty text, which must count as not numbered, so
    // B2 replaces B1.
    QTest::newRow("business: an empty number text") << business << "B1" << "B2" << "" << 0 << "B2";
}

void TestInvoiceRelationProperties::customerAndBusiness()
{
    QFETCH(int, propertyId);
    QFETCH(QString, before);
    QFETCH(QString, written);
    QFETCH(QString, number);
    QFETCH(int, code);
    QFETCH(QString, after);

    for (const char* label : {"C1", "C2", "CD"})
        QVERIFY(!make(QLatin1String(label), CustomerType).isEmpty());
    for (const char* label : {"B1", "B2", "BD"})
        QVERIFY(!make(QLatin1String(label), BusinessType).isEmpty());
    QVERIFY(!make(QStringLiteral("T"), TaskType).isEmpty());
    QVERIFY(!make(QStringLiteral("I"), InvoiceType).isEmpty());
    // Deleted only after creation, so that CD and BD still have valid guids of the right type and
    // can be refused for their deletion alone.
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(m_labels.guid(QStringLiteral("CD"))));
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(m_labels.guid(QStringLiteral("BD"))));
    // The other relation, which must not move; both are "related" links of the invoice.
    const bool customerRow = propertyId == PropertyIds::CustomerGuid;
    // In business rows this is C2, which the row "a customer's guid" also writes: a guid already
    // related to the invoice must still be refused as its business.
    const QString other = customerRow ? QStringLiteral("B1") : QStringLiteral("C2");
    QVERIFY(link(QStringLiteral("I"), RelatedLink, other));
    if (!before.isEmpty())
        QVERIFY(link(QStringLiteral("I"), RelatedLink, before));
    // Tests for null, not for empty: QString() leaves the field unset, while "" does write an
    // empty number.
    if (!number.isNull())
        QVERIFY(m_labels.setText(m_db.get(), QStringLiteral("field_invoice_number_data"), QStringLiteral("I"), number));

    // "5" and "null" are markers, not labels, so they are turned into a number and an invalid
    // QVariant before the label lookup.
    const QVariant value = written == QLatin1String("5")      ? QVariant(5)
                           : written == QLatin1String("null") ? QVariant()
                                                              : QVariant(m_labels.guid(written));
    Session* biller = session(QStringLiteral("biller"));
    // The check is called directly because write() only yields true or false, without the code. It
    // has to run before the write, while the invoice still has its "before" relation.
    const DispatchResult::ResponseCode answer = customerRow
        ? checkPropertyCustomerGuid(biller, idOf(QStringLiteral("I")), value)
        : checkPropertyBusinessGuid(biller, idOf(QStringLiteral("I")), value);
    QCOMPARE(int(answer), code);
    QCOMPARE(write(QStringLiteral("I"), propertyId, value), code == 0);

    // After a refused write this must still find the old relation, for example C1 after a failed
    // attempt to set B2.
    QCOMPARE(m_labels.labelOf(read(QStringLiteral("biller"), InvoiceBundle, QStringLiteral("I"), propertyId).toString()),
             after);
    const qint32 otherProperty = customerRow ? PropertyIds::BusinessGuid : PropertyIds::CustomerGuid;
    QCOMPARE(m_labels.labelOf(read(QStringLiteral("biller"), InvoiceBundle, QStringLiteral("I"), otherProperty).toString()),
             other);
    // Exactly one link of the kind, or none.
    OrvoSqlQuery links(m_db.get());
    // Reading the property yields a single guid and would not reveal a leftover link, so the rows
    // are counted. For C1 replaced by C2 the count must be 1, not 2; the untouched business B1 is
    // left out by the type condition.
    QVERIFY(links.prepare(QStringLiteral("SELECT COUNT(*) FROM field_relative_data r"
                                         " JOIN entity_data t ON t.entity_id = r.field_value_id"
                                         " WHERE r.entity_id = ? AND t.entity_type = ?")));
    links.addBindValue(idOf(QStringLiteral("I")));
    links.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(customerRow ? CustomerType : BusinessType, m_db.get()));
    QVERIFY(links.exec() && links.next());
    QCOMPARE(links.value(0).toInt(), after.isEmpty() ? 0 : 1);
}

// Returns false at the first failed step and leaves the assertion to the caller, because QVERIFY
// contains a plain return and cannot be used in a function with a result.
bool TestInvoiceRelationProperties::prepareLists()
{
    const QList<QPair<const char*, qint32>> entities{
        {"PR", ProjectType}, {"PS", ProjectType}, {"PSS", ProjectType}, {"PE", ProjectType},
        {"TK", TaskType},    {"TK2", TaskType},   {"IA", InvoiceType},  {"IB", InvoiceType},
        {"IC", InvoiceType}, {"ID", InvoiceType}, {"IE", InvoiceType},  {"IG", InvoiceType},
        {"IH", InvoiceType}, {"II", InvoiceType}, {"IJ", InvoiceType},  {"IK", InvoiceType},
        {"IL", InvoiceType}, {"OA", OfferType},   {"OB", OfferType},    {"OE", OfferType},
        {"OG", OfferType},   {"OH", OfferType},   {"LH", LineItemType}, {"LG", LineItemType},
        {"LI1", LineItemType}, {"LI2", LineItemType}, {"LJ", LineItemType}, {"LK", LineItemType},
        {"LL", LineItemType}, {"LOG", LineItemType}};
    for (const auto& entity : entities) {
        if (make(QLatin1String(entity.first), entity.second).isEmpty())
            return false;
    }
    // Source, link type, target; in this order, which is the link store's order.
    const QList<std::tuple<const char*, qint32, const char*>> links{
        {"PR", ChildLink, "PS"},   {"PS", ChildLink, "PSS"},   {"PR", ChildLink, "TK"},   {"PS", ChildLink, "TK2"},
        {"PE", ChildLink, "IE"},   {"PE", ChildLink, "OE"},    {"PR", ChildLink, "IA"},   {"PR", ChildLink, "ID"},
        {"PR", ChildLink, "OA"},   {"PS", ChildLink, "IB"},    {"PS", ChildLink, "OB"},   {"PSS", ChildLink, "IC"},
        {"IH", ChildLink, "LH"},   {"IG", ChildLink, "LG"},    {"II", ChildLink, "LI1"},  {"II", ChildLink, "LI2"},
        {"IJ", ChildLink, "LJ"},   {"IK", ChildLink, "LK"},    {"IL", ChildLink, "LL"},   {"OG", ChildLink, "LOG"},
        {"LH", RelatedLink, "TK"}, {"LG", RelatedLink, "TK"},  {"IG", RelatedLink, "TK"}, {"LI1", RelatedLink, "PR"},
        {"LI2", RelatedLink, "PR"}, {"LJ", RelatedLink, "TK2"}, {"LK", RelatedLink, "TK2"}, {"LL", RelatedLink, "TK2"},
        {"LOG", RelatedLink, "TK"}, {"OH", RelatedLink, "TK"}};
    // Links go in one at a time, so the list above fixes their order. LH is linked to TK before LG
    // and IG are, yet IG is expected ahead of IH, which shows that direct relations come first
    // whatever the link order.
    for (const auto& l : links) {
        if (!link(QLatin1String(std::get<0>(l)), std::get<1>(l), QLatin1String(std::get<2>(l))))
            return false;
    }
    Utility::SqlUtil util(m_db.get());
    // Deletion comes after linking, so the links to and from these entities were really made and
    // the lists have to filter them. Two cases are kept apart: LJ is a deleted line of a live
    // invoice, while IL is a deleted invoice whose line LL is live.
    for (const char* deleted : {"ID", "LJ", "IL"}) {
        if (!util.markAsDeleted(m_labels.guid(QLatin1String(deleted))))
            return false;
    }
    // Only IA gets a status, so a list can show one document with the status key next to others
    // without it.
    return m_labels.setStatus(m_db.get(), QStringLiteral("IA"), QStringLiteral("open"));
}

void TestInvoiceRelationProperties::invoicesAndOffersOfAnObject_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("propertyId");
    // The listed documents (see labelsOf), or "true"/"false".
    QTest::addColumn<QString>("expected");

    const int invoices = PropertyIds::Invoices;
    const int invoicedBy = PropertyIds::InvoicedBy;
    const int offers = PropertyIds::Offers;
    const int offeredBy = PropertyIds::OfferedBy;
    const int top = PropertyIds::Top;
    const int deep = PropertyIds::Deep;
    // The walk goes from PR (IA) to PS (IB) to PSS (IC). ID is also filed under PR but is deleted,
    // so it must not appear.
    QTest::newRow("invoices below the object, each project's in walk order")
        << "biller" << "PR" << invoices << "IA:open,IB,IC";
    QTest::newRow("invoices of a sub-project") << "biller" << "PS" << invoices << "IB,IC";
    // Unlike invoices, offers are not collected from sub-projects, so OB under PS is missing here.
    QTest::newRow("offers: filed directly only") << "biller" << "PR" << offers << "OA";
    // IG reaches TK twice, by its own link and through its line LG, but is listed once, at the
    // place of the direct link. IH follows through its line LH.
    QTest::newRow("invoicedBy: direct first, once, then through lines")
        << "biller" << "TK" << invoicedBy << "IG,IH";
    QTest::newRow("invoicedBy: two lines of one invoice") << "biller" << "PR" << invoicedBy << "II";
    // Of the three lines referencing TK2 only LK counts: LJ is deleted itself, and LL belongs to
    // the deleted invoice IL.
    QTest::newRow("invoicedBy: deleted line and deleted invoice") << "biller" << "TK2" << invoicedBy << "IK";
    // OH is related to TK directly and is still not listed, whereas a direct link does count for
    // invoicedBy.
    QTest::newRow("offeredBy: through lines, not directly") << "biller" << "TK" << offeredBy << "OG";
    QTest::newRow("nothing filed") << "biller" << "TK" << invoices << "";
    // A missing right must give an empty array, not an invalid value; the type check in the test
    // tells the two apart.
    QTest::newRow("without write_invoice: invoices") << "plain" << "PR" << invoices << "";
    QTest::newRow("without write_invoice: invoicedBy") << "plain" << "TK" << invoicedBy << "";
    QTest::newRow("without write_invoice: offers") << "plain" << "PR" << offers << "";
    QTest::newRow("without write_invoice: offeredBy") << "plain" << "TK" << offeredBy << "";
    QTest::newRow("administrator") << "admin" << "PR" << invoices << "IA:open,IB,IC";
    // The top and deep rows read as "plain" to show that these two properties do not need
    // write_invoice.
    QTest::newRow("top: a root project") << "plain" << "PR" << top << "true";
    QTest::newRow("top: a sub-project") << "plain" << "PS" << top << "false";
    QTest::newRow("top: a task below a project") << "plain" << "TK" << top << "false";
    QTest::newRow("deep: a project with a sub-project") << "plain" << "PR" << deep << "true";
    QTest::newRow("deep: a project with a task only") << "plain" << "PS" << deep << "true";
    // PE does have children, IE and OE, but invoices and offers do not make a project deep.
    QTest::newRow("deep: a project with only an invoice and an offer") << "plain" << "PE" << deep << "false";
    QTest::newRow("deep: a leaf project") << "plain" << "PSS" << deep << "false";
}

void TestInvoiceRelationProperties::invoicesAndOffersOfAnObject()
{
    QFETCH(QString, user);
    QFETCH(QString, object);
    QFETCH(int, propertyId);
    QFETCH(QString, expected);

    QVERIFY(prepareLists());
    // The object column holds both tasks and projects, so the bundle is chosen from the entity's
    // type; an object of a third type would wrongly get ProjectBundle and needs its own case here.
    const qint32 bundle =
        DbEntityCache::instance()->entityTypeIdFromGuid(m_labels.guid(object), m_db.get()) == TaskType ? TaskBundle
                                                                                                        : ProjectBundle;
    const QVariant value = read(user, bundle, object, propertyId);
    if (propertyId == PropertyIds::Top || propertyId == PropertyIds::Deep) {
        // The type is compared first because toBool() turns an invalid value into false, which
        // would let the rows expecting "false" pass without a real answer.
        QCOMPARE(value.userType(), int(QMetaType::Bool));
        QCOMPARE(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"), expected);
    } else {
        // An invalid value would likewise convert to an empty array and satisfy the rows that
        // expect "".
        QCOMPARE(value.userType(), int(QMetaType::QJsonArray));
        QCOMPARE(labelsOf(value.toJsonArray()), expected);
    }
}

// Calls the property functions directly with an id, since PropertyAccess is opened by guid and
// there is none to give it. Each function has to cope with the failed lookup by itself.
void TestInvoiceRelationProperties::entityWithoutGuid()
{
    Session* biller = session(QStringLiteral("biller"));
    const qint32 none = 99999;
    QCOMPARE(readPropertyInvoices(biller, none).toJsonArray(), QJsonArray());
    QCOMPARE(readPropertyInvoicedBy(biller, none).toJsonArray(), QJsonArray());
    // With no entity there is neither a parent nor a child to find, so the object counts as top
    // and not as deep.
    QCOMPARE(readPropertyTop(biller, none), QVariant(true));
    QCOMPARE(readPropertyDeep(biller, none), QVariant(false));
    QCOMPARE(readPropertyCustomerGuid(biller, none).toString(), QString());
    // The empty text is accepted for an existing invoice without a customer, so it is the
    // unresolved id that causes the refusal here.
    QCOMPARE(int(checkPropertyCustomerGuid(biller, none, QString())), int(DispatchResult::ParameterError));
    QVERIFY(!writePropertyBusinessGuid(biller, none, QString()));
}

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestInvoiceRelationProperties)
#include "tst_invoicerelationproperties.moc"
