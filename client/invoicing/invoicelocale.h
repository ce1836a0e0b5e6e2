#pragma once

#include <QLocale>
#include <QString>

// The number texts of invoices and offers: amounts and quantities with two decimals and digit
// grouping ("1.234,50"), percents in their shortest form ("7,5"), and typed numbers read back the
// same way. All of them use the default locale as start-up set it (German unless the user chose
// English), taken at the first call: numbers must not change their form under a view that is
// already showing them.
//
// GUI thread only.
class InvoiceLocale
{
public:
    static const QLocale& locale();

    // Two decimals, the locale's separators: 1234.5 gives "1.234,50".
    static QString amount(double value);
    // At most six significant digits, no trailing zeros: 19 gives "19", 7.5 gives "7,5".
    static QString percent(double value);
    // The typed text as a number; false when the locale cannot read it.
    static bool read(const QString& text, double* value);
};
