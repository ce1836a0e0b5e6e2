#pragma once

#include "vessa_export.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

// Shared vocabulary of libvessa's own RFC 6455 implementation (frame reader, message assembly,
// opening handshake, endpoint). Everything here is a pure function and may be called from any
// thread.
namespace WebSocketProtocol
{
Q_NAMESPACE_EXPORT(VESSA_EXPORT)

// 4-bit opcode of a frame header. Bit 3 (value 8) marks control frames.
enum OpCode : qint32
{
    OpCodeContinue = 0x0,
    OpCodeText = 0x1,
    OpCodeBinary = 0x2,
    OpCodeReserved3 = 0x3,
    OpCodeReserved4 = 0x4,
    OpCodeReserved5 = 0x5,
    OpCodeReserved6 = 0x6,
    OpCodeReserved7 = 0x7,
    OpCodeClose = 0x8,
    OpCodePing = 0x9,
    OpCodePong = 0xA,
    OpCodeReservedB = 0xB,
    // Held by a frame that has not been read or has been cleared.
    OpCodeReservedC = 0xC,
    OpCodeReservedD = 0xD,
    OpCodeReservedE = 0xE,
    OpCodeReservedF = 0xF
};
Q_ENUM_NS(OpCode)

// Status code of a close frame. The named values are the ones this implementation produces or
// that RFC 6455 defines; any int from the wire may be carried in this type.
enum CloseCode : qint32
{
    CloseCodeNormal = 1000,
    CloseCodeGoingAway = 1001,
    CloseCodeProtocolError = 1002,
    CloseCodeDatatypeNotSupported = 1003,
    CloseCodeReserved1004 = 1004,
    CloseCodeMissingStatusCode = 1005,   // never on the wire
    CloseCodeAbnormalDisconnection = 1006, // never on the wire
    CloseCodeWrongDatatype = 1007,
    CloseCodePolicyViolated = 1008,
    CloseCodeTooMuchData = 1009,
    CloseCodeMissingExtension = 1010,
    CloseCodeBadOperation = 1011,
    CloseCodeTlsHandshakeFailed = 1015   // never on the wire
};
Q_ENUM_NS(CloseCode)

// Protocol version of the opening handshake; 13 is RFC 6455, the others are drafts.
enum Version : qint32
{
    VersionUnknown = -1,
    Version0 = 0,
    Version4 = 4,
    Version5 = 5,
    Version6 = 6,
    Version7 = 7,
    Version8 = 8,
    Version13 = 13,
    VersionLatest = Version13
};
Q_ENUM_NS(Version)

// True for 3 to 7 and every value above 10.
VESSA_EXPORT bool isOpCodeReserved(OpCode code);

// True exactly for 1000-1003, 1007-1011 and 3000-4999 (the codes a peer may send).
VESSA_EXPORT bool isCloseCodeValid(int closeCode);

// Base-10 number that is one of the known versions, else VersionUnknown.
VESSA_EXPORT Version versionFromString(const QString& versionString);

// RFC 6455 section 5.3: XORs byte i with octet (i mod 4) of the key, most significant octet
// first. Masking twice with the same key restores the payload. The array is detached first,
// so copies sharing its data stay unchanged. A null pointer is ignored.
VESSA_EXPORT void mask(QByteArray* payload, quint32 maskingKey);
VESSA_EXPORT void mask(char* payload, quint64 size, quint32 maskingKey);

} // namespace WebSocketProtocol
