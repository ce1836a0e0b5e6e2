/*
 * Turns an InvoicePdfSource into the nested JSON document of an invoice or offer PDF, and links
 * the backend to a data object on the session's web channel. invoiceDocument() puts the document
 * together from the helpers at the top, which call the backend's own text helpers for addresses,
 * sums, periods and the logo. Sections stay in the document for both styles, and flags say which
 * of them show. Separately, m_data is registered on the channel once the session is logged in, and
 * what it reports comes back as newPdf() or pdfRefused().
 */
#include "invoicepdfbackend.h"

#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "framework/markdownconverter.h"
#include "locale/localesemantics.h"
#include "session/orvosession.h"

#include <QBuffer>
#include <QDebug>
#include <QRegularExpression>
#include <QWebChannel>

namespace {

// Free functions have no tr() of their own, so the helpers here borrow InvoicePdfBackend's and
// share its translation context.
QString title(bool offer)
{
    return offer ? InvoicePdfBackend::tr("Angebot") : InvoicePdfBackend::tr("Rechnung");
}

QJsonObject labelled(const QString& name, const QString& value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

// The time comes in as an argument, and toUTC() converts it should a caller pass another zone. An
// invoice with number "42" gets the title "Rechnung 42". Author and subject are empty strings, so
// their keys are still present.
QJsonObject pdfInfo(const InvoicePdfSource& source, const QDateTime& nowUtc)
{
    return {{QStringLiteral("title"), title(source.offer) + QLatin1Char(' ') + source.number},
            {QStringLiteral("author"), QString()},
            {QStringLiteral("creator"), QStringLiteral("Veltrane")},
            {QStringLiteral("producer"), QStringLiteral("Veltrane")},
            {QStringLiteral("subject"), QString()},
            {QStringLiteral("keywords"), QStringLiteral("invoice")},
            {QStringLiteral("creationDate"), utcDateTimeToString(nowUtc.toUTC())}};
}

// The keys are fixed identifiers and must not be translated; only the values go through tr(),
// apart from UID, IBAN, BIC and the # sign, which read the same in each language.
QJsonObject strings()
{
    return {{QStringLiteral("uid"), QStringLiteral("UID")},
            {QStringLiteral("taxNumber"), InvoicePdfBackend::tr("Steuernummer")},
            {QStringLiteral("receiver"), InvoicePdfBackend::tr("Kontoinhaber")},
            {QStringLiteral("total"), InvoicePdfBackend::tr("Gesamtbetrag")},
            {QStringLiteral("use"), InvoicePdfBackend::tr("Verwendungszweck")},
            {QStringLiteral("bank"), InvoicePdfBackend::tr("Bankinstitut")},
            {QStringLiteral("iban"), QStringLiteral("IBAN")},
            {QStringLiteral("bic"), QStringLiteral("BIC")},
            {QStringLiteral("position"), QStringLiteral("#")},
            {QStringLiteral("description"), InvoicePdfBackend::tr("Beschreibung")},
            {QStringLiteral("gross"), InvoicePdfBackend::tr("Brutto")},
            {QStringLiteral("net"), InvoicePdfBackend::tr("Netto")},
            {QStringLiteral("quantity"), InvoicePdfBackend::tr("Menge")},
            {QStringLiteral("rate"), InvoicePdfBackend::tr("Preis")},
            {QStringLiteral("page"), InvoicePdfBackend::tr("Seite")},
            {QStringLiteral("of"), InvoicePdfBackend::tr("von")},
            {QStringLiteral("duedate"), InvoicePdfBackend::tr("Zahlbar bis")}};
}

QJsonObject company(const InvoicePdfSource& source)
{
    const LocaleSemantics* locale = LocaleSemantics::instance();
    // Filled for offers as well; whether the payment code shows is decided by qrVisible in
    // sections(). The total is built from the number in the source, not from its formatted text,
    // and the currency comes from the locale settings, not from the source.
    const QJsonObject payment{{QStringLiteral("receiver"), source.companyName},
                              {QStringLiteral("iban"), source.iban},
                              {QStringLiteral("bic"), source.bic},
                              {QStringLiteral("bank"), source.bank},
                              {QStringLiteral("currency"), locale->currencyIsoCode()},
                              {QStringLiteral("total"), InvoicePdfBackend::paymentTotalText(source.sumTotalIncl)},
                              {QStringLiteral("duedate"), locale->localDate(source.dueDate)}};
    // The logo member holds an image even for a company without one, since logoDataUrl() falls
    // back to a blank pixel.
    return {{QStringLiteral("name"), source.companyName},
            {QStringLiteral("uid"), source.companyVatNumber},
            {QStringLiteral("address"), InvoicePdfBackend::addressLines(source.companyAddress)},
            {QStringLiteral("url"), source.companyWebsite},
            {QStringLiteral("email"), source.companyEmail},
            {QStringLiteral("taxNumber"), source.companyTaxNumber},
            {QStringLiteral("fn"), source.companyRegNumber},
            {QStringLiteral("payment"), payment},
            {QStringLiteral("logo"), InvoicePdfBackend::logoDataUrl(source.logo)}};
}

QJsonObject customer(const InvoicePdfSource& source)
{
    return {{QStringLiteral("name"), source.customerName},
            {QStringLiteral("uid"), source.customerVatNumber},
            {QStringLiteral("address"), InvoicePdfBackend::addressLines(source.customerAddress)}};
}

// Keeps the order of the source's lines; a source without lines gives an empty array. Only the
// description is converted, from Markdown; the other values go on as the source holds them.
QJsonArray lineItems(const InvoicePdfSource& source)
{
    QJsonArray items;
    for (const InvoicePdfSource::Line& line : source.lines)
        items.append(QJsonObject{{QStringLiteral("id"), line.guid},
                                 {QStringLiteral("title"), line.name},
                                 {QStringLiteral("quantity"), line.quantity},
                                 {QStringLiteral("rate"), line.rate},
                                 {QStringLiteral("exclusiveSum"), line.exclusiveSum},
                                 {QStringLiteral("description"), MarkdownConverter::toPdfMake(line.description)}});
    return items;
}

QJsonObject totals(const InvoicePdfSource& source)
{
    // The number only decides whether a discount is shown; the text printed is discountValue. With
    // a discount of 0 the labelled entry stays in the totals, but its value is empty.
    const QString discount = source.discount > 0 ? source.discountValue : QString();
    return {{QStringLiteral("subtotal"), labelled(InvoicePdfBackend::tr("Summe (exkl.)"), source.sumTotalExclText)},
            {QStringLiteral("total"), labelled(InvoicePdfBackend::tr("Summe (inkl.)"), source.sumTotalInclText)},
            {QStringLiteral("taxes"), source.partialTaxSums},
            {QStringLiteral("discount"),
             labelled(InvoicePdfBackend::tr("Rabatt (%1)").arg(source.discountLabel), discount)}};
}

// A section with a label and a Markdown text that shows only when the text has content.
QJsonObject textSection(const QString& label, const QJsonArray& text)
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("text"), text},
            {QStringLiteral("visible"), !text.isEmpty()}};
}

// The offer flag picks labels and sets the visible members: the reference period shows for
// invoices, the signature and preamble for offers. A new section that belongs to one style needs
// such a flag, because the object is built with the same keys for both.
QJsonObject sections(const InvoicePdfSource& source)
{
    const bool offer = source.offer;
    const LocaleSemantics* locale = LocaleSemantics::instance();
    // An invoice's remarks, confirmation and validity never reach its document, whatever the
    // record holds.
    const QJsonArray paymentTerms = MarkdownConverter::toPdfMake(source.paymentTerms);
    // For an invoice the empty array also hides the section, because textSection() derives visible
    // from the text. The same holds for the validity and the remarks below.
    const QJsonArray confirmation = offer ? MarkdownConverter::toPdfMake(source.offerConfirmation) : QJsonArray();
    const QJsonArray validity = offer ? MarkdownConverter::toPdfMake(source.offerValidity) : QJsonArray();
    const QJsonArray remarks = offer ? MarkdownConverter::toPdfMake(source.description) : QJsonArray();
    // In the payment section visible and qrVisible are independent: an offer with payment terms
    // has true and false, an invoice without terms false and true. The reference period of an
    // invoice stays visible even when both its dates are missing and the period text is empty.
    return {
        {QStringLiteral("header"),
         QJsonObject{{QStringLiteral("title"), title(offer)},
                     {QStringLiteral("number"), source.number},
                     {QStringLiteral("name"), source.name},
                     {QStringLiteral("date"), locale->localDate(source.issueDate)},
                     {QStringLiteral("referenceNumber"), source.reference}}},
        {QStringLiteral("table"),
         QJsonObject{{QStringLiteral("label"), offer ? InvoicePdfBackend::tr("Kostenaufstellung")
                                                     : InvoicePdfBackend::tr("Rechnungsaufstellung")}}},
        {QStringLiteral("referencePeriod"),
         QJsonObject{{QStringLiteral("label"),
                      InvoicePdfBackend::tr("Datum der Auslieferung od. Zeitraum der Leistungserbringung")},
                     {QStringLiteral("period"), InvoicePdfBackend::periodText(source.startDate, source.finishDate)},
                     {QStringLiteral("visible"), !offer}}},
        {QStringLiteral("descriptions"),
         QJsonObject{{QStringLiteral("label"), offer ? InvoicePdfBackend::tr("Details zu Angebotsposten")
                                                     : InvoicePdfBackend::tr("Details zu Rechnungsposten")},
                     {QStringLiteral("visible"), true}}},
        {QStringLiteral("payment"),
         QJsonObject{{QStringLiteral("label"), InvoicePdfBackend::tr("Zahlungsbedingungen")},
                     {QStringLiteral("description"), paymentTerms},
                     {QStringLiteral("qrDescription"),
                      InvoicePdfBackend::tr("Der QR-Code (englisch Quick Response, „schnelle Antwort“, als "
                                            "Markenbegriff „QR-Code“) ist ein zweidimensionaler Code - ähnlich des "
                                            "handelsüblichen Barcodes. Dieser kann nun zur Initiierung von "
                                            "Zahlungsaufträgen verwendet werden.")},
                     {QStringLiteral("qrVisible"), !offer},
                     {QStringLiteral("visible"), !paymentTerms.isEmpty()}}},
        {QStringLiteral("confirmation"), textSection(InvoicePdfBackend::tr("Auftragsbestätigung"), confirmation)},
        {QStringLiteral("description"), textSection(InvoicePdfBackend::tr("Anmerkungen"), remarks)},
        {QStringLiteral("validity"), textSection(InvoicePdfBackend::tr("Gültigkeit"), validity)},
        {QStringLiteral("signature"),
         QJsonObject{{QStringLiteral("dateLocation"), InvoicePdfBackend::tr("Datum, Ort")},
                     {QStringLiteral("signature"), InvoicePdfBackend::tr("Firmenmäßige Zeichnung")},
                     {QStringLiteral("visible"), offer}}},
        {QStringLiteral("preamble"), QJsonObject{{QStringLiteral("visible"), offer}}}};
}

} // namespace

InvoicePdfBackend::InvoicePdfBackend(QObject* parent)
    : SessionObject(parent)
    , m_data(std::make_unique<InvoicePdfBackendData>())
{
    // The signal is taken as a mere notice: the data is read from m_data at that moment and sent
    // along with newPdf(), so receivers need no access to m_data. Naming this as the context ends
    // the connection together with the backend.
    connect(m_data.get(), &InvoicePdfBackendData::pdfDataChanged, this,
            [this] { Q_EMIT newPdf(m_data->pdfData()); });
    connect(m_data.get(), &InvoicePdfBackendData::pdfRefused, this, &InvoicePdfBackend::pdfRefused);
}

// Members are destroyed only after this body has run, so m_data is still alive here and leaves the
// channel before it goes. Without a session or a channel there is nothing to deregister from.
InvoicePdfBackend::~InvoicePdfBackend()
{
    if (session() && session()->webChannel())
        session()->webChannel()->deregisterObject(m_data.get());
}

void InvoicePdfBackend::onSessionChanged()
{
    // Connecting covers later logins; the check after it covers a session that is logged in
    // already, whose signal has gone by and would not come again for this backend.
    connect(session(), &OrvoSession::sigLoggedIn, this, &InvoicePdfBackend::registerOnWebChannel);
    if (session()->isLoggedIn())
        registerOnWebChannel();
}

void InvoicePdfBackend::registerOnWebChannel()
{
    QWebChannel* channel = session() ? session()->webChannel() : nullptr;
    // Each login leads here, so a channel that has the object already is left alone. Without a
    // channel m_channel stays as it was, and the next login tries again.
    if (!channel || channel == m_channel)
        return;
    // The web side finds the object under this name. m_channel is set only after the registration,
    // as it marks the channel that has been served.
    channel->registerObject(m_data->name(), m_data.get());
    m_channel = channel;
    qDebug() << "Registered pdf channel at" << m_data->name();
}

void InvoicePdfBackend::createPdf(OpenInvoice* invoice)
{
    if (!invoice)
        return;
    // TODO read the editor
}

// Uses no member of the backend: the content comes from source and nowUtc, together with the
// locale settings and translations that the helpers read.
QJsonObject InvoicePdfBackend::invoiceDocument(const InvoicePdfSource& source, const QDateTime& nowUtc)
{
    // The Markdown conversions of the sections come first, the line items' with their lines.
    const QJsonObject sectionMembers = sections(source);
    // Calls inside the braces run from left to right, so sections() called in its place at the end
    // would convert its texts after lineItems(). The local variable above is what keeps the order.
    return {{QStringLiteral("pdfInfo"), pdfInfo(source, nowUtc)},
            {QStringLiteral("strings"), strings()},
            {QStringLiteral("company"), company(source)},
            {QStringLiteral("customer"), customer(source)},
            {QStringLiteral("lineItems"), lineItems(source)},
            {QStringLiteral("totals"), totals(source)},
            {QStringLiteral("sections"), sectionMembers}};
}

// Gives two or three lines: the street, the suffix if there is one, and the town. Zip code "1010",
// city "Wien" and country "AT" make "1010 Wien, AT"; without a country code the comma goes too.
// The street's line is kept even when the street is empty, so the town is always the last entry,
// not always the second.
QJsonArray InvoicePdfBackend::addressLines(const InvoicePdfSource::Address& address)
{
    QJsonArray lines{address.street};
    if (!address.streetSuffix.isEmpty())
        lines.append(address.streetSuffix);
    QString last = address.zipcode + QLatin1Char(' ') + address.city;
    if (!address.countryCode.isEmpty())
        last += QStringLiteral(", ") + address.countryCode;
    lines.append(last);
    return lines;
}

QString InvoicePdfBackend::paymentTotalText(double grossTotal)
{
    // Removes closing zeros, and the point too when only zeros follow it: "100.00" becomes "100",
    // "12.50" becomes "12.5", and "12.34" stays. The fixed two decimals matter here: they
    // guarantee a point, and the match must reach the end of the text, so the zeros of a whole
    // number such as 100 are not touched.
    static const QRegularExpression trailingZeros(QStringLiteral("\\.??0+$"));
    // QString::number writes a point whatever the locale.
    return QString::number(grossTotal, 'f', 2).remove(trailingZeros);
}

QString InvoicePdfBackend::logoDataUrl(const QSharedPointer<QImage>& logo)
{
    QByteArray png;
    if (logo && !logo->isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed save may have written some bytes already; clearing them lets the fallback below
        // take over instead of sending a broken image.
        if (!logo->save(&buffer, "PNG"))
            png.clear();
    }
    if (png.isEmpty()) {
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(0);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixel.save(&buffer, "PNG");
    }
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString InvoicePdfBackend::periodText(const QDateTime& start, const QDateTime& finish)
{
    const LocaleSemantics* locale = LocaleSemantics::instance();
    QStringList dates;
    if (start.isValid())
        dates << locale->localDate(start);
    if (finish.isValid())
        dates << locale->localDate(finish);
    // The word is placed only between two dates: start and finish give "start bis finish", one
    // valid date stands alone, whichever it is, and none gives an empty text.
    return dates.join(QLatin1Char(' ') + tr("bis") + QLatin1Char(' '));
}
