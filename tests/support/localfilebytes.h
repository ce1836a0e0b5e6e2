#pragma once

// A local file's bytes and their FNV-1a 64 hash as the server writes "contentHash" (lower-case
// hex, no leading zeros), computed here on its own, for tests that compare a working copy or an
// upload with what the server holds. Header-only.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace LocalFileBytes {

inline QString fnvHex(const QByteArray& bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return QString::number(hash, 16);
}

// The file's bytes; "(missing)" when it cannot be read, which no test writes.
inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace LocalFileBytes
