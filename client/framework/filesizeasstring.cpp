/*
 * Picks the largest binary unit that the size reaches and formats the number with a locale fixed
 * at first use.
 */
#include "filesizeasstring.h"

#include <QLocale>

QString fileSizeAsString(qlonglong size)
{
    static const QLocale locale;
    constexpr qlonglong kibi = 1024;
    constexpr qlonglong mebi = kibi * 1024;
    constexpr qlonglong gibi = mebi * 1024;
    // Negative sizes also end here, printed as bytes.
    if (size < kibi)
        return locale.toString(size) + QStringLiteral(" Bytes");
    // Rounded up: a file of 1025 bytes needs more than one kilobyte.
    if (size < mebi)
        return locale.toString((size + kibi - 1) / kibi) + QStringLiteral(" kB");
    // 1048575 bytes still gave "kB" above, rounded up to 1024.
    if (size < gibi)
        return locale.toString(double(size) / mebi, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(double(size) / gibi, 'f', 1) + QStringLiteral(" GB");
}
