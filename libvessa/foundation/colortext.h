#pragma once

#include "vessa_export.h"

#include <QColor>
#include <QString>

// The text form in which colours travel between client and server and sit in JSON documents:
// lower-case hex digits without "#", "rrggbb" for an opaque colour and "aarrggbb" otherwise.
// Both functions are reentrant.

// Six digits when the alpha of rgba is 255 or 0 (a fully transparent colour is written, and so
// read back, as opaque), eight digits for alpha 1 to 254. Pass QColor::rgba() to keep
// transparency; QColor::rgb() always gives six digits.
VESSA_EXPORT QString colorToHexString(QRgb rgba);

// Reads six digits as an opaque colour and eight as alpha first, then red, green and blue. Any
// character that is not a hex digit is skipped ("#", blanks, non-ASCII) and digits pair from the
// end, so an odd count leaves the first digit as a byte of its own ("ff00001" is alpha 0x0f).
// Anything that does not come to three or four bytes, "f00" included, gives an invalid colour.
VESSA_EXPORT QColor colorFromHexString(const QString& text);
