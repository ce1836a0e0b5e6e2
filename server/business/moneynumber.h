#pragma once

#include <QVariant>

namespace AppServer {

// Reads a stored money value (rate, quantity, discount, tax percent), which its table may hold
// as text: a number of any numeric type as it is, a text when it reads as a number in the C
// locale (white space around it is ignored). True and the number when that gives a finite
// double; false and 0 for any other value, an empty text and every non-finite number.
bool moneyNumber(const QVariant& value, double* number);

// Reads a number that a client sends where one is required (an amount, a quantity, a price, a
// rate, a counter): a value of a numeric type, a JSON number included, that is finite. A text is
// never read as a number, not even "12.5": clients send numbers, and a text that happens to
// read as one is a fault of its sender. True and the number, or false and 0 (NaN and the
// infinities included). Whether an empty text or null stands for "no value" is the caller's to
// decide.
bool finiteNumber(const QVariant& value, double* number);

} // namespace AppServer
