#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QtGlobal>

namespace AppServer {
class Session;

// A number template with its placeholders filled: [[ <token>.<precision> ]], where ID is
// numberId padded with zeros to the precision, YYYY the year (.2: two digits), MM and DD the
// month and day of date (.1: without a leading zero); other tokens give nothing and other text
// stays. ok false (and a null text) for a precision above 20.
QString expandInvoiceNumberTemplate(const QString& numberTemplate, qint64 numberId, const QDate& date, bool* ok);
}

// The printed number of an invoice or offer (field_invoice_number_data); the null text when it
// has none.
QVariant readPropertyInvoiceNumber(AppServer::Session* session, qint32 entityId);
// Numbers an unnumbered invoice or offer: the written value is the number template, whose
// placeholders ([[ ID.4 ]], [[ YYYY ]], [[MM]], [[DD]]) are filled with the number id and the
// server's local date. The number id is the document's own when it holds one >= 1, else the
// business's counter plus one, which becomes the new counter. Runs in a savepoint, so it joins
// the caller's transaction: counter read, counter write and the document's rows commit or roll
// back together with the write that caused them, and the database lock keeps two documents of
// one business from sharing a number id. True, changing nothing, when the document already has a
// number; false, storing nothing, without a business, with a value that is not a text, a
// precision above 20 or a failing statement.
bool writePropertyInvoiceNumber(AppServer::Session* session, qint32 entityId, const QVariant& value);
// A business's counter (the highest number id handed out), or the document's number id;
// invalid without one.
QVariant readPropertyInvoiceId(AppServer::Session* session, qint32 entityId);
// Sets a business's counter to the written whole number, but never below the highest number id
// its invoices and offers (deleted ones included) already hold. False, storing nothing, for a
// value that is not a whole number >= 0 or when that highest id cannot be read.
bool writePropertyInvoiceId(AppServer::Session* session, qint32 entityId, const QVariant& value);
