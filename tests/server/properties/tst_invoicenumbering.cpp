// Invoice numbers and the business's counter: the number template's placeholders (which texts
// are placeholders is confirmed with pcre2grep running the same pattern), numbering through the
// property model on a copy of the template account, and its failures, which store nothing.

#include "business/invoicevaluechecks.h"
#include "db/database.h"
#include "db/sqltransaction.h"
#include "functions/serverclock.h"
#include "properties/invoicenumberproperties.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using namespace AppServer;

namespace {

// Entity types go to createEntity through create(), while bundles select the properties in
// PropertyAccess. The two sets of ids are separate, so an invoice is type 14 but is read and
// written through bundle 11; one must not be passed for the other.
constexpr qint32 InvoiceType = 14;
constexpr qint32 OfferType = 15;
constexpr qint32 BusinessType = 18;
constexpr qint32 InvoiceBundle = 11;
constexpr qint32 OfferBundle = 12;
constexpr qint32 BusinessBundle = 13;
const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-0000000000a1}");
// White space is allowed only right after the opening brackets and right before the closing ones.
// Between them at least one part is needed, each a run of letters and commas or a point with
// digits. The parts repeat inside one group, so a later token or precision overwrites the earlier
// capture: [[ID.4.2]] ends with token ID and precision 2.
const QString Placeholder = QStringLiteral(R"(\[\[\s*((?<token>[a-z,A-Z]+)|\.(?<precision>(\d+)))+\s*\]\])");
const QString Template = QStringLiteral("[[ YYYY ]]-[[ ID.4 ]]");

// The texts pcre2grep finds in text with the placeholder pattern, one per match.
QStringList pcre2Matches(const QString& text, bool* ok)
{
    // Success is reported through ok and not through the list, because a failed run also yields an
    // empty list and would otherwise look like a text without placeholders.
    QProcess process;
    process.start(QStringLiteral("pcre2grep"), {QStringLiteral("-o"), Placeholder});
    // The line break ends the one input line, so that an empty text still reaches pcre2grep as an
    // empty line.
    process.write(text.toUtf8() + '\n');
    // pcre2grep reads its standard input to the end. Without closing the channel it would go on
    // waiting for more text and the wait below would run into its ten seconds.
    process.closeWriteChannel();
    // Exit code 1: no match.
    *ok = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() <= 1;
    // With -o each match is printed on its own line. Skipping empty parts drops the piece after
    // the last line break; no match is lost by it, since the pattern needs at least the four
    // brackets.
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Each test function, and each data row of one, runs on its own account opened in init(), so
// counters start unset and entity ids can be compared without regard to other tests. Only the
// server clock set in initTestCase() is shared by all of them.
class TestInvoiceNumbering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void placeholders_data();
    void placeholders();
    void numbersCountUpPerBusiness();
    void numberedDocumentKeepsItsNumber();
    void ownNumberIdIsReused();
    void withoutBusinessNothingIsNumbered();
    void failedNumberingStoresNothing_data();
    void failedNumberingStoresNothing();
    void callersRollbackTakesTheNumberBack();
    void counterNeverFallsBelowUsedIds();
    void counterRefusesWhatIsNoWholeNumber_data();
    void counterRefusesWhatIsNoWholeNumber();
    void counterStoresNothingWithoutTheUsedIds();
    void numberTemplateCheck();

private:
    QString create(qint32 type);
    qint32 idOf(const QString& guid);
    bool write(qint32 bundle, const QString& guid, const QString& property, const QVariant& value);
    QVariant read(qint32 bundle, const QString& guid, const QString& property);
    QString invoiceOf(const QString& business, qint32 type = InvoiceType);
    QStringList rows(const QString& sql);

    // The order matters: the session holds a raw pointer to the database, and the database file
    // lies in the directory. Members are destroyed from last to first, which matches the order in
    // cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
};

void TestInvoiceNumbering::initTestCase()
{
    // A QSKIP in initTestCase() skips every test function of the class, not just this one, so both
    // tools are looked up before anything else is set up.
    if (QStandardPaths::findExecutable(QStringLiteral("pcre2grep")).isEmpty())
        QSKIP("pcre2grep (pcre2-utils) confirms the placeholders");
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 shell is needed to check stored rows");
    OrvoAccount::installApplication();
    // Mid-January in local time, where the numbers take their date from.
    ServerClock::setNow(QDateTime(QDate(2026, 1, 7), QTime(12, 0), Qt::LocalTime));
}

// Undoes the fixed time from initTestCase(), on which the year in the expected numbers such as
// 2026-0001 depends.
void TestInvoiceNumbering::cleanupTestCase()
{
    ServerClock::reset();
}

void TestInvoiceNumbering::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    // The account is opened in the temporary directory, so whatever a test changes, even renamed
    // tables, goes away with that directory.
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), AdminGuid));
    m_session = std::make_unique<Session>(m_db.get(), nullptr);
}

// Takes down in the reverse order of init(): the session first, as it points to the database, then
// the database, and only then the directory that holds its file.
void TestInvoiceNumbering::cleanup()
{
    m_session.reset();
    m_db.reset();
    m_dir.reset();
}

QString TestInvoiceNumbering::create(qint32 type)
{
    return Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, AdminGuid);
}

// PropertyAccess addresses an entity by guid, but the property functions called directly and the
// SQL statements in the tests need its numeric id.
qint32 TestInvoiceNumbering::idOf(const QString& guid)
{
    return Utility::SqlUtil(m_db.get()).resolveGuidToDbId(guid);
}

// Returns the result of writeValue, which the tests use to tell a refused value from an accepted
// one. Each call builds its own PropertyAccess, so a later read() does not go through the object
// that wrote the value.
bool TestInvoiceNumbering::write(qint32 bundle, const QString& guid, const QString& property, const QVariant& value)
{
    PropertyAccess access(m_session.get(), bundle, guid, PropertyAccess::Local);
    return access.writeValue(property, value);
}

QVariant TestInvoiceNumbering::read(qint32 bundle, const QString& guid, const QString& property)
{
    PropertyAccess access(m_session.get(), bundle, guid, PropertyAccess::Local);
    return access.readValue(property);
}

// With an empty business the document is created without a link to one, and numbering it must
// fail. If the link cannot be written the result is an empty string, which callers can test for.
// Any type other than InvoiceType is written through the offer bundle.
QString TestInvoiceNumbering::invoiceOf(const QString& business, qint32 type)
{
    const QString document = create(type);
    if (!business.isEmpty() && !write(type == InvoiceType ? InvoiceBundle : OfferBundle, document,
                                      QStringLiteral("businessGuid"), business))
        return QString();
    return document;
}

// Reads the database file with the sqlite3 shell, a separate process, so it sees what is committed
// and not what m_db still holds in an open transaction. Columns are joined by a vertical bar, one
// row per line. On failure the list holds a text that no expected result contains, so the
// comparison fails visibly.
QStringList TestInvoiceNumbering::rows(const QString& sql)
{
    bool ok = false;
    const QStringList lines = SqlRows::shell(m_db->path(), sql, &ok);
    return ok ? lines : QStringList{"<sqlite3 failed>"};
}

// The expected numbers are worked out for number id 7 on 7 January 2026, the values placeholders()
// passes in. An empty number means success with an empty result, a null one means failure, so ""
// and QString() must not be exchanged in these rows.
void TestInvoiceNumbering::placeholders_data()
{
    QTest::addColumn<QString>("numberTemplate");
    QTest::addColumn<QStringList>("placeholders");
    // Null: the numbering fails.
    QTest::addColumn<QString>("number");

    QTest::newRow("year and padded id") << Template << QStringList{"[[ YYYY ]]", "[[ ID.4 ]]"} << "2026-0007";
    QTest::newRow("lower case") << "[[id]]" << QStringList{"[[id]]"} << "7";
    QTest::newRow("mixed case, spaces") << "[[ Id ]]" << QStringList{"[[ Id ]]"} << "7";
    QTest::newRow("tab as white space") << "[[\tID\t]]" << QStringList{"[[\tID\t]]"} << "7";
    // The space before the point breaks the pattern, so nothing is replaced and the text comes out
    // as it went in.
    QTest::newRow("space between parts") << "[[ ID .4 ]]" << QStringList() << "[[ ID .4 ]]";
    QTest::newRow("unknown token") << "A[[XYZ]]B" << QStringList{"[[XYZ]]"} << "AB";
    // The comma belongs to the letter class of the pattern, so ID,MM is one token rather than two.
    // It is unknown, and an unknown token is replaced by nothing.
    QTest::newRow("comma joins the token") << "[[ID,MM]]" << QStringList{"[[ID,MM]]"} << "";
    QTest::newRow("month without zero") << "[[MM.1]]" << QStringList{"[[MM.1]]"} << "1";
    QTest::newRow("month") << "[[MM]]" << QStringList{"[[MM]]"} << "01";
    QTest::newRow("day without zero") << "[[DD.1]]" << QStringList{"[[DD.1]]"} << "7";
    QTest::newRow("day") << "[[ DD ]]" << QStringList{"[[ DD ]]"} << "07";
    // For the year only precision 2 has an effect and gives 26; the next row shows that 3 still
    // gives all four digits.
    QTest::newRow("two-digit year") << "[[ YYYY.2 ]]" << QStringList{"[[ YYYY.2 ]]"} << "26";
    QTest::newRow("year ignores other precisions") << "[[YYYY.3]]" << QStringList{"[[YYYY.3]]"} << "2026";
    QTest::newRow("several with text")
        << "R-[[YYYY]]/[[MM]]/[[id.5]] x" << QStringList{"[[YYYY]]", "[[MM]]", "[[id.5]]"} << "R-2026/01/00007 x";
    // The second precision overwrites the first, so id 7 is padded to two digits, not four.
    QTest::newRow("last precision counts") << "[[ID.4.2]]" << QStringList{"[[ID.4.2]]"} << "07";
    QTest::newRow("precision first") << "[[.3ID]]" << QStringList{"[[.3ID]]"} << "007";
    // MM overwrites ID while the precision 3 stays captured. The month does not pad to three
    // digits, hence 01 and not 001.
    QTest::newRow("last token counts") << "[[ID.3MM]]" << QStringList{"[[ID.3MM]]"} << "01";
    QTest::newRow("precision alone") << "[[.3]]" << QStringList{"[[.3]]"} << "";
    // The digits are read as the number 7, so the id is padded to seven places.
    QTest::newRow("leading zeros of a precision") << "[[ID.007]]" << QStringList{"[[ID.007]]"} << "0000007";
    // 20 is the largest precision accepted. The rows after it show that 21 makes the whole
    // numbering fail, even for a token that would not use it.
    QTest::newRow("precision of 20") << "[[ID.20]]" << QStringList{"[[ID.20]]"} << "00000000000000000007";
    QTest::newRow("precision of 21") << "No [[ID.21]]" << QStringList{"[[ID.21]]"} << QString();
    QTest::newRow("precision of 21 on another token") << "[[MM.21]]" << QStringList{"[[MM.21]]"} << QString();
    // The value has twenty nines and exceeds the largest unsigned 64-bit number, about 1.8 *
    // 10^19. It has to fail like any other precision that is too large and must not wrap round to
    // a small one.
    QTest::newRow("precision beyond 64 bits")
        << "[[ID.99999999999999999999]]" << QStringList{"[[ID.99999999999999999999]]"} << QString();
    // The inner placeholder's replacement would complete an outer one: it is never searched again.
    QTest::newRow("replacement not searched again") << "[[.[[ID]]]]" << QStringList{"[[ID]]"} << "[[.7]]";
    QTest::newRow("single brackets") << "[ID] [[ID] [ID]]" << QStringList() << "[ID] [[ID] [ID]]";
    QTest::newRow("no placeholder") << "INV-2026" << QStringList() << "INV-2026";
    QTest::newRow("empty") << "" << QStringList() << "";
}

void TestInvoiceNumbering::placeholders()
{
    QFETCH(QString, numberTemplate);
    QFETCH(QStringList, placeholders);
    QFETCH(QString, number);

    bool ran = false;
    // Checks the expected list itself against pcre2grep, so a wrong idea of what the pattern
    // matches shows up here and not as a puzzling difference in the expanded number.
    QCOMPARE(pcre2Matches(numberTemplate, &ran), placeholders);
    // Needed for the rows that expect no match: a pcre2grep that did not run gives an empty list
    // as well and would pass the comparison above.
    QVERIFY(ran);
    bool ok = false;
    const QString expanded = expandInvoiceNumberTemplate(numberTemplate, 7, QDate(2026, 1, 7), &ok);
    // A null expected number stands for failure. The comparison below cannot tell null from empty,
    // since QString treats them as equal, so success has to be compared on its own.
    QCOMPARE(ok, !number.isNull());
    QCOMPARE(expanded, number);
}

void TestInvoiceNumbering::numbersCountUpPerBusiness()
{
    const QString business = create(BusinessType);
    const QString other = create(BusinessType);
    const QString first = invoiceOf(business);
    const QString second = invoiceOf(business);
    const QString offer = invoiceOf(business, OfferType);
    const QString elsewhere = invoiceOf(other);
    QVERIFY(!first.isEmpty() && !second.isEmpty() && !offer.isEmpty() && !elsewhere.isEmpty());
    // A business that has numbered nothing has no counter value at all, which is not the same as a
    // stored 0.
    QVERIFY(!read(BusinessBundle, business, QStringLiteral("invoiceId")).isValid());

    QVERIFY(write(InvoiceBundle, first, QStringLiteral("invoiceNumber"), Template));
    QCOMPARE(read(InvoiceBundle, first, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("2026-0001"));
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(1));
    QVERIFY(write(InvoiceBundle, second, QStringLiteral("invoiceNumber"), Template));
    QCOMPARE(read(InvoiceBundle, second, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("2026-0002"));
    // Offers draw from the same counter; another business counts on its own.
    QVERIFY(write(OfferBundle, offer, QStringLiteral("invoiceNumber"), QStringLiteral("O[[ID]]")));
    QCOMPARE(read(OfferBundle, offer, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("O3"));
    QVERIFY(write(InvoiceBundle, elsewhere, QStringLiteral("invoiceNumber"), Template));
    QCOMPARE(read(InvoiceBundle, elsewhere, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("2026-0001"));

    // Two invoices and one offer have drawn from this business, so its counter is 3, while the
    // second invoice keeps the id 2 it was given. The counter and the documents' ids are the same
    // property on different entities.
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(3));
    QCOMPARE(readPropertyInvoiceId(m_session.get(), idOf(second)), QVariant(2));
    // Entity ids rise in the order of creation, so sorting by them gives first, second, offer,
    // elsewhere. The number 2026-0001 appears twice because numbers are counted per business.
    QCOMPARE(rows(QStringLiteral("SELECT e.guid, n.field_value FROM field_invoice_number_data n"
                                 " JOIN entity_data e USING (entity_id) ORDER BY n.entity_id")),
             (QStringList{first + "|2026-0001", second + "|2026-0002", offer + "|O3", elsewhere + "|2026-0001"}));
}

// Writing a template to a numbered document succeeds but changes nothing: the second template
// would have given X-000001, yet the number stays 2026-0001 and the counter stays 1.
void TestInvoiceNumbering::numberedDocumentKeepsItsNumber()
{
    const QString business = create(BusinessType);
    const QString invoice = invoiceOf(business);
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), Template));
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), QStringLiteral("X-[[ID.6]]")));
    // What is no template stays refused, numbered or not.
    QVERIFY(!writePropertyInvoiceNumber(m_session.get(), idOf(invoice), QVariant()));
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("2026-0001"));
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(1));
}

void TestInvoiceNumbering::ownNumberIdIsReused()
{
    // A document that holds a number id but no number (an empty template numbered it) keeps
    // that id and leaves the counter alone.
    const QString business = create(BusinessType);
    const QString invoice = invoiceOf(business);
    // An empty template is valid: it draws id 1 from the counter and leaves the document with an
    // empty number.
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), QString()));
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceNumber")).toString(), QString());
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(1));
    // The id is moved to 9 so that the result shows its origin: a newly drawn id would give 2, the
    // reused one gives 9.
    QVERIFY(SqlRows::run(m_db.get(), "UPDATE field_invoice_id_data SET field_value = 9 WHERE entity_id = ?",
                         {idOf(invoice)}));
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), QStringLiteral("[[ID]]")));
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("9"));
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(1));
}

void TestInvoiceNumbering::withoutBusinessNothingIsNumbered()
{
    const QString invoice = invoiceOf(QString());
    // The message has to be announced before the write that logs it. If it does not appear, QTest
    // fails the test, so this also checks that the failure is logged with the right id.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^No business attached to invoice %1$").arg(idOf(invoice))));
    QVERIFY(!write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), Template));
    // UNION ALL keeps both counts as separate rows; a plain UNION would merge two equal zeros into
    // one. The first table also holds the counters of businesses.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM field_invoice_id_data")
                  + QStringLiteral(" UNION ALL SELECT count(*) FROM field_invoice_number_data")),
             (QStringList{"0", "0"}));

    // The same invoice can be numbered once it has a business, and gets the first number, so the
    // failed attempt left nothing that stands in the way.
    const QString business = create(BusinessType);
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("businessGuid"), business));
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), Template));
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("2026-0001"));
}

void TestInvoiceNumbering::failedNumberingStoresNothing_data()
{
    QTest::addColumn<QVariant>("value");
    // A statement that stops the numbering's last write, or none.
    QTest::addColumn<QString>("trigger");
    // A temporary trigger exists only on the connection that created it, so it has to be created
    // and dropped through m_db. It aborts the insert of the number row, at which point the new id
    // and the raised counter must be taken back.
    const QString failingNumber = QStringLiteral(
        "CREATE TEMP TRIGGER fail_number BEFORE INSERT ON field_invoice_number_data"
        " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    // This value is a text and fails only when the template is expanded, whereas the next two are
    // not texts at all.
    QTest::newRow("precision of 21") << QVariant(QStringLiteral("[[ID.21]]")) << QString();
    QTest::newRow("no text") << QVariant() << QString();
    QTest::newRow("a number") << QVariant(42) << QString();
    QTest::newRow("number row not stored") << QVariant(Template) << failingNumber;
}

void TestInvoiceNumbering::failedNumberingStoresNothing()
{
    QFETCH(QVariant, value);
    QFETCH(QString, trigger);
    const QString business = create(BusinessType);
    const QString numbered = invoiceOf(business);
    // Numbering one invoice first gives the counter the value 1, so the checks below can tell an
    // unchanged counter from a missing one.
    QVERIFY(write(InvoiceBundle, numbered, QStringLiteral("invoiceNumber"), Template));
    const QString invoice = invoiceOf(business);
    if (!trigger.isEmpty())
        QVERIFY(SqlRows::run(m_db.get(), trigger));

    QVERIFY(!write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), value));
    // Neither the counter nor the invoice's rows changed.
    QCOMPARE(rows(QStringLiteral("SELECT entity_id, field_value FROM field_invoice_id_data ORDER BY entity_id")),
             (QStringList{QStringLiteral("%1|1").arg(idOf(business)), QStringLiteral("%1|1").arg(idOf(numbered))}));
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM field_invoice_number_data")), QStringList{"1"});
    // The trigger would also stop the numbering that follows, which has to succeed.
    if (!trigger.isEmpty())
        QVERIFY(SqlRows::run(m_db.get(), QStringLiteral("DROP TRIGGER temp.fail_number")));
    // The next number is 2026-0002 and not 2026-0003: a failed attempt uses up no number and
    // leaves no gap.
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), Template));
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("2026-0002"));
}

void TestInvoiceNumbering::callersRollbackTakesTheNumberBack()
{
    const QString business = create(BusinessType);
    const QString invoice = invoiceOf(business);
    {
        // The numbering runs inside this outer transaction, so its own success must not commit
        // anything. The read inside the block sees the counter at 1 because it uses the same
        // connection; leaving the block without a commit rolls everything back.
        SqlTransaction transaction(m_db.get());
        QVERIFY(transaction.isActive());
        QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), Template));
        QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(1));
        // Not committed: the write that caused the numbering failed later on.
    }
    // The counter is unset again, not 0, and the invoice has no number, so the next attempt draws
    // 1 once more.
    QVERIFY(!read(BusinessBundle, business, QStringLiteral("invoiceId")).isValid());
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceNumber")).toString(), QString());
    QVERIFY(write(InvoiceBundle, invoice, QStringLiteral("invoiceNumber"), Template));
    QCOMPARE(read(InvoiceBundle, invoice, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("2026-0001"));
}

void TestInvoiceNumbering::counterNeverFallsBelowUsedIds()
{
    const QString business = create(BusinessType);
    const QString other = create(BusinessType);
    const QString used = invoiceOf(business);
    const QString elsewhere = invoiceOf(other);
    QVERIFY(write(InvoiceBundle, used, QStringLiteral("invoiceNumber"), Template));
    QVERIFY(write(InvoiceBundle, elsewhere, QStringLiteral("invoiceNumber"), Template));
    // Number ids up to 12 used by this business, the highest on a deleted invoice; 40 by another.
    QVERIFY(SqlRows::run(m_db.get(), "UPDATE field_invoice_id_data SET field_value = 12 WHERE entity_id = ?",
                         {idOf(used)}));
    QVERIFY(SqlRows::run(m_db.get(), "UPDATE field_invoice_id_data SET field_value = 40 WHERE entity_id = ?",
                         {idOf(elsewhere)}));
    // Marking the invoice as deleted must not free its number id: 12 still counts as used, or a
    // later invoice could receive the same number.
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(used));

    // A value below the highest used id is accepted but raised to it: 5 and 0 are both stored as
    // 12. Above it the value is kept, so 100 stays 100 and the next invoice gets 101.
    QVERIFY(write(BusinessBundle, business, QStringLiteral("invoiceId"), 5));
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(12));
    QVERIFY(write(BusinessBundle, business, QStringLiteral("invoiceId"), 0));
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(12));
    QVERIFY(write(BusinessBundle, business, QStringLiteral("invoiceId"), 100.0));
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(100));
    const QString next = invoiceOf(business);
    QVERIFY(write(InvoiceBundle, next, QStringLiteral("invoiceNumber"), Template));
    QCOMPARE(read(InvoiceBundle, next, QStringLiteral("invoiceNumber")).toString(), QStringLiteral("2026-0101"));
    // Only the used ids of the business itself count.
    QVERIFY(write(BusinessBundle, other, QStringLiteral("invoiceId"), 3));
    QCOMPARE(read(BusinessBundle, other, QStringLiteral("invoiceId")), QVariant(40));
}

void TestInvoiceNumbering::counterRefusesWhatIsNoWholeNumber_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("whole number") << QVariant(7) << true;
    QTest::newRow("whole double") << QVariant(7.0) << true;
    QTest::newRow("zero") << QVariant(0) << true;
    QTest::newRow("largest int") << QVariant(std::numeric_limits<int>::max()) << true;
    QTest::newRow("negative") << QVariant(-1) << false;
    QTest::newRow("fraction") << QVariant(7.5) << false;
    // The cast to qint64 comes before the addition, as adding 1 to the largest int would overflow.
    QTest::newRow("beyond int") << QVariant(qint64(std::numeric_limits<int>::max()) + 1) << false;
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << false;
    // Clients send the counter as a number; a text is refused even when it reads as one.
    QTest::newRow("text of one") << QVariant(QStringLiteral("7")) << false;
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << false;
    QTest::newRow("word") << QVariant(QStringLiteral("seven")) << false;
    QTest::newRow("text of a fraction") << QVariant(QStringLiteral("7.5")) << false;
    QTest::newRow("boolean") << QVariant(true) << false;
    QTest::newRow("null") << QVariant() << false;
}

void TestInvoiceNumbering::counterRefusesWhatIsNoWholeNumber()
{
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    const QString business = create(BusinessType);
    // Starting from 3, a value none of the rows uses, shows whether a refused write left the
    // counter alone. The business has no documents, so no used id raises an accepted value and
    // even 0 is stored as it is.
    QVERIFY(write(BusinessBundle, business, QStringLiteral("invoiceId"), 3));
    // The check and the write must agree: what the check refuses as a parameter error must not be
    // stored by the write either.
    QCOMPARE(checkPropertyInvoiceId(m_session.get(), idOf(business), value),
             accepted ? DispatchResult::OK : DispatchResult::ParameterError);
    QCOMPARE(write(BusinessBundle, business, QStringLiteral("invoiceId"), value), accepted);
    if (!accepted)
        QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(3));
    else
        QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")).toLongLong(), value.toLongLong());
}

void TestInvoiceNumbering::counterStoresNothingWithoutTheUsedIds()
{
    const QString business = create(BusinessType);
    QVERIFY(write(BusinessBundle, business, QStringLiteral("invoiceId"), 3));
    // The statement that finds the used ids cannot run.
    QVERIFY(SqlRows::run(m_db.get(), QStringLiteral("ALTER TABLE field_relative_data RENAME TO moved_relative_data")));
    // 50 would be a valid counter, but without the used ids it cannot be known whether it is high
    // enough, so the write has to fail instead of storing it unchecked.
    QVERIFY(!writePropertyInvoiceId(m_session.get(), idOf(business), 50));
    // The table gets its name back before the counter is read, so the read runs on the complete
    // schema.
    QVERIFY(SqlRows::run(m_db.get(), QStringLiteral("ALTER TABLE moved_relative_data RENAME TO field_relative_data")));
    QCOMPARE(read(BusinessBundle, business, QStringLiteral("invoiceId")), QVariant(3));
}

// The check looks only at the kind of value. The invoice has no business, so numbering it would
// fail, yet a text passes here. A null QString still makes a QVariant of type string and is
// accepted as an empty template, while an empty QVariant has no type and is refused.
void TestInvoiceNumbering::numberTemplateCheck()
{
    const QString invoice = create(InvoiceType);
    QCOMPARE(checkPropertyInvoiceNumber(m_session.get(), idOf(invoice), QStringLiteral("[[ID]]")), DispatchResult::OK);
    QCOMPARE(checkPropertyInvoiceNumber(m_session.get(), idOf(invoice), QString()), DispatchResult::OK);
    QCOMPARE(checkPropertyInvoiceNumber(m_session.get(), idOf(invoice), 12), DispatchResult::ParameterError);
    QCOMPARE(checkPropertyInvoiceNumber(m_session.get(), idOf(invoice), QVariant()), DispatchResult::ParameterError);
    QCOMPARE(checkPropertyInvoiceNumber(m_session.get(), idOf(invoice), QVariantList{"[[ID]]"}),
             DispatchResult::ParameterError);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestInvoiceNumbering)
#include "tst_invoicenumbering.moc"
