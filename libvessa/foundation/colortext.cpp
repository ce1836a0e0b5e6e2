/*
 * Converts between packed colour values and bare hex text by way of a short byte array, where the
 * number of bytes alone tells whether an alpha is present.
 */
#include "colortext.h"

#include <QByteArray>

QString colorToHexString(QRgb rgba)
{
    const int alpha = qAlpha(rgba);
    QByteArray bytes;
    bytes.reserve(4);
    if (alpha > 0 && alpha < 255)
        bytes.append(char(alpha));
    bytes.append(char(qRed(rgba))).append(char(qGreen(rgba))).append(char(qBlue(rgba)));
    return QString::fromLatin1(bytes.toHex());
}

QColor colorFromHexString(const QString& text)
{
    const QByteArray bytes = QByteArray::fromHex(text.toUtf8());
    // Going through quint8 keeps bytes from 0x80 up from turning negative where char is signed.
    const auto byte = [&bytes](int i) { return int(quint8(bytes.at(i))); };
    switch (bytes.size()) {
    case 3:
        return QColor(byte(0), byte(1), byte(2));
    case 4:
        return QColor(byte(1), byte(2), byte(3), byte(0));
    default:
        return QColor();
    }
}
