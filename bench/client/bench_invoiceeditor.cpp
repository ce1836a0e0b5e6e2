/*
 * Builds one invoice through an editor, saves it to a server in the same process, then times three
 * kinds of work on it and prints their medians and ratios. The rounds share the one editor and
 * session, so the invoice has to be stored before the first round: the server is asked for it by
 * the editor's guid. A round function collects nanoseconds for each operation and hands back their
 * median, and main takes the median of those. A failed setup step or an unanswered request ends
 * the run with exit code 2 before figures are printed.
 */
#include "benchrounds.h"
#include "benchtaskserver.h"
#include "benchtimingapplication.h"

#include "business/invoiceclient.h"
#include "foundation/busyobject.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/invoicepdfbackend.h"
#include "invoicing/lineitem.h"
#include "invoicing/openinvoice.h"
#include "support/desktopsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <vector>

// One invoice of 200 lines with two taxes each (19 % and 7 %) and a Markdown description per
// line, in an editor of the administrator's session on the in-process server. In the same run:
//
// - recalculation: one line's quantity changed, then every sum property read as the invoice
//   page reads them on each keystroke (net, gross and discount texts, the per-tax sums);
// - document: InvoicePdfBackend::createPdf's build of the PDF page's document, Markdown
//   included;
// - server: "InvoiceGetProperties" of "invoiceSumTotalIncl" and "taxSummary" through
//   InvoiceClient, answer to answer.
//
// Each figure is the median of the rounds' medians of 100 operations; the ratios are
// recalculation / server and document / server.
//
// Run by hand: nice taskset -c 6,7 build/bench/client/bench_invoiceeditor [rounds]

namespace {

constexpr int Lines = 200;
constexpr int PerRound = 100;
constexpr int WaitMs = 60000;
// Not constexpr because main replaces it with what roundsFromArguments returns; 5 is the value
// passed in as its default.
int Rounds = 5;

using TimingApplication = BenchTimingApplication<QCoreApplication>;

QJsonArray twoTaxes()
{
    return QJsonArray{QJsonObject{{"name", "USt."}, {"percent", 19.0}, {"active", true}},
                      QJsonObject{{"name", "Kulturabgabe"}, {"percent", 7.0}, {"active", true}}};
}

// What the page reads after a change.
qint64 readSums(OpenInvoice& editor)
{
    qint64 sink = 0;
    sink += editor.sumTotalExclText().size() + editor.sumTotalInclText().size();
    sink += editor.partialTaxSums().size();
    sink += editor.sumDiscountLabel().size() + editor.sumDiscountValue().size();
    // Reads the numeric sums too, but adds just the lowest bit of their truncated total, 0 or 1,
    // which keeps the sink small.
    sink += qint64(editor.sumTotalExcl() + editor.sumTotalIncl()) & 1;
    return sink;
}

qint64 recalculationRound(OpenInvoice& editor, qint64* sink)
{
    std::vector<qint64> times;
    QElapsedTimer timer;
    // Index 100 of 200, the line named "Position 101".
    LineItem* line = editor.lineItems().at(Lines / 2);
    for (int i = 0; i < PerRound; ++i) {
        timer.start();
        // Even i writes 3,25 and odd i writes 2,5, so neighbouring writes in a round differ.
        // PerRound is even, so a round ends on 2,5 and the next begins with 3,25. The comma is the
        // decimal separator of the German locale main sets.
        line->setQuantityText(i % 2 ? QStringLiteral("2,5") : QStringLiteral("3,25"));
        *sink += readSums(editor);
        times.push_back(timer.nsecsElapsed());
    }
    return median(times);
}

// Times the createPdf call until it returns. It runs after a recalculation round, so each build
// finds the changed line at the same quantity.
qint64 documentRound(InvoicePdfBackend& backend, OpenInvoice& editor)
{
    std::vector<qint64> times;
    QElapsedTimer timer;
    for (int i = 0; i < PerRound; ++i) {
        timer.start();
        backend.createPdf(&editor);
        times.push_back(timer.nsecsElapsed());
    }
    return median(times);
}

// Returns the median in nanoseconds, or -1 when there is no client or an answer takes longer than
// WaitMs.
qint64 serverRound(OrvoSession& session, const QString& guid)
{
    std::vector<qint64> times;
    QElapsedTimer timer;
    auto* client = session.createClient<AppServer::InvoiceClient>(OrvoSession::Main);
    if (!client)
        return -1;
    int answers = 0;
    // Declared after answers and so destroyed before it, which cuts the connection before the
    // lambda's reference dangles.
    QObject context;
    QObject::connect(client, &AppServer::InvoiceClient::sigGetInvoiceProperties, &context,
                     [&answers](const QJsonArray&) { ++answers; });
    for (int i = 0; i < PerRound; ++i) {
        // The next request waits until the count passes this value, so requests never overlap.
        const int before = answers;
        timer.start();
        client->getInvoiceProperties(AppServer::InvoiceClient::Invoice, {guid},
                                     {QStringLiteral("invoiceSumTotalIncl"), QStringLiteral("taxSummary")});
        if (!QTest::qWaitFor([&] { return answers > before; }, WaitMs))
            return -1;
        times.push_back(timer.nsecsElapsed());
    }
    client->setDone();
    return median(times);
}

bool fillInvoice(OpenInvoice& editor)
{
    editor.setTempTaxes(twoTaxes());
    editor.invoiceItem()->setName(QStringLiteral("Rahmenvertrag 2025"));
    editor.invoiceItem()->setDiscount(3);
    for (int i = 0; i < Lines; ++i) {
        editor.newLineItem();
        LineItem* line = editor.lineItems().last();
        line->setName(QStringLiteral("Position %1").arg(i + 1));
        line->setDescription(QStringLiteral("**Leistung** %1\n\n- Planung\n- Umsetzung *vor Ort*\n").arg(i + 1));
        // Quantities cycle through 1.25 to 7.25 and rates through 65.5 to 77.5. For i = 100 that
        // is 1.25 + 2 = 3.25 and 65.5 + 9 = 74.5.
        line->setQuantity(1.25 + i % 7);
        line->setRate(65.5 + i % 13);
        line->setTaxes(twoTaxes());
    }
    QSignalSpy created(&editor, &OpenInvoice::created);
    editor.save();
    // Waits for the editor to fall idle as well, so that work left over from saving does not run
    // into the first round.
    return created.wait(WaitMs) && QTest::qWaitFor([&] { return !editor.busyObject()->isBusy(); }, WaitMs);
}

} // namespace

int main(int argc, char** argv)
{
    TimingApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Rounds = roundsFromArguments(argc, argv, Rounds);
    BenchTaskServer server;
    if (!server.start())
        return 2;
    DesktopSession desktop;
    desktop.useAccount(server.fixture.server(), TestServer::adminName(), QString());
    if (!desktop.login())
        return 2;

    // Declared after desktop, so it is destroyed before the session it points to.
    OpenInvoice editor;
    editor.setSession(&desktop.session);
    if (!fillInvoice(editor))
        return 2;
    InvoicePdfBackend backend;
    backend.setSession(&desktop.session);

    std::vector<qint64> recalculation;
    std::vector<qint64> document;
    std::vector<qint64> serverTotals;
    qint64 sink = 0;
    // The three measurements alternate, so a slow spell of the machine is spread over them instead
    // of hitting one.
    for (int round = 0; round < Rounds; ++round) {
        recalculation.push_back(recalculationRound(editor, &sink));
        document.push_back(documentRound(backend, editor));
        const qint64 answer = serverRound(desktop.session, editor.guid());
        if (answer < 0)
            return 2;
        serverTotals.push_back(answer);
    }
    const double recalculationMs = ms(median(recalculation));
    const double documentMs = ms(median(document));
    const double serverMs = ms(median(serverTotals));
    std::printf("invoice of %d lines, two taxes each; medians of %d rounds of %d\n", Lines, Rounds, PerRound);
    std::printf("recalculation after one changed line: %.3f ms\n", recalculationMs);
    std::printf("PDF document build:                   %.3f ms\n", documentMs);
    std::printf("server totals read (round trip):      %.3f ms\n", serverMs);
    std::printf("ratio recalculation / server: %.2f\n", recalculationMs / serverMs);
    std::printf("ratio document / server:      %.2f\n", documentMs / serverMs);
    // Printing a bit of the sink gives the sums a visible use, so the compiler cannot drop reading
    // them.
    std::printf("(%lld)\n", static_cast<long long>(sink & 1));
    return 0;
}
