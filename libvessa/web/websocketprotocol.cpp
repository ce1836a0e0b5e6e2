/*
 * Small stateless helpers that classify opcodes, close codes and handshake versions and apply the
 * payload mask. The array form of mask() forwards to the pointer form, which does the XOR.
 */
#include "websocketprotocol.h"

namespace WebSocketProtocol
{

bool isOpCodeReserved(OpCode code)
{
    return (code > OpCodeBinary && code < OpCodeClose) || code > OpCodePong;
}

bool isCloseCodeValid(int closeCode)
{
    return (closeCode >= 1000 && closeCode <= 1003)
        || (closeCode >= 1007 && closeCode <= 1011)
        || (closeCode >= 3000 && closeCode <= 4999);
}

Version versionFromString(const QString& versionString)
{
    bool ok = false;
    const int number = versionString.toInt(&ok, 10);
    if (!ok)
        return VersionUnknown;
    // A number outside the list, such as 9, gives VersionUnknown just as unreadable text does.
    switch (number) {
    case Version0:
    case Version4:
    case Version5:
    case Version6:
    case Version7:
    case Version8:
    case Version13:
        return static_cast<Version>(number);
    default:
        return VersionUnknown;
    }
}

void mask(QByteArray* payload, quint32 maskingKey)
{
    if (!payload || payload->isEmpty())
        return;
    // data() detaches, so other copies keep the original bytes.
    mask(payload->data(), quint64(payload->size()), maskingKey);
}

void mask(char* payload, quint64 size, quint32 maskingKey)
{
    if (!payload || maskingKey == 0)
        return;
    // Key 0x12345678 gives 12, 34, 56, 78 in hex, and byte 4 uses 12 again. Counting restarts at
    // each call, so a payload masked in parts must be split at multiples of four.
    const quint8 octets[4] = {
        quint8(maskingKey >> 24), quint8(maskingKey >> 16), quint8(maskingKey >> 8), quint8(maskingKey)
    };
    for (quint64 i = 0; i < size; ++i)
        payload[i] = char(quint8(payload[i]) ^ octets[i & 3]);
}

} // namespace WebSocketProtocol
