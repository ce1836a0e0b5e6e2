/*
 * Builds one InvoicePdfSource by value from constants; nothing is read from a database or
 * computed. The offer flag is the only input and changes no other field. Amounts appear as
 * preformatted German text, some also as raw numbers, so a change to one figure has to be carried
 * through the lines, discount, tax and totals by hand.
 */
#pragma once

// A filled source of the invoice document, the same for the document's tests and for the PDFs
// the page makes of it. Header-only.

#include "invoicing/invoicepdfsource.h"

#include <QJsonArray>
#include <QJsonObject>

namespace InvoicePdfSamples {

// 2026-03-<d> at hour:00 UTC.
inline QDateTime day(int d, int hour)
{
    // Fixed to UTC so the instant doesn't depend on the machine's zone; the local date still can:
    // day(10, 17) is already 11 March at UTC+7.
    return QDateTime(QDate(2026, 3, d), QTime(hour, 0), Qt::UTC);
}

// An invoice (or offer) with every field filled, the offer texts too.
inline InvoicePdfSource filled(bool offer)
{
    InvoicePdfSource source;
    source.offer = offer;
    source.number = QStringLiteral("R-2026-017");
    source.name = QStringLiteral("Umbau Filiale");
    source.reference = QStringLiteral("Bestellung 4711");
    source.description = QStringLiteral("Anmerkung");
    // The asterisks are Markdown emphasis, as in the first line's description.
    source.paymentTerms = QStringLiteral("Zahlbar **ohne** Abzug");
    source.offerValidity = QStringLiteral("Vier Wochen");
    source.offerConfirmation = QStringLiteral("Bitte bestätigen");
    source.issueDate = day(15, 9);
    source.dueDate = day(29, 9);
    source.startDate = day(1, 8);
    source.finishDate = day(10, 17);
    source.discount = 2.5;
    source.companyName = QStringLiteral("Holzbau Meier GmbH");
    source.companyVatNumber = QStringLiteral("DE123456789");
    source.companyWebsite = QStringLiteral("www.holzbau-meier.de");
    source.companyEmail = QStringLiteral("buero@holzbau-meier.de");
    source.companyTaxNumber = QStringLiteral("143/123/45678");
    source.companyRegNumber = QStringLiteral("HRB 12345");
    source.iban = QStringLiteral("DE89370400440532013000");
    source.bic = QStringLiteral("COBADEFFXXX");
    source.bank = QStringLiteral("Commerzbank");
    source.companyAddress = {QStringLiteral("Werkstraße 1"), QStringLiteral("Halle 3"), QStringLiteral("80331"),
                             QStringLiteral("München"), QStringLiteral("DE")};
    source.customerName = QStringLiteral("Bäckerei Korn");
    source.customerVatNumber = QStringLiteral("ATU12345678");
    // The second and last entries are empty here but filled in the company address, so both cases
    // occur in one document.
    source.customerAddress = {QStringLiteral("Hauptplatz 2"), QString(), QStringLiteral("1010"),
                              QStringLiteral("Wien"), QString()};
    // 10 x 100 plus 1 x 200 gives 1200 before discount. The second line's last text is empty,
    // unlike the first's.
    source.lines = {{QStringLiteral("{11110000-0000-0000-0000-000000000001}"), QStringLiteral("Montage"),
                     QStringLiteral("10,00"), QStringLiteral("100,00 €"), QStringLiteral("1.000,00 €"),
                     QStringLiteral("Zwei *Tage*")},
                    {QStringLiteral("{22220000-0000-0000-0000-000000000002}"), QStringLiteral("Material"),
                     QStringLiteral("1,00"), QStringLiteral("200,00 €"), QStringLiteral("200,00 €"), QString()}};
    // 1200 less 2.5 % (30) is 1170; 19 % of that is 222.30, together 1392.30. Must agree with
    // sumTotalInclText.
    source.sumTotalIncl = 1392.3;
    source.sumTotalExclText = QStringLiteral("1.170,00 €");
    source.sumTotalInclText = QStringLiteral("1.392,30 €");
    source.discountLabel = QStringLiteral("2,5");
    source.discountValue = QStringLiteral("30,00 €");
    source.partialTaxSums = QJsonArray{QJsonObject{{"name", "USt. (19 %)"}, {"value", "222,30 €"}}};
    return source;
}

} // namespace InvoicePdfSamples
