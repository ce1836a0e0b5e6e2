// The invoice document that the PDF page lays out, the data object's check of what the page
// returns, and who reaches the data object on the session's WebChannel: a client with the
// per-login path does, one without it or from a web page does not, also after a new login.
// German (Germany) as start-up sets it; the channel test logs in to a real server on 127.0.0.1.
#include "framework/markdownconverter.h"
#include "invoicing/invoicepdfbackend.h"
#include "invoicing/invoicepdfbackenddata.h"
#include "support/desktopsession.h"
#include "support/invoicepdfsamples.h"
#include "support/privateuserfolders.h"
#include "support/testserver.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

// Upper limit in milliseconds for the identify process and for each answer from the channel. A
// wait ends as soon as its condition holds, so a generous value costs time only when something
// fails.
constexpr int Wait = 15000;

using InvoicePdfSamples::day;

// Fixes the creation time, so the pdfInfo block can be compared as a whole, with its creationDate
// of 2026-03-16 12:00:00.
QJsonObject document(const InvoicePdfSource& source)
{
    return InvoicePdfBackend::invoiceDocument(source, day(16, 12));
}

// Expected rich text comes from the converter itself, so the tests here check which text lands in
// which member, not how Markdown is converted.
QJsonArray content(const QString& markdown)
{
    return MarkdownConverter::toPdfMake(markdown);
}

QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

// QTest::addColumn and QFETCH pass values through the meta-type system. Qt declares shared
// pointers by itself only for classes derived from QObject, and QImage is not one. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(QSharedPointer<QImage>)

class tst_InvoicePdfBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() first and then the tests in the order of their declaration. A
    // slot ending in _data is no test of its own: it fills the table for the slot of the same
    // name, which then runs once per row.
    void initTestCase();
    void invoiceDocument();
    void invoiceAndOfferDiffer_data();
    void invoiceAndOfferDiffer();
    void emptyFieldsStayEmpty();
    void addressLines_data();
    void addressLines();
    void paymentTotalText_data();
    void paymentTotalText();
    void logoDataUrl_data();
    void logoDataUrl();
    void periodText_data();
    void periodText();
    void onlyPdfsAreKept_data();
    void onlyPdfsAreKept();
    void dataObjectOnlyForThePage();

private:
    // Holds the private user folders set in initTestCase(). As a member it lives as long as the
    // test object, and its destructor removes the directory with its content.
    QTemporaryDir m_dir;
};

void tst_InvoicePdfBackend::initTestCase()
{
    // As start-up sets it, before the locale semantics take it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // When this fails, Qt Test runs none of the test functions, so no test works on user folders
    // that were not redirected.
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
}

// Every member of an invoice's document, as the page reads it.
void tst_InvoicePdfBackend::invoiceDocument()
{
    const QJsonObject doc = document(InvoicePdfSamples::filled(false));
    // QJsonObject returns its keys sorted, so the expected list has to be alphabetical. A member
    // added to the document fails here until it is listed.
    QCOMPARE(doc.keys(), QStringList({"company", "customer", "lineItems", "pdfInfo", "sections", "strings", "totals"}));
    QCOMPARE(doc["pdfInfo"].toObject(),
             QJsonObject({{"title", "Rechnung R-2026-017"}, {"author", ""}, {"creator", "Veltrane"},
                          {"producer", "Veltrane"}, {"subject", ""}, {"keywords", "invoice"},
                          {"creationDate", "2026-03-16 12:00:00"}}));
    const QJsonObject strings = doc["strings"].toObject();
    // Five texts are compared by value; the count notices when one of the others is added or
    // dropped.
    QCOMPARE(strings.size(), 17);
    QCOMPARE(strings["uid"].toString(), QStringLiteral("UID"));
    QCOMPARE(strings["position"].toString(), QStringLiteral("#"));
    QCOMPARE(strings["page"].toString(), QStringLiteral("Seite"));
    QCOMPARE(strings["of"].toString(), QStringLiteral("von"));
    QCOMPARE(strings["duedate"].toString(), QStringLiteral("Zahlbar bis"));

    const QJsonObject company = doc["company"].toObject();
    // Eight members are compared below. The ninth is the logo, which emptyFieldsStayEmpty()
    // checks.
    QCOMPARE(company.size(), 9);
    QCOMPARE(company["name"].toString(), QStringLiteral("Holzbau Meier GmbH"));
    QCOMPARE(company["uid"].toString(), QStringLiteral("DE123456789"));
    QCOMPARE(company["url"].toString(), QStringLiteral("www.holzbau-meier.de"));
    QCOMPARE(company["email"].toString(), QStringLiteral("buero@holzbau-meier.de"));
    QCOMPARE(company["taxNumber"].toString(), QStringLiteral("143/123/45678"));
    QCOMPARE(company["fn"].toString(), QStringLiteral("HRB 12345"));
    QCOMPARE(company["address"].toArray(), QJsonArray({"Werkstraße 1", "Halle 3", "80331 München, DE"}));
    // The payment block is meant for the payment code, so its total is the plain "1392.3" with the
    // currency in a member of its own, while the totals further down show the same sum as German
    // text.
    QCOMPARE(company["payment"].toObject(),
             QJsonObject({{"receiver", "Holzbau Meier GmbH"}, {"iban", "DE89370400440532013000"},
                          {"bic", "COBADEFFXXX"}, {"bank", "Commerzbank"}, {"currency", "EUR"},
                          {"total", "1392.3"}, {"duedate", "Sonntag, 29. März 2026"}}));
    QCOMPARE(doc["customer"].toObject(), QJsonObject({{"name", "Bäckerei Korn"}, {"uid", "ATU12345678"},
                                                      {"address", QJsonArray{"Hauptplatz 2", "1010 Wien"}}}));

    const QJsonArray lines = doc["lineItems"].toArray();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].toObject(),
             QJsonObject({{"id", "{11110000-0000-0000-0000-000000000001}"}, {"title", "Montage"},
                          {"quantity", "10,00"}, {"rate", "100,00 €"}, {"exclusiveSum", "1.000,00 €"},
                          {"description", content("Zwei *Tage*")}}));
    // Without this line the comparison above would also hold if the converter returned nothing,
    // because the expected value comes from the same converter.
    QVERIFY(!lines[0]["description"].toArray().isEmpty());
    QCOMPARE(lines[1]["description"].toArray(), QJsonArray());

    // The sample's sums fit together: lines of 1.000 and 200 make 1.200, the discount of 2,5
    // percent takes 30 and leaves 1.170, and 19 percent tax of 222,30 gives 1.392,30. The taxes
    // appear in the document exactly as the source holds them.
    QCOMPARE(doc["totals"].toObject(),
             QJsonObject({{"subtotal", QJsonObject{{"name", "Summe (exkl.)"}, {"value", "1.170,00 €"}}},
                          {"total", QJsonObject{{"name", "Summe (inkl.)"}, {"value", "1.392,30 €"}}},
                          {"taxes", InvoicePdfSamples::filled(false).partialTaxSums},
                          {"discount", QJsonObject{{"name", "Rabatt (2,5)"}, {"value", "30,00 €"}}}}));

    const QJsonObject sections = doc["sections"].toObject();
    // Four of the ten sections are checked here; the other six, from table to validity, are
    // checked in invoiceAndOfferDiffer().
    QCOMPARE(sections.size(), 10);
    QCOMPARE(sections["header"].toObject(),
             QJsonObject({{"title", "Rechnung"}, {"number", "R-2026-017"}, {"name", "Umbau Filiale"},
                          {"date", "Sonntag, 15. März 2026"}, {"referenceNumber", "Bestellung 4711"}}));
    // Indexing a QJsonValue by a missing key gives an undefined value, whose toString() is empty.
    // A renamed section or member therefore fails the comparison instead of crashing the test.
    QCOMPARE(sections["referencePeriod"]["period"].toString(),
             QStringLiteral("Sonntag, 1. März 2026 bis Dienstag, 10. März 2026"));
    const QJsonObject payment = sections["payment"].toObject();
    QCOMPARE(payment["label"].toString(), QStringLiteral("Zahlungsbedingungen"));
    QCOMPARE(payment["description"].toArray(), content("Zahlbar **ohne** Abzug"));
    QCOMPARE(payment["visible"].toBool(), true);
    QCOMPARE(payment["qrDescription"].toString(),
             QStringLiteral("Der QR-Code (englisch Quick Response, „schnelle Antwort“, als Markenbegriff „QR-Code“) ist "
                            "ein zweidimensionaler Code - ähnlich des handelsüblichen Barcodes. Dieser kann nun zur "
                            "Initiierung von Zahlungsaufträgen verwendet werden."));
    // An invoice's document carries the signature texts too; whether the section is shown depends
    // on its visible flag alone, which is set for offers.
    QCOMPARE(sections["signature"]["dateLocation"].toString(), QStringLiteral("Datum, Ort"));
    QCOMPARE(sections["signature"]["signature"].toString(), QStringLiteral("Firmenmäßige Zeichnung"));
}

void tst_InvoicePdfBackend::invoiceAndOfferDiffer_data()
{
    QTest::addColumn<bool>("offer");
    QTest::newRow("invoice") << false;
    QTest::newRow("offer") << true;
}

// Titles, labels and the flags of the sections follow the style; the offer texts reach only an
// offer's document, whatever an invoice's record holds.
void tst_InvoicePdfBackend::invoiceAndOfferDiffer()
{
    QFETCH(bool, offer);
    const QJsonObject sections = document(InvoicePdfSamples::filled(offer))["sections"].toObject();
    const QString title = offer ? QStringLiteral("Angebot") : QStringLiteral("Rechnung");
    const QJsonObject pdfInfo = document(InvoicePdfSamples::filled(offer))["pdfInfo"].toObject();
    QCOMPARE(pdfInfo["title"].toString(), title + QStringLiteral(" R-2026-017"));
    // The keyword does not follow the style: an offer's document says "invoice" as well.
    QCOMPARE(pdfInfo["keywords"].toString(), QStringLiteral("invoice"));
    QCOMPARE(sections["header"]["title"].toString(), title);
    QCOMPARE(sections["table"]["label"].toString(),
             offer ? QStringLiteral("Kostenaufstellung") : QStringLiteral("Rechnungsaufstellung"));
    QCOMPARE(sections["descriptions"].toObject(),
             QJsonObject({{"label", offer ? "Details zu Angebotsposten" : "Details zu Rechnungsposten"},
                          {"visible", true}}));
    // Reference period and payment code belong to an invoice, the signature to an offer, so these
    // three flags turn over together.
    QCOMPARE(sections["referencePeriod"]["visible"].toBool(), !offer);
    QCOMPARE(sections["payment"]["qrVisible"].toBool(), !offer);
    QCOMPARE(sections["signature"]["visible"].toBool(), offer);
    // Compared as a whole object: the preamble has a flag but neither a label nor a text.
    QCOMPARE(sections["preamble"].toObject(), QJsonObject({{"visible", offer}}));
    // Each pair is a section's key and the Markdown that the sample holds for it. The key must
    // match the document's member, since a wrong one would read as an empty section.
    const QList<std::pair<QString, QString>> texts{{"confirmation", "Bitte bestätigen"},
                                                   {"description", "Anmerkung"},
                                                   {"validity", "Vier Wochen"}};
    for (const auto& [key, markdown] : texts) {
        const QJsonObject section = sections[key].toObject();
        QCOMPARE(section["text"].toArray(), offer ? content(markdown) : QJsonArray());
        QCOMPARE(section["visible"].toBool(), offer);
    }
    // The labels are there in both styles, also when the section is hidden and its text is empty.
    QCOMPARE(sections["confirmation"]["label"].toString(), QStringLiteral("Auftragsbestätigung"));
    QCOMPARE(sections["description"]["label"].toString(), QStringLiteral("Anmerkungen"));
    QCOMPARE(sections["validity"]["label"].toString(), QStringLiteral("Gültigkeit"));
}

// A record without number, dates, discount, payment terms or logo still makes a document.
void tst_InvoicePdfBackend::emptyFieldsStayEmpty()
{
    // Starting from the filled sample and clearing single fields ties each expectation below to
    // the field that was emptied.
    InvoicePdfSource source = InvoicePdfSamples::filled(false);
    source.number.clear();
    source.paymentTerms.clear();
    source.discount = 0;
    source.discountLabel = QStringLiteral("0");
    source.issueDate = QDateTime();
    source.dueDate = QDateTime();
    const QJsonObject doc = document(source);
    // The blank between title and number stays when the number is empty.
    QCOMPARE(doc["pdfInfo"]["title"].toString(), QStringLiteral("Rechnung "));
    QCOMPARE(doc["sections"]["header"]["number"].toString(), QString());
    // An invalid date prints as "N/A" in the header and in the payment block, unlike in
    // periodText(), where it leaves the text empty.
    QCOMPARE(doc["sections"]["header"]["date"].toString(), QStringLiteral("N/A"));
    QCOMPARE(doc["company"]["payment"]["duedate"].toString(), QStringLiteral("N/A"));
    // A discount of 0 keeps its name with the label, but its value is an empty string and not
    // "0,00 €".
    QCOMPARE(doc["totals"]["discount"].toObject(), QJsonObject({{"name", "Rabatt (0)"}, {"value", ""}}));
    QCOMPARE(doc["sections"]["payment"]["description"].toArray(), QJsonArray());
    // The section's visible flag follows the payment terms, while the payment code stays on for an
    // invoice without terms.
    QCOMPARE(doc["sections"]["payment"]["visible"].toBool(), false);
    QCOMPARE(doc["sections"]["payment"]["qrVisible"].toBool(), true);
    // Without a logo the member is not empty: it holds the 1 by 1 transparent picture that
    // logoDataUrl() makes for a null pointer.
    QCOMPARE(doc["company"]["logo"].toString(), InvoicePdfBackend::logoDataUrl(nullptr));
}

void tst_InvoicePdfBackend::addressLines_data()
{
    // The fields are street, suffix, postcode, city and country. The street always takes the first
    // line, even when empty, the suffix gets a line only when it is set, and the country is
    // appended with a comma only when it is set.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("all") << QStringList{"Werkstraße 1", "Halle 3", "80331", "München", "DE"}
                         << QStringList{"Werkstraße 1", "Halle 3", "80331 München, DE"};
    QTest::newRow("no suffix, no country") << QStringList{"Hauptplatz 2", "", "1010", "Wien", ""}
                                           << QStringList{"Hauptplatz 2", "1010 Wien"};
    // Postcode and city are joined by a blank even when both are empty, so the last line is that
    // blank followed by ", AT".
    QTest::newRow("country only") << QStringList{"", "", "", "", "AT"} << QStringList{"", " , AT"};
    QTest::newRow("nothing") << QStringList{"", "", "", "", ""} << QStringList{"", " "};
}

void tst_InvoicePdfBackend::addressLines()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, lines);
    // The aggregate is filled by position, so the order of the table's fields has to match the
    // order of the members in Address. All of them are strings, so the compiler would not notice a
    // swap.
    const InvoicePdfSource::Address address{fields[0], fields[1], fields[2], fields[3], fields[4]};
    QCOMPARE(InvoicePdfBackend::addressLines(address), QJsonArray::fromStringList(lines));
}

void tst_InvoicePdfBackend::paymentTotalText_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("1234.50") << 1234.5 << "1234.5";
    QTest::newRow("1200.00") << 1200.0 << "1200";
    QTest::newRow("1200.10") << 1200.1 << "1200.1";
    // Zeros are dropped only behind the decimal point: 1000.00 becomes 1000, not 1, and 1200.10
    // becomes 1200.1.
    QTest::newRow("1000.00") << 1000.0 << "1000";
    QTest::newRow("0.00") << 0.0 << "0";
    QTest::newRow("0.05") << 0.05 << "0.05";
    QTest::newRow("rounds to cents") << 1234.567 << "1234.57";
    QTest::newRow("no grouping") << 1234567.89 << "1234567.89";
}

// Locale-free: the default locale is German here.
void tst_InvoicePdfBackend::paymentTotalText()
{
    QFETCH(double, total);
    QFETCH(QString, text);
    QCOMPARE(InvoicePdfBackend::paymentTotalText(total), text);
}

void tst_InvoicePdfBackend::logoDataUrl_data()
{
    QTest::addColumn<QSharedPointer<QImage>>("logo");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("pixel");
    // Width and height differ, and so do the three colour values, so a swapped size or swapped
    // channels cannot pass. The colour is opaque, which gives the alpha of 1 in the expected
    // pixel.
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 40));
    QTest::newRow("no logo") << QSharedPointer<QImage>() << QSize(1, 1) << "0,0,0,0";
    // A pointer to a null image is a case of its own beside the null pointer; both give the
    // transparent 1 by 1 picture.
    QTest::newRow("empty logo") << QSharedPointer<QImage>::create() << QSize(1, 1) << "0,0,0,0";
    QTest::newRow("logo") << QSharedPointer<QImage>::create(picture) << QSize(3, 2) << "200,30,40,1";
}

// The PNG in the data URL, read by ImageMagick: size and the first pixel (red, green, blue, alpha).
void tst_InvoicePdfBackend::logoDataUrl()
{
    QFETCH(QSharedPointer<QImage>, logo);
    QFETCH(QSize, size);
    QFETCH(QString, pixel);
    const QString url = InvoicePdfBackend::logoDataUrl(logo);
    const QString prefix = QStringLiteral("data:image/png;base64,");
    QVERIFY(url.startsWith(prefix));
    // With this option a character outside the Base64 alphabet makes the result empty instead of
    // being skipped, so a malformed URL fails at the PNG signature below.
    const QByteArray png = QByteArray::fromBase64(url.mid(prefix.size()).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(png.startsWith("\x89PNG"));
    // Without ImageMagick, Qt reads the picture back instead, so the test still checks size and
    // pixel.
    if (QStandardPaths::findExecutable(QStringLiteral("identify")).isEmpty()) {
        const QImage image = QImage::fromData(png, "PNG");
        QCOMPARE(image.size(), size);
        const QColor first = image.pixelColor(0, 0);
        // Integer division brings the alpha to the scale of the table: 255 / 255 is 1 and 0 / 255
        // is 0. Partly transparent pixels would also give 0, so the rows use only the two
        // extremes.
        QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(first.red()).arg(first.green()).arg(first.blue()).arg(first.alpha() / 255),
                 pixel);
        return;
    }
    QProcess identify;
    // ImageMagick gives channels from 0 to 1, so the colours are scaled by 255 and the alpha is
    // left as it is. For the 3 by 2 picture the output reads "3 2 200,30,40,1".
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-format"), QStringLiteral("%w %h %[fx:int(255*p{0,0}.r)],%[fx:int(255*p{0,0}.g)],"
                                                              "%[fx:int(255*p{0,0}.b)],%[fx:p{0,0}.a]"),
                    QStringLiteral("png:-")});
    identify.write(png);
    // identify reads the picture from standard input until its end; with the channel left open it
    // would wait for more data and run into the timeout.
    identify.closeWriteChannel();
    QVERIFY(identify.waitForFinished(Wait));
    QCOMPARE(QString::fromLatin1(identify.readAllStandardOutput()),
             QStringLiteral("%1 %2 %3").arg(size.width()).arg(size.height()).arg(pixel));
}

void tst_InvoicePdfBackend::periodText_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("finish");
    QTest::addColumn<QString>("text");
    QTest::newRow("both") << day(1, 8) << day(10, 17) << "Sonntag, 1. März 2026 bis Dienstag, 10. März 2026";
    QTest::newRow("start only") << day(1, 8) << QDateTime() << "Sonntag, 1. März 2026";
    // A single date stands alone, without "bis", whichever end of the period it is. The hours
    // passed to day() do not show in the text.
    QTest::newRow("finish only") << QDateTime() << day(10, 17) << "Dienstag, 10. März 2026";
    QTest::newRow("neither") << QDateTime() << QDateTime() << "";
    // 23:30 UTC is already the next day in Berlin.
    QTest::newRow("local day") << QDateTime(QDate(2026, 3, 9), QTime(23, 30), Qt::UTC) << QDateTime()
                               << "Dienstag, 10. März 2026";
}

void tst_InvoicePdfBackend::periodText()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, finish);
    QFETCH(QString, text);
    QCOMPARE(InvoicePdfBackend::periodText(start, finish), text);
}

void tst_InvoicePdfBackend::onlyPdfsAreKept_data()
{
    // An empty notice marks a row whose answer is accepted; in the other rows kept is not looked
    // at, because the earlier PDF must remain.
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QString>("notice");
    const QByteArray pdf = QByteArrayLiteral("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
    const QString invalid = QStringLiteral("Das erzeugte PDF ist ungültig.");
    const QString tooLarge = QStringLiteral("Das erzeugte PDF ist größer als 32 MiB und wurde nicht gespeichert.");
    // Exactly as long as the limit allows: the five bytes of the header replace five blanks, so
    // the size does not change.
    QByteArray largest(InvoicePdfBackendData::MaxPdfBytes, ' ');
    largest.replace(0, 5, "%PDF-");
    QTest::newRow("pdf") << QJsonValue(base64(pdf)) << pdf << QString();
    // Line breaks inside the Base64 text are tolerated and leave no trace in the decoded bytes.
    QTest::newRow("pdf with line breaks") << QJsonValue(base64(pdf).insert(8, QStringLiteral("\r\n"))) << pdf
                                          << QString();
    QTest::newRow("largest pdf") << QJsonValue(base64(largest)) << largest << QString();
    // The limit itself is still accepted and one byte more is not. This data starts like a PDF, so
    // the notice has to name the size and not call it invalid.
    QTest::newRow("one byte more") << QJsonValue(base64(largest + ' ')) << QByteArray() << tooLarge;
    QTest::newRow("text") << QJsonValue(base64("Hallo, das ist kein PDF")) << QByteArray() << invalid;
    // The header must be at the very first byte; a single blank before it is enough for a refusal.
    QTest::newRow("pdf later in the data") << QJsonValue(base64(" " + pdf)) << QByteArray() << invalid;
    QTest::newRow("empty") << QJsonValue(QString()) << QByteArray() << invalid;
    // Only a string is taken as an answer. An object is refused even if it carries a valid PDF
    // inside.
    QTest::newRow("no string") << QJsonValue(QJsonObject{{"pdf", base64(pdf)}}) << QByteArray() << invalid;
}

// A PDF comes out of the backend each time the page hands it over, also the same one again;
// anything else keeps the PDF before it and says why instead.
void tst_InvoicePdfBackend::onlyPdfsAreKept()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QByteArray, kept);
    QFETCH(QString, notice);
    InvoicePdfBackend backend;
    InvoicePdfBackendData* data = backend.data();
    const QByteArray before = QByteArrayLiteral("%PDF-1.4 before");
    // Set before the spies exist, so its own signals are not counted. The short text passes as a
    // PDF because of its header.
    data->setPdfData(base64(before));
    QSignalSpy newPdf(&backend, &InvoicePdfBackend::newPdf);
    QSignalSpy refused(&backend, &InvoicePdfBackend::pdfRefused);
    QSignalSpy changed(data, &InvoicePdfBackendData::pdfDataChanged);

    data->setPdfData(answer);
    data->setPdfData(answer);
    if (notice.isEmpty()) {
        QCOMPARE(changed.count(), 2);
        QCOMPARE(newPdf.count(), 2);
        // The second emission's first argument: handing over the same bytes again still delivers
        // them in full.
        QCOMPARE(newPdf[1][0].toByteArray(), kept);
        QCOMPARE(data->pdfData(), kept);
        QCOMPARE(refused.count(), 0);
    } else {
        QCOMPARE(changed.count(), 0);
        QCOMPARE(newPdf.count(), 0);
        QCOMPARE(data->pdfData(), before);
        // Each refusal is reported, also when the same answer is refused twice in a row.
        QCOMPARE(refused.count(), 2);
        QCOMPARE(refused[0][0].toString(), notice);
    }
}

// The page's WebSocket client reaches the data object through the channel's per-login path
// under the backend's name; without the path, or from a web page, it sees nothing. After a
// logout and a new login the object is there again under the same name on the new channel.
void tst_InvoicePdfBackend::dataObjectOnlyForThePage()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    // Server, desktop session and backend are declared in this order because they are destroyed in
    // reverse: the backend goes before the session it points to, and the session before its
    // server.
    TestServer server;
    QVERIFY(server.prepare());
    QVERIFY(server.start());
    DesktopSession desktop;
    desktop.useAccount(server, TestServer::adminName(), QString());
    InvoicePdfBackend backend;
    // Set before the login: the registration waits for it.
    backend.setSession(&desktop.session);
    // Read once before the first login and compared after both, which shows that the name survives
    // a change of channel.
    const QString name = backend.webChannelObjectName();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));

    // The names of the objects the channel offers, or "refused" when it will not talk.
    const auto objects = [](const QString& url, const QString& origin = QString()) {
        // The origin goes out in the handshake as a browser would send it; an empty one stands for
        // a client that is not a web page.
        QWebSocket socket(origin);
        QString answer = QStringLiteral("refused");
        bool ended = false;
        connect(&socket, &QWebSocket::connected, &socket, [&] {
            // The opening request of Qt WebChannel's protocol. The reply's data member has the
            // published objects as its keys.
            socket.sendTextMessage(QStringLiteral(R"({"type": 3, "id": 0})"));
        });
        connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& message) {
            // With several objects the names would be joined by commas, so comparing with the one
            // name also shows that nothing else is published.
            answer = QStringList(QJsonDocument::fromJson(message.toUtf8())["data"].toObject().keys()).join(',');
            ended = true;
        });
        // A connection closed before any reply ends the wait with the answer still at "refused".
        connect(&socket, &QWebSocket::disconnected, &socket, [&] { ended = true; });
        // In this Qt class error is both a getter and a signal, so the overload has to be chosen
        // by its argument. A handshake that is turned down can end here without connected() ever
        // being emitted.
        connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), &socket,
                [&] { ended = true; });
        socket.open(QUrl(url));
        // A server that stays silent gives a text of its own, so a hanging connection is not
        // mistaken for a refusal.
        if (!QTest::qWaitFor([&] { return ended; }, Wait))
            return QStringLiteral("no answer");
        return answer;
    };

    // The second round does not call setSession() again: the backend has to register its object on
    // the new channel by itself.
    for (int login = 0; login < 2; ++login) {
        QVERIFY(desktop.login());
        const QString url = desktop.session.webChannelServerUrl();
        QVERIFY(!url.isEmpty());
        QCOMPARE(objects(url), name);
        // Cuts the address behind its last slash, so only the per-login part is missing and host
        // and port stay the same.
        QCOMPARE(objects(url.left(url.lastIndexOf(QLatin1Char('/')) + 1)), QStringLiteral("refused"));
        // The right path does not help a client that names a web page as its origin.
        QCOMPARE(objects(url, QStringLiteral("https://example.org")), QStringLiteral("refused"));
        QVERIFY(desktop.logout());
    }
}

// Creates the application object before the test object; the sockets, the signals and qWaitFor()
// depend on its event handling.
QTEST_MAIN(tst_InvoicePdfBackend)

#include "tst_invoicepdfbackend.moc"
