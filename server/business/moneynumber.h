#pragma once

#include <QVariant>

namespace AppServer {

// Reads a money value (rate, quantity, discount, tax percent) as the invoice editor does: a
// number of any numeric type as it is, a text when it reads as a number in the C locale (white
// space around it is ignored). True and the number when that gives a finite double; false and 0
// for any other value, an empty text and every non-finite number. Whether an empty text or null
// is allowed is the caller's to decide.
bool moneyNumber(const QVariant& value, double* number);

} // namespace AppServer
