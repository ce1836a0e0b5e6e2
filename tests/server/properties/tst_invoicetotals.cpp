// Invoice totals and tax summary against an independent oracle: for every row a child
// /usr/bin/python3 (invoicetotals_oracle.py beside this file) computes the expected doubles in
// the editor's order of operations and the exact decimal values. The server must give the same
// doubles bit for bit and lie within 1e-6 of the exact values.

#include "business/invoicevaluechecks.h"
#include "db/database.h"
#include "properties/invoicetotalproperties.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace AppServer;

namespace {

// Entity type ids go to createDocument, bundle ids to read and write. Both are plain qint32, so a
// mixed-up pair still compiles: an invoice is type 14 but bundle 11.
constexpr qint32 InvoiceType = 14;
constexpr qint32 OfferType = 15;
constexpr qint32 InvoiceBundle = 11;
constexpr qint32 OfferBundle = 12;
// The account is opened with this guid, and every document made here gets it as its creator.
const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-0000000000a1}");
const QString Python = QStringLiteral("/usr/bin/python3");

// Text that does not parse, or whose top level is no array, gives an empty list. A typo in a row's
// JSON therefore shows up in figures as missing tax groups, not as a parse error.
QVariantList jsonList(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).array().toVariantList();
}

// Seventeen significant digits tell any two different finite doubles apart, so a failure message
// shows a difference in the last bit: 0.6 prints as 0.59999999999999998 and its upper neighbour as
// 0.60000000000000009.
QString exactText(double value)
{
    return QString::number(value, 'g', 17);
}

} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so a row starts from
// a new account and can't see another row's documents. The tests write a document through write,
// read the computed properties back through read, and compare them with the oracle's reply or with
// figures worked out by hand. Only the test of unreadable values goes around the property layer,
// with plain SQL.
class TestInvoiceTotals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void figures_data();
    void figures();
    void offerHasTotalsButNoTaxSummary();
    void unreadableValuesCountZero();
    void optionalNumberCheck_data();
    void optionalNumberCheck();

private:
    QString createDocument(qint32 type);
    bool write(qint32 bundle, const QString& guid, const QString& property, const QVariant& value);
    QVariant read(qint32 bundle, const QString& guid, const QString& property);
    // The document's line-item guids in their stored order.
    QStringList lineGuids(qint32 bundle, const QString& guid);
    qint32 idOf(const QString& guid);
    QJsonObject oracle(const QVariant& discount, const QVariantList& storedLines);

    // Members are destroyed in reverse order of declaration, so session, database and directory go
    // in the same order in which cleanup resets them. Keep the three in this order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
};

// A skip in initTestCase skips the whole test, including the functions that don't ask the oracle.
void TestInvoiceTotals::initTestCase()
{
    if (!QFile::exists(Python))
        QSKIP("/usr/bin/python3 computes the expected figures");
    OrvoAccount::installApplication();
    // The display names carry the percent in the process's default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestInvoiceTotals::init()
{
    // The database file lives in this directory and the session works on the database, so the
    // three are built in this order.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), AdminGuid));
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
}

void TestInvoiceTotals::cleanup()
{
    // The session holds a raw pointer to the database, and the database has its file in the
    // directory. Resetting them in another order would leave a user of something already gone.
    m_session.reset();
    m_db.reset();
    m_dir.reset();
}

// Creates the bare entity below the property layer. The result is the guid that read, write and
// idOf take; the caller has to check it for being empty.
QString TestInvoiceTotals::createDocument(qint32 type)
{
    return Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, AdminGuid);
}

// Each call opens its own PropertyAccess, so a later read does not lean on the object that did the
// writing. Returns false when the value is refused.
bool TestInvoiceTotals::write(qint32 bundle, const QString& guid, const QString& property, const QVariant& value)
{
    PropertyAccess access(m_session.get(), bundle, guid, PropertyAccess::Local);
    return access.writeValue(property, value);
}

QVariant TestInvoiceTotals::read(qint32 bundle, const QString& guid, const QString& property)
{
    PropertyAccess access(m_session.get(), bundle, guid, PropertyAccess::Local);
    return access.readValue(property);
}

// Goes through the lineItems property, not through SQL, so the order is the one a client would
// see. An element without a guid would give an empty text, which keeps the indexes aligned with
// the lines.
QStringList TestInvoiceTotals::lineGuids(qint32 bundle, const QString& guid)
{
    QStringList guids;
    for (const QVariant& line : read(bundle, guid, QStringLiteral("lineItems")).toJsonArray().toVariantList())
        guids << line.toMap().value(QStringLiteral("guid")).toString();
    return guids;
}

// The field tables and the value checks know an entity by its database id, not by its guid.
qint32 TestInvoiceTotals::idOf(const QString& guid)
{
    return Utility::SqlUtil(m_db.get()).resolveGuidToDbId(guid);
}

// Runs one Python process per call: one JSON object goes in through stdin and one comes back
// through stdout. Every failure ends in an empty object, so the caller must test for that before
// it compares figures. An invalid discount is sent as JSON null, and storedLines must already be
// in the stored order, because the sum of doubles depends on it.
QJsonObject TestInvoiceTotals::oracle(const QVariant& discount, const QVariantList& storedLines)
{
    // The oracle also builds the group names, so it needs the decimal point of the same default
    // locale as the server: "7,5 %" with a comma under the German locale.
    const QJsonObject input{{QStringLiteral("discount"), QJsonValue::fromVariant(discount)},
                            {QStringLiteral("lines"), QJsonArray::fromVariantList(storedLines)},
                            {QStringLiteral("decimalPoint"), QString(QLocale().decimalPoint())}};
    QProcess process;
    // With -I Python ignores its PYTHON* environment variables and the user's site directory, so
    // the developer's setup can't change the figures.
    process.start(Python, {QStringLiteral("-I"), QStringLiteral(INVOICE_TOTALS_ORACLE)});
    process.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // Gives the child its end of input once the written bytes are out; a script that reads stdin
    // to the end would otherwise wait until the timeout.
    process.closeWriteChannel();
    // The three conditions cover a process that did not start or finish within 20 seconds, one
    // that crashed, and one that reported an error. The exit code means something only after a
    // normal exit, so it is tested last.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "oracle failed:" << process.readAllStandardError();
        return {};
    }
    // Output that is no JSON object also becomes an empty object and so counts as a failure.
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

void TestInvoiceTotals::figures_data()
{
    // A QVariant, because a row may hold a number, a text or nothing. An invalid value means that
    // the invoice gets no discount written at all.
    QTest::addColumn<QVariant>("discount");
    // In the order they are created.
    QTest::addColumn<QByteArray>("lines");
    // The stored order as indexes into lines (lines left out are removed); empty: as created.
    QTest::addColumn<QList<int>>("storedOrder");
    // The groups in the order of their keys: the percent to two decimals, then the name.
    QTest::addColumn<QStringList>("groupNames");

    // A fragment of a line object, pasted into the rows below behind rate and quantity.
    const QByteArray vat19 = R"("taxes":[{"name":"VAT","percent":19}])";
    // 100 x 2 is 200, less 10 % is 180; 19 % of that is 34.2, and together they make 214.2. The
    // end of figures checks these numbers literally.
    QTest::newRow("100 x 2, discount 10, VAT 19")
        << QVariant(10) << QByteArray("[{\"rate\":100,\"quantity\":2," + vat19 + "}]") << QList<int>()
        << QStringList{"VAT (19 %)"};
    // In doubles 0.1 x 3 is 0.30000000000000004, and ten such amounts are added up. The exact sum
    // is 3, so this row reacts to a change in the order of the operations or to a rounding step
    // put between them.
    QByteArray tenLines = "[";
    for (int i = 0; i < 10; ++i)
        tenLines += QByteArray(i ? "," : "") + "{\"rate\":0.1,\"quantity\":3," + vat19 + "}";
    QTest::newRow("ten lines of 0.1 x 3") << QVariant() << tenLines + "]" << QList<int>() << QStringList{"VAT (19 %)"};
    // The keys sort as text, so "19.00VAT" stands before "7.00VAT" although 7 is the smaller
    // number. The two 7 % lines, first and third, fall into one group.
    QTest::newRow("7 and 19 under one name")
        << QVariant(3)
        << QByteArray(R"([{"rate":50,"quantity":1,"taxes":[{"name":"VAT","percent":7}]},
                          {"rate":30.3,"quantity":2,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":12.34,"quantity":1.5,"taxes":[{"name":"VAT","percent":7}]}])")
        << QList<int>() << QStringList{"VAT (19 %)", "VAT (7 %)"};
    // Both percents read 7.50 with two decimals, so both lines get the key "7.50Reduced" and end
    // up in one group.
    QTest::newRow("7.5 and 7.499 form one group")
        << QVariant()
        << QByteArray(R"([{"rate":10.1,"quantity":1,"taxes":[{"name":"Reduced","percent":7.5}]},
                          {"rate":20.2,"quantity":1,"taxes":[{"name":"Reduced","percent":7.499}]}])")
        << QList<int>() << QStringList{"Reduced (7,5 %)"};
    // The discount takes away the whole amount, but the tax group must still be listed.
    QTest::newRow("discount of 100")
        << QVariant(100) << QByteArray("[{\"rate\":100,\"quantity\":2," + vat19 + "}]") << QList<int>()
        << QStringList{"VAT (19 %)"};
    // An absent taxes list and an empty one are treated alike: the lines count in the totals,
    // 60.075 and 21, but open no group. The VAT group rests on the line of 10 alone.
    QTest::newRow("line without taxes")
        << QVariant(2.5)
        << QByteArray(R"([{"rate":40.05,"quantity":1.5},
                          {"rate":10,"quantity":1,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":7,"quantity":3,"taxes":[]}])")
        << QList<int>() << QStringList{"VAT (19 %)"};
    // An absent percent counts as 0 and still opens a group of its own. Its key "0.00Levy" puts it
    // before "19.00VAT".
    QTest::newRow("tax without a percent")
        << QVariant()
        << QByteArray(R"([{"rate":10,"quantity":1,"taxes":[{"name":"Levy"},{"name":"VAT","percent":19}]}])")
        << QList<int>() << QStringList{"Levy (0 %)", "VAT (19 %)"};
    // Credits come in both spellings, a negative quantity and a negative rate. The lines add up to
    // 200 - 50 - 19.99 = 130.01, all in one group.
    QTest::newRow("credit line")
        << QVariant(5)
        << QByteArray(R"([{"rate":100,"quantity":2,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":100,"quantity":-0.5,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":-19.99,"quantity":1,"taxes":[{"name":"VAT","percent":19}]}])")
        << QList<int>() << QStringList{"VAT (19 %)"};
    // Between 2^26 and 2^27, where 10^8 lies, neighbouring doubles are about 1.5e-8 apart.
    // Rounding is coarse here, yet small amounts such as 0.01 must still count and the result must
    // stay within 1e-6. The third line feeds two groups, and "2.50Eco" sorts as text between
    // "19.00VAT" and "7.00VAT".
    QTest::newRow("amounts near 10^8")
        << QVariant(0.7)
        << QByteArray(R"([{"rate":99999999.99,"quantity":1,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":0.01,"quantity":1,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":12345678.91,"quantity":7,"taxes":[{"name":"VAT","percent":7},
                                                                    {"name":"Eco","percent":2.5}]},
                          {"rate":0.07,"quantity":3,"taxes":[{"name":"VAT","percent":19}]}])")
        << QList<int>() << QStringList{"VAT (19 %)", "Eco (2,5 %)", "VAT (7 %)"};
    // The discount's table holds text; a line's tax percent a client must send as a number.
    QTest::newRow("discount stored as text")
        << QVariant(QStringLiteral("12.5"))
        << QByteArray(R"([{"rate":0.1,"quantity":3,"taxes":[{"name":"VAT","percent":19}]}])")
        << QList<int>() << QStringList{"VAT (19 %)"};
    // 0.3 + 0.2 + 0.1 is 0.6, but 0.1 + 0.2 + 0.3 is 0.6000000000000001: the stored order decides.
    QTest::newRow("stored order, not creation order")
        << QVariant()
        << QByteArray(R"([{"rate":0.1,"quantity":1,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":0.2,"quantity":1,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":0.3,"quantity":1,"taxes":[{"name":"VAT","percent":19}]}])")
        << QList<int>{2, 1, 0} << QStringList{"VAT (19 %)"};
    // The order {2, 1} leaves out the line of 1000. If it still counted, the net total would be
    // far from 0.3 + 0.6 = 0.9, and the VAT group would be far too large.
    QTest::newRow("removed line counts nothing")
        << QVariant(10)
        << QByteArray(R"([{"rate":1000,"quantity":1,"taxes":[{"name":"VAT","percent":19}]},
                          {"rate":0.2,"quantity":3,"taxes":[{"name":"Eco","percent":2}]},
                          {"rate":0.3,"quantity":1,"taxes":[{"name":"VAT","percent":19}]}])")
        << QList<int>{2, 1} << QStringList{"VAT (19 %)", "Eco (2 %)"};
    QTest::newRow("no lines") << QVariant(10) << QByteArray("[]") << QList<int>() << QStringList();
}

// Writes one invoice, optionally reorders or drops its lines, then compares both totals and each
// tax group with the oracle. The group names are also compared with the row's handwritten list, so
// that an error shared by server and oracle in naming or sorting would still be noticed.
void TestInvoiceTotals::figures()
{
    QFETCH(QVariant, discount);
    QFETCH(QByteArray, lines);
    QFETCH(QList<int>, storedOrder);
    QFETCH(QStringList, groupNames);

    const QString invoice = createDocument(InvoiceType);
    QVERIFY(!invoice.isEmpty());
    if (discount.isValid())
        QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("discount"), discount));
    const QVariantList created = jsonList(lines);
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("lineItems"), created));
    // What the oracle is told: the lines in stored order and without guids. It has to change
    // together with every later write of the lines.
    QVariantList stored = created;
    if (!storedOrder.isEmpty()) {
        // The guids are needed to move lines that exist already; an element without a guid would
        // make a new line instead.
        const QStringList guids = lineGuids(InvoiceBundle, invoice);
        QCOMPARE(guids.size(), created.size());
        QVariantList reordered;
        stored.clear();
        // With {2, 1, 0} the invoice and the oracle both get the third line first. An index that
        // is absent from storedOrder reaches neither of them, and the write below then removes
        // that line.
        for (int index : qAsConst(storedOrder)) {
            QVariantMap line = created.at(index).toMap();
            // Appended before the guid goes in, so the oracle's copy stays free of it.
            stored << line;
            line.insert(QStringLiteral("guid"), guids.at(index));
            reordered << line;
        }
        QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("lineItems"), reordered));
    }

    const QJsonObject expected = oracle(discount, stored);
    QVERIFY(!expected.isEmpty());
    // QVERIFY2 returns from the lambda only, not from the test function. That is why each call is
    // followed by a look at currentTestFailed.
    const auto same = [](double actual, const QJsonValue& oracleDouble, const QJsonValue& exact, const char* what) {
        // A figure that is absent from the reply, or is no number, becomes NaN. NaN equals
        // nothing, so the comparison fails where a default of 0 could pass by chance.
        const double wanted = oracleDouble.toDouble(std::numeric_limits<double>::quiet_NaN());
        // Plain == on purpose: QCOMPARE compares doubles with a tolerance and would let a
        // difference in the last bits through.
        QVERIFY2(actual == wanted,
                 qPrintable(QStringLiteral("%1: server %2, oracle %3").arg(what, exactText(actual), exactText(wanted))));
        // The exact value arrives as decimal text and is rounded once, here, to the nearest
        // double.
        const double distance = std::fabs(actual - exact.toString().toDouble());
        QVERIFY2(distance <= 1e-6, qPrintable(QStringLiteral("%1: %2 from the exact %3")
                                                 .arg(what, exactText(distance), exact.toString())));
    };
    same(read(InvoiceBundle, invoice, QStringLiteral("invoiceSumTotalExcl")).toDouble(), expected.value("excl"),
         expected.value("exactExcl"), "excl");
    if (QTest::currentTestFailed())
        return;
    same(read(InvoiceBundle, invoice, QStringLiteral("invoiceSumTotalIncl")).toDouble(), expected.value("incl"),
         expected.value("exactIncl"), "incl");
    if (QTest::currentTestFailed())
        return;

    const QJsonArray summary = read(InvoiceBundle, invoice, QStringLiteral("taxSummary")).toJsonArray();
    const QJsonArray wantedSummary = expected.value("summary").toArray();
    QStringList names;
    for (const QJsonValue& group : summary)
        names << group.toObject().value("name").toString();
    QCOMPARE(names, groupNames);
    // Guards the indexed access to the oracle's groups in the loop below.
    QCOMPARE(summary.size(), wantedSummary.size());
    for (int i = 0; i < summary.size(); ++i) {
        // QJsonObject::keys is sorted, so this pins the set of keys: a group carries name and
        // value and nothing else.
        QCOMPARE(summary.at(i).toObject().keys(), (QStringList{"name", "value"}));
        QCOMPARE(names.at(i), wantedSummary.at(i).toObject().value("name").toString());
        same(summary.at(i).toObject().value("value").toDouble(), wantedSummary.at(i).toObject().value("value"),
             expected.value("exactSummary").toArray().at(i), "tax group");
        if (QTest::currentTestFailed())
            return;
    }

    // The worked example, spelled out.
    if (QByteArray(QTest::currentDataTag()).startsWith("100 x 2")) {
        // The net total stays at 200 because the discount does not lower it; it takes effect in
        // the total with tax and in the tax itself.
        QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceSumTotalExcl")).toDouble(), 200.0);
        QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceSumTotalIncl")).toDouble(), 214.2);
        QCOMPARE(summary.at(0).toObject().value("value").toDouble(), 34.2);
    }
}

void TestInvoiceTotals::offerHasTotalsButNoTaxSummary()
{
    const QString offer = createDocument(OfferType);
    QVERIFY(write(OfferBundle, offer, QStringLiteral("discount"), 10));
    QVERIFY(write(OfferBundle, offer, QStringLiteral("lineItems"),
                  jsonList(R"([{"rate":100,"quantity":2,"taxes":[{"name":"VAT","percent":19}]}])")));
    QCOMPARE(read(OfferBundle, offer, QStringLiteral("invoiceSumTotalExcl")).toDouble(), 200.0);
    // The offer's own discount counts.
    QCOMPARE(read(OfferBundle, offer, QStringLiteral("invoiceSumTotalIncl")).toDouble(), 214.2);
    // One access object for all three steps: the refused taxSummary must neither spoil the later
    // selection nor turn up in the object that is read.
    PropertyAccess access(m_session.get(), OfferBundle, offer, PropertyAccess::Local);
    QVERIFY(!access.setProperty(QStringLiteral("taxSummary")));
    QVERIFY(access.setProperties(QStringList{"invoiceSumTotalExcl", "invoiceSumTotalIncl", "lineItems"}));
    QVERIFY(!access.readObject().contains(QStringLiteral("taxSummary")));
}

void TestInvoiceTotals::unreadableValuesCountZero()
{
    // Values the checks refuse on write can still sit in old rows: they count 0.
    const QString invoice = createDocument(InvoiceType);
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("discount"), 10));
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("lineItems"),
                  jsonList(R"([{"rate":10,"quantity":2,"taxes":[{"name":"VAT","percent":19}]},
                               {"rate":5,"quantity":3,"taxes":[{"name":"VAT","percent":19}]},
                               {"rate":4,"quantity":1,"taxes":[{"name":"VAT","percent":19}]}])")));
    const QStringList lines = lineGuids(InvoiceBundle, invoice);
    QCOMPARE(lines.size(), 3);
    const double infinity = std::numeric_limits<double>::infinity();
    // Plain SQL, because the property layer would refuse an infinite rate. The line then counts 0
    // x 2.
    QVERIFY(SqlRows::run(m_db.get(), "UPDATE field_rate_data SET field_value = ? WHERE entity_id = ?",
                         {infinity, idOf(lines.at(0))}));
    QVERIFY(SqlRows::run(m_db.get(), "UPDATE field_quantity_data SET field_value = ? WHERE entity_id = ?",
                         {-infinity, idOf(lines.at(1))}));
    // Replaces the third line's taxes with a percent that is a text and an element that is no
    // object. The line's own amount of 4 x 1 stays intact.
    QVERIFY(SqlRows::run(m_db.get(), "UPDATE field_taxes_data SET field_value = ? WHERE entity_id = ?",
                         {R"([{"name":"VAT","percent":"x"},"no object"])", idOf(lines.at(2))}));
    QVERIFY(SqlRows::run(m_db.get(), "UPDATE field_discount_data SET field_value = 'inf' WHERE entity_id = ?",
                         {idOf(invoice)}));
    // Makes sure that the column kept 'inf' as text, so the reads below really meet an unreadable
    // text and not a number.
    QCOMPARE(SqlRows::shell(m_db->path(), "SELECT typeof(field_value) FROM field_discount_data"),
             QStringList{"text"});

    // The lines count 0 x 2, 5 x 0 and 4 x 1. The discount and the third line's tax percents count
    // 0 as well, so both totals are 4.
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceSumTotalExcl")).toDouble(), 4.0);
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceSumTotalIncl")).toDouble(), 4.0);
    const QJsonArray summary = read(InvoiceBundle, invoice, QStringLiteral("taxSummary")).toJsonArray();
    // The nameless, percentless non-object forms the group " (0 %)", keyed "0.00" before "0.00VAT".
    QCOMPARE(QJsonDocument(summary).toJson(QJsonDocument::Compact),
             QByteArray(R"json([{"name":" (0 %)","value":0},{"name":"VAT (0 %)","value":0},)json"
                        R"json({"name":"VAT (19 %)","value":0}])json"));
}

// The check of an optional number: a document's discount, a customer's rate and billing interval.
void TestInvoiceTotals::optionalNumberCheck_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("code");
    const int ok = DispatchResult::OK;
    const int refused = DispatchResult::ParameterError;
    QTest::newRow("number") << QVariant(12.5) << ok;
    QTest::newRow("whole number") << QVariant(10) << ok;
    QTest::newRow("negative") << QVariant(-3) << ok;
    // A float is a variant type of its own beside double, so the check must know both.
    QTest::newRow("float") << QVariant(0.5f) << ok;
    // The variant holds a QJsonValue here, not a double, so the check has to look inside it.
    QTest::newRow("JSON number") << QVariant(QJsonValue(7.25)) << ok;
    QTest::newRow("empty text") << QVariant(QString()) << ok;
    // Clients send numbers: a text is refused even when it reads as one.
    QTest::newRow("numeric text") << QVariant(QStringLiteral("7.25")) << refused;
    QTest::newRow("whole numeric text") << QVariant(QStringLiteral("7")) << refused;
    QTest::newRow("numeric text with spaces around") << QVariant(QStringLiteral(" 7.25 ")) << refused;
    QTest::newRow("JSON text of a number") << QVariant(QJsonValue(QStringLiteral("7.25"))) << refused;
    // Only the empty text clears the value; a line's rate takes a blank text as empty too.
    QTest::newRow("blank text") << QVariant(QStringLiteral("  ")) << refused;
    QTest::newRow("word") << QVariant(QStringLiteral("ten")) << refused;
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << refused;
    QTest::newRow("minus infinity") << QVariant(-std::numeric_limits<double>::infinity()) << refused;
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << refused;
    // JSON text can't spell this value, but a QJsonValue made in code can hold it.
    QTest::newRow("JSON not a number") << QVariant(QJsonValue(std::numeric_limits<double>::quiet_NaN())) << refused;
    QTest::newRow("text of infinity") << QVariant(QStringLiteral("inf")) << refused;
    // QVariant would convert true to 1, so the check must go by the type and not by whether a
    // conversion succeeds.
    QTest::newRow("boolean") << QVariant(true) << refused;
    QTest::newRow("list") << QVariant(QVariantList{10}) << refused;
    // An invalid variant is not the same as the empty text: it does not clear the value but is
    // refused.
    QTest::newRow("null") << QVariant() << refused;
}

void TestInvoiceTotals::optionalNumberCheck()
{
    QFETCH(QVariant, value);
    QFETCH(int, code);
    const QString invoice = createDocument(InvoiceType);
    // Calls the check alone and writes nothing. The invoice serves just to give it a valid entity
    // id.
    QCOMPARE(int(checkPropertyNumberOrEmpty(m_session.get(), idOf(invoice), value)), code);
}

// A QCoreApplication is enough here. The .moc include below is needed because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestInvoiceTotals)
#include "tst_invoicetotals.moc"
