/*
 * Formats and reads numbers through one shared QLocale; read() trims the text first and leaves the
 * caller's value untouched when parsing fails.
 */
#include "invoicelocale.h"

const QLocale& InvoiceLocale::locale()
{
    static const QLocale taken;
    return taken;
}

QString InvoiceLocale::amount(double value)
{
    return locale().toString(value, 'f', 2);
}

QString InvoiceLocale::percent(double value)
{
    return locale().toString(value, 'g', 6);
}

bool InvoiceLocale::read(const QString& text, double* value)
{
    bool ok = false;
    const double read = locale().toDouble(text.trimmed(), &ok);
    if (ok)
        *value = read;
    return ok;
}
