// The invoice editor against a real server on 127.0.0.1: its sums equal the stored totals and an
// independent oracle bit for bit, in German texts; pushes of another user's and of the own
// change (also after a reconnect); refused saves and status changes that keep the typed values;
// numbering on sending and the pay date of local midnight; the condensed status history; and a
// line filled from a task's efforts at the customer's rate.

#include "business/businessclient.h"
#include "business/businesslistitem.h"
#include "business/customerclient.h"
#include "business/customerlistitem.h"
#include "business/invoiceclient.h"
#include "session/dirtyobject.h"
#include "session/othermodify.h"
#include "framework/responsetext.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/lineitem.h"
#include "invoicing/openinvoice.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/businessdocuments.h"
#include "support/cachesessions.h"
#include "support/invoiceaccount.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "foundation/datetimeutils.h"
#include "timetracking/timeeffortbackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace CacheSessions;
using AppServer::EventData;
using AppServer::InvoiceClient;

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

// Seventeen significant digits tell any two different doubles apart, so a failed comparison in the
// last bit still prints two different numbers.
QString exact(double value)
{
    return QString::asprintf("%.17g", value);
}

// An active tax, the form in which a line carries it. An entry without the active flag is offered
// but not applied, as newLinesFollowTheLastRateAndTaxes shows.
QJsonObject tax(const QString& name, double percent)
{
    return {{"name", name}, {"percent", percent}, {"active", true}};
}

QJsonObject line(double quantity, double rate, const QJsonArray& taxes)
{
    return {{"quantity", quantity}, {"rate", rate}, {"taxes", taxes}};
}

// Data rows carry their lines as JSON text. The test parses it once and gives the same values to
// the editor and to the oracle.
QByteArray compact(const QJsonArray& lines)
{
    return QJsonDocument(lines).toJson(QJsonDocument::Compact);
}

// Runs the event loop until the editor is not busy, and gives false after Wait. The condition is
// tested at once, so this waits for a request only if the editor became busy in the very call that
// started it.
bool idle(const OpenInvoice& editor)
{
    return QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, Wait);
}

} // namespace

// All tests share one server and four sessions, and the slots run in the order declared here. Each
// test that needs a stored invoice therefore makes its own and depends on no other test's. The
// editor under test mostly belongs to m_admin, while m_other prepares documents and reads back
// what the server stored.
class tst_OpenInvoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void sumsEqualTheServerAndTheOracle_data();
    void sumsEqualTheServerAndTheOracle();
    void anotherUsersChangeKeepsTheTypedValues();
    void ownChangeElsewhereReloadsAlsoAfterAReconnect();
    void refusalsKeepTheEditorDirty_data();
    void refusalsKeepTheEditorDirty();
    void sendingNumbersAndPayingDates();
    void statusHistoryIsCondensed_data();
    void statusHistoryIsCondensed();
    void lineFromATaskAtTheCustomersRate();
    void newLinesFollowTheLastRateAndTaxes();
    void lineOperations();
    void recordChangesAnnounceTheSums();
    void businessDefaultsFillWhatIsEmpty();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Reads properties of an invoice from the server through m_other, so the result does not come
    // from the editor under test. Gives an empty object when no answer arrives or nothing is
    // found.
    QJsonObject stored(const QString& document, const QStringList& properties);
    bool write(Desktop& by, const QString& document, const QList<EventData>& values);
    QString newCustomer(const QString& name, double rate);
    // Gives the totals computed by a separate Python program, or an empty object when that program
    // fails.
    QJsonObject oracle(double discount, const QJsonArray& lines);
    // An editor of the administrator for a new invoice of the test's business.
    std::unique_ptr<OpenInvoice> newEditor(Desktop& desktop);

    // Declared before the sessions and so destroyed after them, even if cleanupTestCase did not
    // get to release them.
    Fixture m_fixture;
    QTemporaryDir m_folders;
    // m_admin and m_other are two logins of the same account, so a change by one is an own change
    // made elsewhere to the other. m_clerk is another user, and m_none is one whose invoice
    // requests are refused.
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<Desktop> m_other;
    std::unique_ptr<Desktop> m_clerk;
    std::unique_ptr<Desktop> m_none;
    QString m_business;
};

void tst_OpenInvoice::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    // The expected texts depend on this locale: the decimal comma in "200,00", the dates such as
    // "05.03.24" and the decimal point handed to the oracle.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The chain stops at the first step that fails. The task TE made here is the one whose efforts
    // become an invoice line later.
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        return InvoiceAccount::addClerk(db, account)
               && account.addEntity(db, QStringLiteral("TE"), TaskAccount::TaskType)
               && account.addChild(db, QStringLiteral("P"), QStringLiteral("TE"));
    }));
    m_admin = m_fixture.login(QStringLiteral("admin"));
    m_other = m_fixture.login(QStringLiteral("admin"));
    m_clerk = m_fixture.login(QStringLiteral("clerk"));
    m_none = m_fixture.login(QStringLiteral("none"));
    QVERIFY(m_admin && m_other && m_clerk && m_none);
    m_business = BusinessDocuments::createBusiness(*m_other, QStringLiteral("Rechnungen GmbH"));
    QVERIFY(!m_business.isEmpty());

    // 100 minutes on the task TE.
    TimeEffortBackend efforts;
    efforts.setSession(&m_admin->session);
    efforts.setSourceObjectGuid(guid("TE"));
    // 6000 seconds are 100 minutes, on purpose no whole number of quarter hours: 6000 / 900 is
    // 6.67, so the test of the line from a task can see the rounding up to 7 quarters.
    const QDateTime begin(QDate(2025, 6, 2), QTime(8, 0), Qt::UTC);
    const AsyncOutcome recorded = outcomeOf(efforts.createEffort(begin, begin.addSecs(6000), TestServer::adminGuid()), Wait);
    QVERIFY(recorded.finished && recorded.success);
}

void tst_OpenInvoice::cleanupTestCase()
{
    // The sessions go before the server they are connected to.
    m_none.reset();
    m_clerk.reset();
    m_other.reset();
    m_admin.reset();
    m_fixture.stop();
}

QJsonObject tst_OpenInvoice::stored(const QString& document, const QStringList& properties)
{
    QJsonArray objects;
    bool answered = false;
    // Declared after the variables the slot writes to, so it is destroyed first and cuts the
    // connection. An answer that comes after the function has returned can then not write to dead
    // locals.
    QObject context;
    m_other->request<InvoiceClient>(
        [&](InvoiceClient* module) {
            // Connected before the request goes out, so the answer cannot be missed.
            QObject::connect(module, &InvoiceClient::sigGetInvoiceProperties, &context,
                             [&](const QJsonArray& found) {
                                 objects = found;
                                 answered = true;
                             });
            module->getInvoiceProperties(InvoiceClient::Invoice, {document}, properties);
        },
        [&answered] { return answered; });
    return objects.isEmpty() ? QJsonObject() : objects.first().toObject();
}

// Changes an invoice from outside the editor and waits for the confirmation. The choice of the
// session decides whether the editor's user sees it as an own or as a foreign change.
bool tst_OpenInvoice::write(Desktop& by, const QString& document, const QList<EventData>& values)
{
    bool done = false;
    QObject context;
    return by.request<InvoiceClient>(
        [&](InvoiceClient* module) {
            QObject::connect(module, &InvoiceClient::sigInvoiceSetProperties, &context, [&done] { done = true; });
            module->setInvoiceProperties(InvoiceClient::Invoice, document, values);
        },
        [&done] { return done; });
}

// Creates a customer with an hourly rate through the second session and returns its guid. The guid
// stays empty when no confirmation comes, which the caller has to check.
QString tst_OpenInvoice::newCustomer(const QString& name, double rate)
{
    QString made;
    QObject context;
    m_other->request<AppServer::CustomerClient>(
        [&](AppServer::CustomerClient* module) {
            QObject::connect(module, &AppServer::CustomerClient::sigCustomerCreated, &context,
                             [&made](const QString& guid) { made = guid; });
            module->createCustomer({EventData(QStringLiteral("name"), name), EventData(QStringLiteral("rate"), rate)});
        },
        [&made] { return !made.isEmpty(); });
    return made;
}

QJsonObject tst_OpenInvoice::oracle(double discount, const QJsonArray& lines)
{
    // The decimal point goes along because the oracle also returns the tax labels, which are
    // compared as text: "USt. (7,5 %)" needs the comma of the current locale.
    const QJsonObject input{{"discount", discount}, {"lines", lines}, {"decimalPoint", QString(QLocale().decimalPoint())}};
    QProcess process;
    // With -I Python ignores its environment variables and the user's own packages, so the result
    // does not depend on the machine's settings.
    process.start(Python, {QStringLiteral("-I"), QStringLiteral(INVOICE_TOTALS_ORACLE)});
    process.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
    // Marks the end of the input. A program that reads its standard input to the end would
    // otherwise wait until the timeout below.
    process.closeWriteChannel();
    // The first condition covers a program that did not start as well as one that took longer than
    // 20 seconds; the others catch a crash and an error exit.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << "oracle failed:" << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

std::unique_ptr<OpenInvoice> tst_OpenInvoice::newEditor(Desktop& desktop)
{
    // The caller may get the editor while it is still busy with the business set here. A test that
    // counts signals has to wait for idle first, as recordChangesAnnounceTheSums does.
    auto editor = std::make_unique<OpenInvoice>();
    editor->setSession(&desktop.session);
    editor->businessItem()->setGuid(m_business);
    editor->invoiceItem()->setName(QStringLiteral("Neu"));
    return editor;
}

// ------------------------------------------------------------------------------------------------

void tst_OpenInvoice::sumsEqualTheServerAndTheOracle_data()
{
    QTest::addColumn<double>("discount");
    QTest::addColumn<QByteArray>("lines");
    // Texts checked when not empty: net, gross, discount amount, first tax label and value.
    QTest::addColumn<QStringList>("texts");

    const QJsonArray vat{tax("USt.", 19)};
    // 2 x 100 is 200 net and 10 % off is 20. The tax is taken after the discount: 19 % of 180 is
    // 34.20, and 180 + 34.20 is the gross sum of 214.20.
    QTest::newRow("19 % with 10 % off")
        << 10.0 << compact({line(2, 100, vat)})
        << QStringList{"200,00", "214,20", "20,00", "USt. (19 %)", "34,20\u00a0€"};
    // Net is 120 + 37.50 = 157.50, the discount 6.30, leaving 151.20. The 19 % group covers both
    // lines: 28.728, shown as 28,73. The 7 % group covers only the second: 36 x 0.07 = 2.52. Gross
    // is 182.448, shown as 182,45.
    QTest::newRow("two rates, 4 % off")
        << 4.0 << compact({line(1.5, 80, vat), line(3, 12.5, {tax("USt.", 7), tax("USt.", 19)})})
        << QStringList{"157,50", "182,45", "6,30", "USt. (19 %)", "28,73\u00a0€"};
    // 0.1 has no exact binary form, so adding ten such amounts gathers rounding errors. The texts
    // hide them, but the comparison of the doubles finds a different order or way of adding.
    QJsonArray tenths;
    for (int i = 0; i < 10; ++i)
        tenths.append(line(0.1, 3, vat));
    QTest::newRow("ten lines of 0.1 x 3") << 0.0 << compact(tenths) << QStringList{"3,00", "3,57"};
    // Two rates that differ only in the third decimal fall into one group, labelled with 7,5 %.
    // The empty texts leave the gross sum and the discount to the comparison with the server and
    // the oracle.
    QTest::newRow("7.5 % beside 7.499 % share one group")
        << 0.0 << compact({line(1, 10, {tax("USt.", 7.5)}), line(1, 10, {tax("USt.", 7.499)})})
        << QStringList{"20,00", QString(), QString(), "USt. (7,5 %)"};
    // 200 - 50 + 0.10 is 150.10. The negative quantity lowers the sum, and the last line carries
    // no tax at all.
    QTest::newRow("a credit line")
        << 2.5 << compact({line(2, 100, vat), line(-1, 50, vat), line(1, 0.1, {})}) << QStringList{"150,10"};
    // 3 x 33333333.33 is again 99999999.99, so the net sum is 199999999.98. The text also checks
    // the grouping dots.
    QTest::newRow("amounts near 10^8")
        << 3.3 << compact({line(1, 99999999.99, vat), line(3, 33333333.33, {tax("USt.", 7)})})
        << QStringList{"199.999.999,98"};
    // The lines take turns between one tax, two taxes and none, with quantities from 0.25 to 1.75
    // and rates from 10 to 83.63. No text is expected; the row only asks for equal doubles over
    // many additions.
    QJsonArray many;
    for (int i = 0; i < 200; ++i) {
        const QJsonArray taxes = i % 3 == 0 ? QJsonArray{tax("USt.", 19)}
                                 : i % 3 == 1 ? QJsonArray{tax("USt.", 7), tax("Abgabe", 0.3)}
                                              : QJsonArray();
        many.append(line(0.25 * (i % 7 + 1), 10 + 0.37 * i, taxes));
    }
    QTest::newRow("200 lines") << 7.25 << compact(many) << QStringList();
}

// The editor's doubles after a create equal the stored totals and the oracle's, compared with ==.
void tst_OpenInvoice::sumsEqualTheServerAndTheOracle()
{
    QFETCH(double, discount);
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, texts);

    const QJsonArray wanted = QJsonDocument::fromJson(lines).array();
    std::unique_ptr<OpenInvoice> editor = newEditor(*m_admin);
    editor->invoiceItem()->setDiscount(discount);
    for (const QJsonValue& value : wanted) {
        // A new line is appended at the end and starts with the rate and taxes last given to a
        // line. All three values are therefore set on each line, also an empty tax list, or an
        // untaxed line would inherit the tax of the one before.
        editor->newLineItem();
        LineItem* made = editor->lineItems().last();
        made->setQuantity(value[QStringLiteral("quantity")].toDouble());
        made->setRate(value[QStringLiteral("rate")].toDouble());
        made->setTaxes(value[QStringLiteral("taxes")].toArray());
    }
    // The spy exists before the save so that the signal cannot slip past it.
    QSignalSpy created(editor.get(), &OpenInvoice::created);
    editor->save();
    QVERIFY(created.wait(Wait));
    QVERIFY(!editor->guid().isEmpty());

    const QJsonObject server =
        stored(editor->guid(), {"invoiceSumTotalExcl", "invoiceSumTotalIncl", "taxSummary"});
    // The oracle gets the wanted input, not what the editor holds, so a value lost on its way into
    // the editor shows up here too.
    const QJsonObject expected = oracle(discount, wanted);
    QVERIFY(!expected.isEmpty());
    // QVERIFY2 in a lambda returns only from the lambda. The test itself runs on after a mismatch,
    // which is why currentTestFailed() is asked below.
    const auto same = [](double actual, double wanted, const char* what) {
        QVERIFY2(actual == wanted, qPrintable(QStringLiteral("%1: editor %2, wanted %3").arg(what, exact(actual), exact(wanted))));
    };
    same(editor->sumTotalExcl(), server.value("invoiceSumTotalExcl").toDouble(), "net against the server");
    same(editor->sumTotalExcl(), expected.value("excl").toDouble(), "net against the oracle");
    same(editor->sumTotalIncl(), server.value("invoiceSumTotalIncl").toDouble(), "gross against the server");
    same(editor->sumTotalIncl(), expected.value("incl").toDouble(), "gross against the oracle");
    if (QTest::currentTestFailed())
        return;

    // The groups of the editor, the server and the oracle are matched by position, so the order of
    // the tax groups is checked along with their values.
    const QList<double> sums = editor->taxSums().values();
    const QJsonArray summary = server.value("taxSummary").toArray();
    const QJsonArray oracleSummary = expected.value("summary").toArray();
    const QJsonArray shown = editor->partialTaxSums();
    QCOMPARE(sums.size(), summary.size());
    QCOMPARE(shown.size(), oracleSummary.size());
    for (int i = 0; i < sums.size(); ++i) {
        same(sums.at(i), summary.at(i)["value"].toDouble(), "tax group against the server");
        same(sums.at(i), oracleSummary.at(i)["value"].toDouble(), "tax group against the oracle");
        QCOMPARE(shown.at(i)["name"].toString(), oracleSummary.at(i)["name"].toString());
        if (QTest::currentTestFailed())
            return;
    }

    // Same order as the texts column. A row without taxes has no first group, so its label and
    // value become empty instead of being read from an empty array.
    const QStringList actual{editor->sumTotalExclText(), editor->sumTotalInclText(), editor->sumDiscountValue(),
                             shown.isEmpty() ? QString() : shown.at(0)["name"].toString(),
                             shown.isEmpty() ? QString() : shown.at(0)["value"].toString()};
    for (int i = 0; i < texts.size(); ++i) {
        if (!texts.at(i).isEmpty())
            QCOMPARE(actual.at(i), texts.at(i));
    }
}

// Clara's change of the invoice raises the notice; Anna's typed name stays and so does her
// unsaved state.
void tst_OpenInvoice::anotherUsersChangeKeepsTheTypedValues()
{
    // Created by the same account as the editor's, so the clerk's write further down is the one
    // change by another user.
    const QString document = BusinessDocuments::createDocument(*m_other, InvoiceClient::Invoice, m_business,
                                                               "open", 100, "USt.", 19);
    QVERIFY(!document.isEmpty());
    OpenInvoice editor;
    editor.setSession(&m_admin->session);
    QSignalSpy loaded(&editor, &OpenInvoice::loaded);
    editor.load(document);
    QVERIFY(loaded.wait(Wait));
    QCOMPARE(editor.lineItems().size(), 1);
    QVERIFY(!editor.dirtyObject()->dirty());

    editor.invoiceItem()->setName(QStringLiteral("Getippt"));
    QVERIFY(editor.dirtyObject()->dirty());
    // The editor is already modified when this change arrives. A reload would overwrite the typed
    // name, so the notice has to take its place.
    QVERIFY(write(*m_clerk, document, {EventData(QStringLiteral("name"), QStringLiteral("Von Clara"))}));
    QVERIFY(QTest::qWaitFor([&] { return editor.dirtyObject()->otherModify()->active(); }, Wait));
    // The notice alone does not prove that no reload follows. Only once both sessions have settled
    // does a count of one mean that the document was loaded just by load().
    QVERIFY(m_fixture.settle(*m_other, *m_admin));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(editor.invoiceItem()->name(), QStringLiteral("Getippt"));
    QVERIFY(editor.dirtyObject()->dirty());
}

// The same user's change from the second window reloads a clean editor, also once the
// connection was lost and came back.
void tst_OpenInvoice::ownChangeElsewhereReloadsAlsoAfterAReconnect()
{
    const QString document = BusinessDocuments::createDocument(*m_other, InvoiceClient::Invoice, m_business,
                                                               "open", 100, "USt.", 19);
    QVERIFY(!document.isEmpty());
    OpenInvoice editor;
    editor.setSession(&m_admin->session);
    QSignalSpy loaded(&editor, &OpenInvoice::loaded);
    editor.load(document);
    QVERIFY(loaded.wait(Wait));

    // Written by the same user in another session, while the editor has no unsaved changes.
    // Nothing can be lost, so the editor may load again without asking.
    QVERIFY(write(*m_other, document, {EventData(QStringLiteral("name"), QStringLiteral("Erste"))}));
    QVERIFY(QTest::qWaitFor([&] { return editor.invoiceItem()->name() == QLatin1String("Erste"); }, Wait));
    QVERIFY(idle(editor));
    // One load from load() and exactly one more for the pushed change.
    QCOMPARE(loaded.count(), 2);
    QVERIFY(!editor.dirtyObject()->dirty());

    // Both spies are set up before the restart, since the sessions reconnect by themselves and
    // could do so before a later spy listens.
    QSignalSpy reconnected(&m_admin->session, &OrvoSession::sigReconnected);
    QSignalSpy otherReconnected(&m_other->session, &OrvoSession::sigReconnected);
    QVERIFY(m_fixture.restart());
    // A reconnected session is not enough: until m_admin is subscribed again, the push of the next
    // change would not reach it. m_other has to be back as well because it does the writing. Two
    // rounds have to fit in, hence the doubled time.
    QVERIFY(QTest::qWaitFor([&] {
        return reconnected.count() == 1 && otherReconnected.count() == 1 && m_admin->subscribed()
               && m_other->subscribed();
    }, 2 * Wait));
    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    // Work started by the reconnect is done before the next change is written, so the new name can
    // be told apart from it. The loads are no longer counted from here on.
    QVERIFY(idle(editor));
    QVERIFY(write(*m_other, document, {EventData(QStringLiteral("name"), QStringLiteral("Zweite"))}));
    QVERIFY(QTest::qWaitFor([&] { return editor.invoiceItem()->name() == QLatin1String("Zweite"); }, Wait));
    QVERIFY(!editor.dirtyObject()->dirty());
}

void tst_OpenInvoice::refusalsKeepTheEditorDirty_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("create") << "create";
    QTest::newRow("update") << "update";
    QTest::newRow("status change") << "status";
}

// Nils may not write invoices: nothing he typed is lost, and he reads why.
void tst_OpenInvoice::refusalsKeepTheEditorDirty()
{
    QFETCH(QString, action);
    // Also made for the create row, which does not touch it; the last checks then show that the
    // refused action left this document alone.
    const QString document = BusinessDocuments::createDocument(*m_other, InvoiceClient::Invoice, m_business,
                                                               "open", 100, "USt.", 19);
    QVERIFY(!document.isEmpty());
    OpenInvoice editor;
    editor.setSession(&m_none->session);
    editor.invoiceItem()->setName(QStringLiteral("Von Nils"));
    editor.newLineItem();
    QVERIFY(editor.dirtyObject()->dirty());
    // An update and a status change need an existing document. The refused load still leaves its
    // guid in the editor, so save() below goes out as an update instead of a create.
    if (action != QLatin1String("create")) {
        // He may not read it either: the refused load keeps what he typed.
        QSignalSpy loaded(&editor, &OpenInvoice::loaded);
        editor.load(document);
        QVERIFY(idle(editor));
        QCOMPARE(loaded.count(), 0);
        QVERIFY(editor.dirtyObject()->dirty());
        QCOMPARE(editor.lineItems().size(), 1);
    }

    QSignalSpy saved(&editor, &OpenInvoice::saved);
    QSignalSpy created(&editor, &OpenInvoice::created);
    QSignalSpy failed(&editor, &OpenInvoice::saveFailed);
    if (action == QLatin1String("status"))
        editor.changeStatusImmediately(InvoiceSemantics::Sent);
    else
        editor.save();
    QVERIFY(failed.wait(Wait));
    QCOMPARE(failed.count(), 1);
    // The first argument of saveFailed is the text shown to the user, here the one for a denied
    // access.
    QCOMPARE(failed.at(0).at(0).toString(), ResponseText::forCode(AppServer::DispatchResult::AccessDenied));
    QVERIFY(idle(editor));
    // Checked only after the editor is idle, so a late success signal would still be counted.
    QCOMPARE(saved.count() + created.count(), 0);
    QVERIFY(editor.dirtyObject()->dirty());
    QCOMPARE(editor.invoiceItem()->name(), QStringLiteral("Von Nils"));
    // A refused create leaves the editor without a guid, while the other two actions keep the guid
    // of the loaded document.
    QCOMPARE(editor.guid(), action == QLatin1String("create") ? QString() : document);
    const QJsonObject kept = stored(document, {"name", "status"});
    QCOMPARE(kept.value("name").toString(), QString());
    // The name was never set, so an empty text is expected above, which a failed read would give
    // too. The status "open" proves that the document was really read.
    QCOMPARE(kept.value("status").toString(), QStringLiteral("open"));
}

// Sending numbers the invoice from its template, which shows after the server's notice; paying
// on 5 March in Berlin stores the UTC moment of that local midnight, also while a change is typed.
void tst_OpenInvoice::sendingNumbersAndPayingDates()
{
    std::unique_ptr<OpenInvoice> editor = newEditor(*m_admin);
    editor->invoiceItem()->setNumberTemplate(QStringLiteral("RE-[[ YYYY ]]-[[ ID.4 ]]"));
    editor->newLineItem();
    QSignalSpy created(editor.get(), &OpenInvoice::created);
    editor->save();
    QVERIFY(created.wait(Wait));
    // Creating an invoice stores only its template; the number is still empty until the invoice is
    // sent.
    QVERIFY(editor->invoiceItem()->number().isEmpty());

    QSignalSpy failed(editor.get(), &OpenInvoice::saveFailed);
    editor->changeStatusImmediately(InvoiceSemantics::Sent);
    QVERIFY(QTest::qWaitFor([&] { return editor->invoiceItem()->status() == InvoiceSemantics::Sent; }, Wait));
    // The template gives the current year and a counter padded to four digits, such as
    // RE-2024-0001. The counter's value is left open because the server is shared with the other
    // tests.
    QVERIFY(QRegularExpression(QStringLiteral("^RE-%1-\\d{4}$").arg(QDate::currentDate().year()))
                .match(editor->invoiceItem()->number())
                .hasMatch());
    QVERIFY(editor->lastHistoryEntriesByStatus().contains(QStringLiteral("pending")));

    // A name typed meanwhile stays: the notice of the own change brings only what the server
    // wrote.
    QVERIFY(idle(*editor));
    // The sending has left nothing unsaved, so the unsaved state found further down comes from the
    // name typed next.
    QVERIFY(!editor->dirtyObject()->dirty());
    editor->invoiceItem()->setName(QStringLiteral("Getippt"));
    // The status goes to the server at once, without the typed name. The name is neither saved
    // along nor lost, and the editor stays modified.
    editor->changeStatusImmediately(InvoiceSemantics::Paid, QStringLiteral("2024-03-05"));
    QVERIFY(QTest::qWaitFor([&] { return editor->invoiceItem()->status() == InvoiceSemantics::Paid; }, Wait));
    QVERIFY(idle(*editor));
    QCOMPARE(failed.count(), 0);
    QVERIFY(editor->dirtyObject()->dirty());
    QCOMPARE(editor->invoiceItem()->name(), QStringLiteral("Getippt"));
    QVERIFY(editor->invoiceItem()->payDate().isValid());
    QCOMPARE(editor->lastHistoryEntriesByStatus().value(QStringLiteral("paid")).toString(), QStringLiteral("05.03.24"));
    bool ok = false;
    // Reads the pay date straight from the database, because the editor and the client module
    // would turn it back into a date of their own. The ok flag tells a failed query from one
    // without rows.
    const QStringList rows = SqlRows::shell(
        m_fixture.server->server()->config()->m_dbLocation,
        QStringLiteral("SELECT p.field_value FROM field_paydate_data p JOIN entity_data e ON e.entity_id = p.entity_id"
                       " WHERE e.guid = '%1';")
            .arg(editor->guid()),
        &ok);
    QVERIFY(ok);
    // On 5 March Berlin is one hour ahead of UTC, so its midnight is 23:00 of the day before. The
    // check needs the process to run in that time zone.
    QCOMPARE(rows, QStringList{QStringLiteral("2024-03-04 23:00:00")});
}

void tst_OpenInvoice::statusHistoryIsCondensed_data()
{
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<QString>("payDate");
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("complication");

    // Pending occurs twice and its later entry gives the date. Overdue stays the complication
    // although a pending entry follows it.
    QTest::newRow("only the last entry of a status counts")
        << QByteArray(R"([{"status":"pending","time":"2024-03-01 12:00:00"},{"status":"overdue","time":"2024-03-20 12:00:00"},)"
                      R"({"status":"pending","time":"2024-04-02 12:00:00"}])")
        << QString() << QByteArray(R"({"overdue":"20.03.24","pending":"02.04.24"})") << "overdue";
    // The last entry counts even when its time cannot be read. The valid first one does not step
    // in for it, so the result is empty.
    QTest::newRow("an unreadable time leaves its status out")
        << QByteArray(R"([{"status":"pending","time":"2024-03-01 12:00:00"},{"status":"pending","time":"kaputt"}])")
        << QString() << QByteArray("{}") << QString();
    // 23:00 UTC on 4 March is 5 March in local time, and that date replaces the 10 March of the
    // history.
    QTest::newRow("the pay date wins over the history")
        << QByteArray(R"([{"status":"paid","time":"2024-03-10 12:00:00"}])") << "2024-03-04 23:00:00"
        << QByteArray(R"({"paid":"05.03.24"})") << QString();
    // 23:30 UTC on 4 March is half past midnight on the 5th in Berlin, so the rejection is shown
    // on the 5th. The later open entry is listed but does not take over as complication.
    QTest::newRow("the latest complication, in local days")
        << QByteArray(R"([{"status":"review","time":"2024-03-01 12:00:00"},{"status":"rejected","time":"2024-03-04 23:30:00"},)"
                      R"({"status":"open","time":"2024-03-05 08:00:00"}])")
        << QString() << QByteArray(R"({"review":"01.03.24","rejected":"05.03.24","open":"05.03.24"})") << "rejected";
    QTest::newRow("an unknown status is shown but no complication")
        << QByteArray(R"([{"status":"verloren","time":"2024-03-01 12:00:00"}])") << QString()
        << QByteArray(R"({"verloren":"01.03.24"})") << QString();
}

void tst_OpenInvoice::statusHistoryIsCondensed()
{
    QFETCH(QByteArray, history);
    QFETCH(QString, payDate);
    QFETCH(QByteArray, entries);
    QFETCH(QString, complication);

    // Starts with a text that no row expects, so a function that left the argument untouched would
    // fail even where the expected complication is empty.
    QString last = QStringLiteral("unset");
    const QJsonObject condensed = OpenInvoice::condenseStatusHistory(
        QJsonDocument::fromJson(history).array(), utcDateTimeFromString(payDate), &last);
    QCOMPARE(condensed, QJsonDocument::fromJson(entries).object());
    QCOMPARE(last, complication);
}

// The customer's rate becomes the rate of new lines; 100 minutes at quarter hours are 1.75.
void tst_OpenInvoice::lineFromATaskAtTheCustomersRate()
{
    const QString customer = newCustomer(QStringLiteral("Kunde mit Satz"), 95.5);
    QVERIFY(!customer.isEmpty());
    std::unique_ptr<OpenInvoice> editor = newEditor(*m_admin);
    editor->customerItem()->setGuid(customer);
    // The rate arrives with the customer's data. The line may only be made afterwards, since it
    // takes the rate valid at that moment.
    QVERIFY(QTest::qWaitFor([&] { return editor->tempRate() == 95.5; }, Wait));
    // The interval is in seconds. 100 minutes are begun quarters 1 to 7, and 7 x 0.25 hours give
    // the quantity 1.75.
    editor->setTempInterval(900);
    QSignalSpy exclChanged(editor.get(), &OpenInvoice::sumTotalExclChanged);
    editor->newLineItemFromTask(guid("TE"));
    QVERIFY(idle(*editor));
    QCOMPARE(editor->lineItems().size(), 1);
    const LineItem* made = editor->lineItems().at(0);
    QCOMPARE(made->quantity(), 1.75);
    QCOMPARE(made->rate(), 95.5);
    QCOMPARE(made->name(), QStringLiteral("TE"));
    // The line remembers the task it was made from.
    QCOMPARE(made->referencedTasks(), QJsonArray{guid("TE")});
    // 1.75 and 95.5 both have an exact binary form, and so has their product 167.125, so the
    // comparison does not depend on rounding.
    QCOMPARE(editor->sumTotalExcl(), 1.75 * 95.5);
    QVERIFY(exclChanged.count() > 0);
    QVERIFY(editor->dirtyObject()->dirty());
}

// The next new line takes the rate and the taxes last given to a line; the temporary taxes keep
// every tax offered, the ones the line dropped inactive, in descending key order.
void tst_OpenInvoice::newLinesFollowTheLastRateAndTaxes()
{
    OpenInvoice editor;
    editor.setTempRate(80);
    // Has no active flag: the tax is on offer, but the first line does not take it.
    const QJsonObject reduced{{"name", "USt."}, {"percent", 7}};
    editor.setTempTaxes({tax("USt.", 19), reduced});
    editor.newLineItem();
    LineItem* first = editor.lineItems().at(0);
    QCOMPARE(first->rate(), 80.0);
    QCOMPARE(first->taxes(), QJsonArray{tax("USt.", 19)});
    // The values given to a new line are its starting point and no change of the line itself; the
    // editor is modified because it has one more line.
    QVERIFY(!first->dirtyObject()->dirty());
    QVERIFY(editor.dirtyObject()->dirty());

    // Expected to fire once for the two setters below, because only the taxes and not the rate
    // touch the offered taxes.
    QSignalSpy tempTaxesChanged(&editor, &OpenInvoice::tempTaxesChanged);
    first->setRate(95);
    first->setTaxes({tax("USt.", 7), tax("Abgabe", 0.5)});
    QCOMPARE(editor.tempRate(), 95.0);
    QCOMPARE(tempTaxesChanged.count(), 1);
    // The first line no longer has the 19 % tax. It stays on offer as inactive instead of
    // vanishing, while the new tax Abgabe joins the offer.
    QJsonObject dropped = tax("USt.", 19);
    dropped.insert("active", false);
    QCOMPARE(editor.tempTaxes(), (QJsonArray{tax("USt.", 7), dropped, tax("Abgabe", 0.5)}));

    editor.newLineItem();
    const LineItem* second = editor.lineItems().at(1);
    QCOMPARE(second->rate(), 95.0);
    QCOMPARE(second->taxes(), (QJsonArray{tax("USt.", 7), tax("Abgabe", 0.5)}));
}

void tst_OpenInvoice::lineOperations()
{
    std::unique_ptr<OpenInvoice> editor = newEditor(*m_admin);
    editor->newLineItem();
    editor->newLineItem();
    LineItem* first = editor->lineItems().at(0);
    LineItem* second = editor->lineItems().at(1);
    first->setQuantity(2);
    first->setRate(10);
    // Cleared before each move, so the unsaved state seen afterwards can only come from that move.
    editor->dirtyObject()->clear();

    editor->moveLineItem(0, 1);
    QCOMPARE(editor->lineItems(), (QVector<LineItem*>{second, first}));
    QVERIFY(editor->dirtyObject()->dirty());
    editor->dirtyObject()->clear();
    // There is no position 5 in a list of two. The order stays as it is, yet the call still marks
    // the editor as modified.
    editor->moveLineItem(0, 5);
    QCOMPARE(editor->lineItems(), (QVector<LineItem*>{second, first}));
    QVERIFY(editor->dirtyObject()->dirty());

    // Only lines with an annotation are listed, at once.
    QCOMPARE(editor->lineItemsWithDescriptionFilter()->rowCount(), 0);
    first->setDescription(QStringLiteral("*Notiz*"));
    QCOMPARE(editor->lineItemsWithDescriptionFilter()->rowCount(), 1);

    QSignalSpy exclChanged(editor.get(), &OpenInvoice::sumTotalExclChanged);
    QSignalSpy inclChanged(editor.get(), &OpenInvoice::sumTotalInclChanged);
    editor->removeLineItem(first);
    QCOMPARE(editor->lineItems(), QVector<LineItem*>{second});
    QCOMPARE(editor->sumTotalExcl(), 0.0);
    // A line the editor does not hold, and a local object at that, so the editor must not delete
    // it. The list stays as it is, but the call announces the net sum once more, which makes the
    // count of two below.
    LineItem stranger;
    editor->removeLineItem(&stranger);
    QCOMPARE(editor->lineItems().size(), 1);
    QCOMPARE(exclChanged.count(), 2);
    QCOMPARE(editor->lineItemsWithDescriptionFilter()->rowCount(), 0);

    QSignalSpy incognitoChanged(editor.get(), &OpenInvoice::incognitoLineItemsChanged);
    QVERIFY(editor->addIncognitoLineItem(QStringLiteral("t"), EntitySemantics::EntityTask));
    // Entries are told apart by guid alone, so the same guid with another type is refused. The
    // unspecific type on the next line is refused as well.
    QVERIFY(!editor->addIncognitoLineItem(QStringLiteral("t"), EntitySemantics::EntityProject));
    QVERIFY(!editor->addIncognitoLineItem(QStringLiteral("a"), EntitySemantics::EntityAny));
    QVERIFY(editor->addIncognitoLineItem(QStringLiteral("p"), EntitySemantics::EntityProject));
    editor->removeIncognitoLineItems({QStringLiteral("unbekannt")});
    // Two accepted additions make two signals; the refused ones and the removal of an unknown guid
    // are silent.
    QCOMPARE(incognitoChanged.count(), 2);
    editor->removeIncognitoLineItems({QStringLiteral("t")});
    QCOMPARE(editor->incognitoLineItems(), (QJsonArray{QJsonObject{{"guid", "p"}, {"entityType", "project"}}}));

    editor->invoiceItem()->setIssueDate(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC));
    editor->invoiceItem()->setDueDate(QDateTime(QDate(2024, 3, 15), QTime(0, 0), Qt::UTC));
    const QDateTime moved(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC);
    // The distance between issue and due date is kept: from 1 to 15 March are 14 days or 1209600
    // seconds, added to the new date.
    QCOMPARE(editor->offsetDueDate(moved), moved.addSecs(1209600));
    editor->invoiceItem()->setDueDate(QDateTime());
    // Without a due date there is no distance to keep, and the given date comes back unchanged.
    QCOMPARE(editor->offsetDueDate(moved), moved);
}

// A change of the record touches the discount and the gross sum, not the net sum.
void tst_OpenInvoice::recordChangesAnnounceTheSums()
{
    std::unique_ptr<OpenInvoice> editor = newEditor(*m_admin);
    // The business set by newEditor is still being loaded; what it fills in could raise signals
    // that the spies below would count.
    QVERIFY(idle(*editor));
    QSignalSpy exclChanged(editor.get(), &OpenInvoice::sumTotalExclChanged);
    QSignalSpy discountChanged(editor.get(), &OpenInvoice::sumDiscountChanged);
    QSignalSpy inclChanged(editor.get(), &OpenInvoice::sumTotalInclChanged);
    editor->invoiceItem()->setDiscount(2.5);
    // The editor has no lines, so every sum stays zero. The signals follow the change of the
    // record and not a change of the amounts.
    QCOMPARE(exclChanged.count(), 0);
    QCOMPARE(discountChanged.count(), 1);
    QCOMPARE(inclChanged.count(), 1);
    QCOMPARE(editor->sumDiscountLabel(), QStringLiteral("2,5"));
    QCOMPARE(editor->sumDiscountValue(), QStringLiteral("0,00"));
    QCOMPARE(editor->partialTaxSums(), QJsonArray());
}

// The business's taxes become those of new lines; its payment terms fill an empty field only.
void tst_OpenInvoice::businessDefaultsFillWhatIsEmpty()
{
    QString business;
    QObject context;
    const QVariantList taxes{QVariantMap{{"name", "USt."}, {"percent", 19}, {"active", true}}};
    QVERIFY(m_other->request<AppServer::BusinessClient>(
        [&](AppServer::BusinessClient* module) {
            QObject::connect(module, &AppServer::BusinessClient::sigBusinessCreated, &context,
                             [&business](const QString& made) { business = made; });
            module->createBusiness({EventData(QStringLiteral("name"), QStringLiteral("Mit Vorgaben")),
                                    EventData(QStringLiteral("paymentTerms"), QStringLiteral("14 Tage")),
                                    EventData(QStringLiteral("taxes"), taxes)});
        },
        [&business] { return !business.isEmpty(); }));

    // The first round leaves the field empty and gets the terms of the business, the second has a
    // typed value that must survive. The taxes are taken over in both.
    for (const QString& typed : {QString(), QStringLiteral("Sofort")}) {
        OpenInvoice editor;
        editor.setSession(&m_admin->session);
        editor.invoiceItem()->setPaymentTerms(typed);
        editor.businessItem()->setGuid(business);
        QVERIFY(idle(editor));
        // The business item loads on its own and has its own busy state, so an idle editor alone
        // does not mean that the defaults have arrived.
        QVERIFY(QTest::qWaitFor([&] { return !editor.businessItem()->busyObject()->isBusy(); }, Wait));
        QCOMPARE(editor.invoiceItem()->paymentTerms(), typed.isEmpty() ? QStringLiteral("14 Tage") : typed);
        QCOMPARE(editor.tempTaxes(), QJsonArray{tax("USt.", 19)});
    }
}

QTEST_MAIN(tst_OpenInvoice)
#include "tst_openinvoice.moc"
