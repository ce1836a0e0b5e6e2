// The PDF page beside the program in the PDF view's hidden WebEngineView, on a virtual display,
// against the administrator's logged-in session. The view's backend hands the page an invoice
// document over the session's WebChannel; the PDF that comes back is read with poppler
// (pdftotext, pdfinfo, pdftoppm) and its payment code with zbarimg. The page lays out only
// documents announced after it connected, and the view goes, and comes back, with its
// visibility.

#include "app/applicationinfo.h"
#include "business/businessclient.h"
#include "business/businesslistitem.h"
#include "business/customerclient.h"
#include "business/customerlistitem.h"
#include "business/invoiceclient.h"
#include "session/transfers/orvofile.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/invoicepdfbackend.h"
#include "invoicing/lineitem.h"
#include "invoicing/openinvoice.h"
#include "locale/localesemantics.h"
#include "qmlregistration.h"
#include "startup.h"
#include "support/desktopsession.h"
#include "support/invoicepdfsamples.h"
#include "support/privateuserfolders.h"
#include "support/testserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <tuple>
#include <type_traits>

namespace {

constexpr int Wait = 30000;

const QByteArray Host = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    width: 400; height: 300; visible: true
    property alias pdf: pdfView
    property string lastResult
    property int answers: 0
    function evaluate(web, script) {
        web.runJavaScript(script, function(result) {
            lastResult = JSON.stringify(result === undefined ? null : result)
            answers += 1
        })
    }
    InvoicePdfWebView { id: pdfView; anchors.fill: parent }
}
)";

struct Run
{
    int exitCode = -1;
    QString out;
};

Run run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(Wait))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

} // namespace

class tst_InvoicePdfWebView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void invoicePdf();
    void editorPdfWaitsForThePage();
    void storedPdfIsCurrentUntilTheCustomerChanges();
    void offerPdf();
    void onlyNewDocumentsAreLaidOut();
    void privateHiddenPageBesideTheProgram();
    void pageLoadsNothingFromElsewhere();
    void refusedPdfIsShown();
    void newLoginNewPage();

private:
    // The view in a new window, its page loaded from the build; false when it was not ready
    // within Wait. The data object holds held (when not empty) before the page loads.
    bool show(const QJsonObject& held = QJsonObject());
    // The view in a new window as the program has it, its page beside the test.
    bool load();
    QObject* view() const { return m_window->property("pdf").value<QObject*>(); }
    InvoicePdfBackend* backend() const { return view()->property("backend").value<InvoicePdfBackend*>(); }
    QQuickItem* webView() const;
    // The page's answer to script, as JSON.
    QJsonValue evaluate(const QString& script);
    // The PDF that the page makes of the document, saved beside the test under name; empty when
    // none came.
    QString print(const QJsonObject& document, const QString& name);
    // A new record of the module's kind with values; its guid, empty when none was made.
    template<class Client>
    QString create(const QList<AppServer::EventData>& values);
    // pdftotext's text of the PDF with its layout.
    QString text(const QString& pdf);
    // What zbarimg reads on the rendered first page; "none" without a code.
    QString code(const QString& pdf);

    QTemporaryDir m_dir;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<DesktopSession> m_admin;
    ApplicationInfo m_applicationInfo;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QObject* m_window = nullptr;
};

void tst_InvoicePdfWebView::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    for (const char* tool : {"pdftotext", "pdfinfo", "pdftoppm", "zbarimg"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 "scripts/install-deps installs poppler-utils and zbar-tools");
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    registerObjectTypes();
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
    QVERIFY(m_server->start());
    m_admin = std::make_unique<DesktopSession>();
    m_admin->useAccount(*m_server, TestServer::adminName(), QString());
    QVERIFY(m_admin->login());
    QVERIFY(m_admin->session.webChannel());
}

void tst_InvoicePdfWebView::cleanup()
{
    m_engine.reset();
    m_window = nullptr;
}

bool tst_InvoicePdfWebView::load()
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->rootContext()->setContextProperty(QStringLiteral("orvoSession"), &m_admin->session);
    m_engine->rootContext()->setContextProperty(QStringLiteral("applicationInfo"), &m_applicationInfo);
    // Beside the view's own file, as the views of the program find it.
    m_engine->loadData(Host, QUrl(QStringLiteral("qrc:/OrvoClient/invoicing/PdfHost.qml")));
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = m_engine->rootObjects().first();
    return true;
}

bool tst_InvoicePdfWebView::show(const QJsonObject& held)
{
    if (!load())
        return false;
    if (view()->property("ready").toBool())
        return false;
    if (!held.isEmpty())
        backend()->data()->setInvoiceData(held);
    view()->setProperty("pageUrl", QUrl::fromLocalFile(QStringLiteral(VELTRANE_WEB_DIR "/pdfmake/index.html")));
    return QTest::qWaitFor([&] { return view()->property("ready").toBool(); }, Wait);
}

QQuickItem* tst_InvoicePdfWebView::webView() const
{
    QList<QQuickItem*> items{qobject_cast<QQuickWindow*>(m_window)->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem* candidate = items.takeFirst();
        if (candidate->objectName() == QLatin1String("invoicePdf.view"))
            return candidate;
        items += candidate->childItems();
    }
    return nullptr;
}

QJsonValue tst_InvoicePdfWebView::evaluate(const QString& script)
{
    const int before = m_window->property("answers").toInt();
    QMetaObject::invokeMethod(m_window, "evaluate", Q_ARG(QVariant, QVariant::fromValue<QObject*>(webView())),
                              Q_ARG(QVariant, script));
    if (!QTest::qWaitFor([&] { return m_window->property("answers").toInt() > before; }, Wait))
        return QJsonValue(QJsonValue::Undefined);
    const QByteArray text = "[" + m_window->property("lastResult").toString().toUtf8() + "]";
    return QJsonDocument::fromJson(text).array().at(0);
}

QString tst_InvoicePdfWebView::print(const QJsonObject& document, const QString& name)
{
    QSignalSpy newPdf(backend(), &InvoicePdfBackend::newPdf);
    QElapsedTimer laidOut;
    laidOut.start();
    backend()->data()->setInvoiceData(document);
    if (!newPdf.wait(Wait) || newPdf.count() != 1)
        return QString();
    // A figure for the benchmark notes, not a limit.
    qInfo("PDF %s from the page after %lld ms", qPrintable(name), laidOut.elapsed());
    // Beside the test, to look at after a run.
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("invoicepdfwebview-%1.pdf").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(newPdf[0][0].toByteArray()) < 0)
        return QString();
    return path;
}

template<class Client>
QString tst_InvoicePdfWebView::create(const QList<AppServer::EventData>& values)
{
    auto* module = m_admin->session.createClient<Client>(OrvoSession::Main);
    if (!module)
        return QString();
    QString made;
    QObject context;
    const auto take = [&made](const QString& guid) { made = guid; };
    if constexpr (std::is_same_v<Client, AppServer::BusinessClient>) {
        connect(module, &AppServer::BusinessClient::sigBusinessCreated, &context, take);
        module->createBusiness(values);
    } else {
        connect(module, &AppServer::CustomerClient::sigCustomerCreated, &context, take);
        module->createCustomer(values);
    }
    module->setDone();
    if (!QTest::qWaitFor([&made] { return !made.isEmpty(); }, Wait))
        return QString();
    return made;
}

QString tst_InvoicePdfWebView::text(const QString& pdf)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
}

QString tst_InvoicePdfWebView::code(const QString& pdf)
{
    const QString prefix = pdf.chopped(4);
    if (run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix})
            .exitCode
        != 0)
        return QStringLiteral("not rendered");
    const Run read = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"),
                                                     QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"),
                                                     prefix + QStringLiteral(".png")});
    // 4: the picture holds no code.
    return read.exitCode == 4 ? QStringLiteral("none") : read.out;
}

// An invoice with its logo, number, customer, lines, sums and taxes, the document information,
// and a bank payment code with the IBAN, the gross total and the number.
void tst_InvoicePdfWebView::invoicePdf()
{
    QVERIFY(show());
    InvoicePdfSource invoice = InvoicePdfSamples::filled(false);
    invoice.logo = QSharedPointer<QImage>::create(48, 24, QImage::Format_ARGB32);
    invoice.logo->fill(QColor(20, 90, 160));
    const QString pdf = print(InvoicePdfBackend::invoiceDocument(invoice, InvoicePdfSamples::day(16, 12)),
                              QStringLiteral("invoice"));
    QVERIFY(!pdf.isEmpty());
    const QString page = text(pdf);
    for (const char* expected :
         {"Rechnung R-2026-017", "Holzbau Meier GmbH", "Bäckerei Korn", "Hauptplatz 2", "1010 Wien",
          "Werkstraße 1", "80331 München, DE", "Montage", "Material", "10,00", "100,00 €", "1.000,00 €", "200,00 €",
          "Summe (exkl.)", "1.170,00 €", "Rabatt (2,5)", "30,00 €", "USt. (19 %)", "222,30 €", "Summe (inkl.)",
          "1.392,30 €", "Zahlbar ohne Abzug", "Sonntag, 1. März 2026 bis Dienstag, 10. März 2026",
          "DE89370400440532013000", "Seite 1 von 1"})
        QVERIFY2(page.contains(expected), qPrintable(expected + QStringLiteral(" is missing in:\n") + page));
    QVERIFY(!page.contains(QStringLiteral("Datum, Ort")));

    // The logo, at its size in pixels.
    const QStringList images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).out.split('\n');
    QVERIFY2(images.size() > 2 && images[2].simplified().startsWith(QStringLiteral("1 0 image 48 24 ")),
             qPrintable(images.join('\n')));

    const QString info = run(QStringLiteral("pdfinfo"), {pdf}).out;
    for (const char* line : {"Title:           Rechnung R-2026-017", "Creator:         Veltrane",
                          "Producer:        Veltrane", "Keywords:        invoice"})
        QVERIFY2(info.contains(line), qPrintable(info));

    QCOMPARE(code(pdf), QStringLiteral("BCD\n002\n1\nSCT\nCOBADEFFXXX\nHolzbau Meier GmbH\nDE89370400440532013000\n"
                                       "EUR1392.3\n\n\nR-2026-017\n"));
}

// The PDF of an open editor, asked for before the page was ready: it waits, a second request
// made meanwhile is dropped, and the page prints what the editor holds, saved or not: its
// business and customer, its lines with their German amounts, sums and taxes, and the payment
// code of its gross total.
void tst_InvoicePdfWebView::editorPdfWaitsForThePage()
{
    using AppServer::EventData;
    const QString business = create<AppServer::BusinessClient>(
        {EventData("name", "Tischlerei Holm"), EventData("street", "Am Hafen 4"), EventData("zipcode", "24103"),
         EventData("city", "Kiel"), EventData("country", "DE"), EventData("iban", "DE02120300000000202051"),
         EventData("bic", "BYLADEM1001"), EventData("bank", "DKB")});
    const QString customer = create<AppServer::CustomerClient>(
        {EventData("name", "Kanzlei Brandt"), EventData("street", "Lindenweg 9"),
         EventData("streetSuffix", "2. Stock"), EventData("zipcode", "20095"), EventData("city", "Hamburg")});
    QVERIFY(!business.isEmpty() && !customer.isEmpty());
    OpenInvoice editor;
    editor.setSession(&m_admin->session);
    editor.businessItem()->setGuid(business);
    editor.customerItem()->setGuid(customer);
    QTRY_COMPARE_WITH_TIMEOUT(editor.businessItem()->iban(), QStringLiteral("DE02120300000000202051"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(editor.customerItem()->city(), QStringLiteral("Hamburg"), Wait);
    editor.invoiceItem()->setNumber(QStringLiteral("RE-2026-100"));
    editor.invoiceItem()->setName(QStringLiteral("Schrankwand"));
    const QList<std::tuple<QString, double, double>> lines{{"Fertigung", 12.5, 64}, {"Lieferung", 1, 150}};
    for (const auto& [name, quantity, rate] : lines) {
        editor.newLineItem();
        LineItem* line = editor.lineItems().last();
        line->setName(name);
        line->setQuantity(quantity);
        line->setRate(rate);
        line->setTaxes({QJsonObject{{"name", "USt."}, {"percent", 19}, {"active", true}}});
    }
    OpenInvoice dropped;
    dropped.invoiceItem()->setNumber(QStringLiteral("RE-2026-999"));

    QVERIFY(load());
    QSignalSpy newPdf(backend(), &InvoicePdfBackend::newPdf);
    QVERIFY(!view()->property("ready").toBool());
    QMetaObject::invokeMethod(view(), "createPdf", Q_ARG(QVariant, QVariant::fromValue<QObject*>(&editor)));
    QMetaObject::invokeMethod(view(), "createPdf", Q_ARG(QVariant, QVariant::fromValue<QObject*>(&dropped)));
    QCOMPARE(backend()->data()->invoiceData(), QJsonObject());
    view()->setProperty("pageUrl", QUrl::fromLocalFile(QStringLiteral(VELTRANE_WEB_DIR "/pdfmake/index.html")));
    QTRY_COMPARE_WITH_TIMEOUT(newPdf.count(), 1, Wait);
    QCOMPARE(backend()->property("invoice").value<QObject*>(), nullptr);

    const QString pdf = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("invoicepdfwebview-editor.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(newPdf[0][0].toByteArray());
    file.close();
    const QString page = text(pdf);
    // 12,5 × 64 + 150 = 950 net, 180,50 tax.
    for (const char* expected :
         {"Rechnung RE-2026-100", "Schrankwand", "Tischlerei Holm", "Am Hafen 4", "24103 Kiel, DE", "Kanzlei Brandt",
          "Lindenweg 9", "2. Stock", "20095 Hamburg", "Fertigung", "12,50", "64,00 €", "800,00 €", "Lieferung", "1,00",
          "150,00 €", "Summe (exkl.)", "950,00 €", "USt. (19 %)", "180,50 €", "Summe (inkl.)", "1.130,50 €"})
        QVERIFY2(page.contains(expected), qPrintable(expected + QStringLiteral(" is missing in:\n") + page));
    QVERIFY(!page.contains(QStringLiteral("RE-2026-999")));
    QCOMPARE(code(pdf), QStringLiteral("BCD\n002\n1\nSCT\nBYLADEM1001\nTischlerei Holm\nDE02120300000000202051\n"
                                       "EUR1130.5\n\n\nRE-2026-100\n"));
}

// A sent invoice of three lines (one with a Markdown description), two taxes and a discount: its
// PDF is stored among its files as "<number>_yyyyMMdd_HHmmss.pdf" and prints the server's own
// totals in German; it stays current until another client changes the customer.
void tst_InvoicePdfWebView::storedPdfIsCurrentUntilTheCustomerChanges()
{
    using AppServer::EventData;
    const QString business = create<AppServer::BusinessClient>(
        {EventData("name", "Malerei Kurz"), EventData("iban", "DE02120300000000202051"), EventData("bic", "BYLADEM1001")});
    const QString customer = create<AppServer::CustomerClient>(
        {EventData("name", "Praxis Ahrens"), EventData("street", "Ufer 3"), EventData("zipcode", "24937"),
         EventData("city", "Flensburg")});
    QVERIFY(!business.isEmpty() && !customer.isEmpty());
    OpenInvoice editor;
    editor.setSession(&m_admin->session);
    editor.businessItem()->setGuid(business);
    editor.customerItem()->setGuid(customer);
    QTRY_COMPARE_WITH_TIMEOUT(editor.customerItem()->city(), QStringLiteral("Flensburg"), Wait);
    editor.invoiceItem()->setBusinessGuid(business);
    editor.invoiceItem()->setCustomerGuid(customer);
    editor.invoiceItem()->setName(QStringLiteral("Renovierung"));
    editor.invoiceItem()->setNumberTemplate(QStringLiteral("RE-[[ YYYY ]]-[[ ID.4 ]]"));
    editor.invoiceItem()->setDiscount(5);
    const QJsonObject full{{"name", "USt."}, {"percent", 19}, {"active", true}};
    const QJsonObject reduced{{"name", "USt. ermäßigt"}, {"percent", 7}, {"active", true}};
    const QList<std::tuple<QString, double, double, QJsonObject, QString>> lines{
        {"Wände streichen", 14, 48, full, "**Zwei** Anstriche\n\n- Decken\n- Wände"},
        {"Material", 1, 312.4, full, ""},
        {"Fachbuch", 2, 24.9, reduced, ""}};
    for (const auto& [name, quantity, rate, tax, description] : lines) {
        editor.newLineItem();
        LineItem* line = editor.lineItems().last();
        line->setName(name);
        line->setQuantity(quantity);
        line->setRate(rate);
        line->setTaxes({tax});
        line->setDescription(description);
    }
    QSignalSpy created(&editor, &OpenInvoice::created);
    editor.save();
    QVERIFY(created.wait(Wait));
    editor.changeStatusImmediately(InvoiceSemantics::Sent);
    QTRY_VERIFY_WITH_TIMEOUT(editor.invoiceItem()->number().startsWith(QStringLiteral("RE-")), Wait);
    const QString number = editor.invoiceItem()->number();
    QTRY_VERIFY_WITH_TIMEOUT(!editor.busyObject()->isBusy(), Wait);

    QVERIFY(show());
    QSignalSpy newPdf(backend(), &InvoicePdfBackend::newPdf);
    QMetaObject::invokeMethod(view(), "createPdf", Q_ARG(QVariant, QVariant::fromValue<QObject*>(&editor)));
    QTRY_COMPARE_WITH_TIMEOUT(newPdf.count(), 1, Wait);
    QSignalSpy uploaded(&editor, &OpenInvoice::pdfUploaded);
    editor.uploadPdf(newPdf[0][0].toByteArray());
    QVERIFY(uploaded.wait(Wait));
    const QString name = uploaded[0][0].toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^%1_\\d{8}_\\d{6}\\.pdf$").arg(QRegularExpression::escape(number)))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    QTRY_VERIFY_WITH_TIMEOUT(editor.mostRecentPdf() && editor.mostRecentPdf()->fileName() == name, Wait);

    // The server's totals, read back, are what the PDF prints.
    QJsonObject stored;
    auto* module = m_admin->session.createClient<AppServer::InvoiceClient>(OrvoSession::Main);
    QVERIFY(module);
    QObject context;
    connect(module, &AppServer::InvoiceClient::sigGetInvoiceProperties, &context,
            [&stored](const QJsonArray& objects) { stored = objects.first().toObject(); });
    module->getInvoiceProperties(AppServer::InvoiceClient::Invoice, {editor.guid()},
                                 {QStringLiteral("invoiceSumTotalIncl"), QStringLiteral("taxSummary")});
    module->setDone();
    QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), Wait);
    const QString pdf = m_dir.filePath(name);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(newPdf[0][0].toByteArray());
    file.close();
    const QString page = text(pdf);
    // pdftotext gives the no-break space before "€" as a plain one.
    const auto money = [](double amount) {
        return LocaleSemantics::instance()->currencyString(amount).replace(QChar(0x00a0), QLatin1Char(' '));
    };
    QStringList expected{number, "Praxis Ahrens", "Ufer 3", "24937 Flensburg", "Wände streichen", "Zwei",
                         "Material", "312,40 €", "Fachbuch", "Summe (inkl.)",
                         money(stored.value("invoiceSumTotalIncl").toDouble())};
    const QJsonArray summary = stored.value("taxSummary").toArray();
    QCOMPARE(summary.size(), 2);
    for (const QJsonValue& tax : summary)
        expected << money(tax["value"].toDouble());
    for (const QString& wanted : expected)
        QVERIFY2(page.contains(wanted), qPrintable(wanted + QStringLiteral(" is missing in:\n") + page));

    QVERIFY(!editor.lastPdfIsOutOfDate());
    // Changes are stamped to the second: the customer's change must fall in a later second than
    // the PDF for the PDF to be older.
    const QDateTime pdfTime = editor.mostRecentPdf()->lastModifiedTime();
    QVERIFY(pdfTime.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTimeUtc() >= pdfTime.addSecs(1), Wait);
    DesktopSession other;
    other.useAccount(*m_server, TestServer::adminName(), QString());
    QVERIFY(other.login());
    const QDateTime before = editor.customerItem()->lastModifiedTime();
    bool changed = false;
    auto* customers = other.session.createClient<AppServer::CustomerClient>(OrvoSession::Main);
    QVERIFY(customers);
    connect(customers, &AppServer::CustomerClient::sigCustomerSetProperties, &context, [&changed] { changed = true; });
    customers->setCustomerProperties(customer, {EventData("street", "Ufer 5")});
    customers->setDone();
    QTRY_VERIFY_WITH_TIMEOUT(changed, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(editor.customerItem()->lastModifiedTime() != before, Wait);
    QVERIFY(editor.lastPdfIsOutOfDate());
}

// An offer prints its texts and the signature fields, and no payment code.
void tst_InvoicePdfWebView::offerPdf()
{
    QVERIFY(show());
    const QString pdf = print(InvoicePdfBackend::invoiceDocument(InvoicePdfSamples::filled(true),
                                                                 InvoicePdfSamples::day(16, 12)),
                              QStringLiteral("offer"));
    QVERIFY(!pdf.isEmpty());
    const QString page = text(pdf);
    for (const char* expected : {"Angebot R-2026-017", "Kostenaufstellung", "Auftragsbestätigung",
                                 "Bitte bestätigen", "Gültigkeit", "Vier Wochen", "Anmerkungen", "Datum, Ort",
                                 "Firmenmäßige Zeichnung"})
        QVERIFY2(page.contains(expected), qPrintable(expected + QStringLiteral(" is missing in:\n") + page));
    QVERIFY(!page.contains(QStringLiteral("Datum der Auslieferung")));
    QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).out.contains(QStringLiteral("Title:           Angebot R-2026-017")));
    QCOMPARE(code(pdf), QStringLiteral("none"));
}

// The document the data object holds when the page connects is not laid out, neither at the
// first start nor when the view comes back after it was hidden; the next one is.
void tst_InvoicePdfWebView::onlyNewDocumentsAreLaidOut()
{
    InvoicePdfSource source = InvoicePdfSamples::filled(false);
    const auto numbered = [&](const QString& number) {
        source.number = number;
        return InvoicePdfBackend::invoiceDocument(source, InvoicePdfSamples::day(16, 12));
    };
    // The PDF's first line with the number, from the latest of newPdf.
    const auto printedTitle = [this](const QSignalSpy& newPdf) {
        QFile file(m_dir.filePath(QStringLiteral("latest.pdf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(newPdf.last().at(0).toByteArray()) < 0)
            return QString();
        file.close();
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("Rechnung R-\\d")).match(text(file.fileName()));
        return match.captured();
    };
    QVERIFY(show(numbered(QStringLiteral("R-0"))));
    QSignalSpy newPdf(backend(), &InvoicePdfBackend::newPdf);
    backend()->data()->setInvoiceData(numbered(QStringLiteral("R-1")));
    QTRY_COMPARE_WITH_TIMEOUT(newPdf.count(), 1, Wait);
    // Had the page laid out R-0, that PDF would have come first.
    QCOMPARE(printedTitle(newPdf), QStringLiteral("Rechnung R-1"));
    QCOMPARE(evaluate(QStringLiteral("invoicePage.layouts")).toInt(), 1);

    view()->setProperty("visible", false);
    QTRY_VERIFY(!webView());
    QCOMPARE(view()->property("ready").toBool(), false);
    view()->setProperty("visible", true);
    QTRY_VERIFY_WITH_TIMEOUT(view()->property("ready").toBool(), Wait);
    QVERIFY(webView());
    backend()->data()->setInvoiceData(numbered(QStringLiteral("R-2")));
    QTRY_COMPARE_WITH_TIMEOUT(newPdf.count(), 2, Wait);
    QCOMPARE(printedTitle(newPdf), QStringLiteral("Rechnung R-2"));
    QCOMPARE(evaluate(QStringLiteral("invoicePage.layouts")).toInt(), 1);
}

// The page's address beside the program is a local file URL with three slashes; its web view is
// never shown and keeps nothing: no HTTP cache, an off-the-record profile.
void tst_InvoicePdfWebView::privateHiddenPageBesideTheProgram()
{
    QVERIFY(load());
    QCOMPARE(view()->property("pageUrl").toUrl().toString(),
             QStringLiteral("file://") + QCoreApplication::applicationDirPath() + QStringLiteral("/web/pdfmake/index.html"));
    QVERIFY(QCoreApplication::applicationDirPath().startsWith(QLatin1Char('/')));
    QQuickItem* web = nullptr;
    QTRY_VERIFY((web = webView()));
    QCOMPARE(web->isVisible(), false);
    QCOMPARE(web->size(), QSizeF(100, 100));
    auto* profile = web->property("profile").value<QObject*>();
    QVERIFY(profile);
    QCOMPARE(profile->property("offTheRecord").toBool(), true);
    // WebEngineProfile.NoCache
    QCOMPARE(profile->property("httpCacheType").toInt(), 2);
}

// The page's own policy refuses every address but its scripts, data URLs and the local
// WebChannel: an image, a request and a frame of a local web server are refused before they are
// sent, so the server sees no connection.
void tst_InvoicePdfWebView::pageLoadsNothingFromElsewhere()
{
    QTcpServer web;
    QVERIFY(web.listen(QHostAddress::LocalHost));
    QVERIFY(show());
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(web.serverPort());
    evaluate(QStringLiteral(R"(
        window.refused = [];
        document.addEventListener("securitypolicyviolation", (event) => refused.push(event.violatedDirective));
        new Image().src = "%1image.png";
        fetch("%1data").catch(() => {});
        const frame = document.createElement("iframe");
        frame.src = "%1frame";
        document.body.appendChild(frame);
        true)")
                 .arg(base));
    QVERIFY(QTest::qWaitFor([&] { return evaluate(QStringLiteral("refused.length")).toInt() == 3; }, Wait));
    QCOMPARE(evaluate(QStringLiteral("refused.slice().sort()")),
             QJsonValue(QJsonArray{"connect-src", "frame-src", "img-src"}));
    QVERIFY(!web.hasPendingConnections());
}

// A PDF the backend does not take is no file of the invoice; the view says why.
void tst_InvoicePdfWebView::refusedPdfIsShown()
{
    QVERIFY(load());
    QSignalSpy newPdf(backend(), &InvoicePdfBackend::newPdf);
    backend()->data()->setPdfData(QStringLiteral("PGh0bWw+"));
    QObject* notice = m_window->findChild<QObject*>(QStringLiteral("invoicePdf.refused"));
    QVERIFY(notice);
    QTRY_VERIFY(notice->property("visible").toBool());
    QCOMPARE(notice->property("text").toString(), QStringLiteral("Das erzeugte PDF ist ungültig."));
    QCOMPARE(newPdf.count(), 0);
    QMetaObject::invokeMethod(notice, "close");
}

// A logout takes the web view with the channel; after the next login a new page connects to the
// new channel (another per-login path) and finds the data object under the same name.
void tst_InvoicePdfWebView::newLoginNewPage()
{
    QVERIFY(show());
    const QString before = m_admin->session.webChannelServerUrl();
    QVERIFY(m_admin->logout());
    QTRY_VERIFY(!webView());
    QCOMPARE(view()->property("ready").toBool(), false);
    QVERIFY(m_admin->login());
    QVERIFY(m_admin->session.webChannelServerUrl() != before);
    QTRY_VERIFY_WITH_TIMEOUT(view()->property("ready").toBool(), Wait);
    QVERIFY(!print(InvoicePdfBackend::invoiceDocument(InvoicePdfSamples::filled(false), InvoicePdfSamples::day(16, 12)),
                   QStringLiteral("after-login"))
                 .isEmpty());
}

int main(int argc, char** argv)
{
    // Before the application, as the program does: the web views share the window's GL contexts.
    StartUp::prepareWebViews();
    QApplication application(argc, argv);
    tst_InvoicePdfWebView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_invoicepdfwebview.moc"
