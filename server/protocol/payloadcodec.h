#pragma once

#include "eventdata.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>

namespace AppServer {

// The envelope of request, response and push payloads: a QDataStream (Qt 5.15 form, big-endian)
// in qCompress's form, i.e. the uncompressed length as 4 big-endian bytes followed by a zlib
// stream. Everything here is reentrant.
//
// The readers are meant for bytes from the peer: they never trust a length or a count beyond
// the bytes present, and a corrupt or oversized payload reads as empty rather than failing.
class PayloadCodec
{
public:
    // Largest uncompressed payload accepted, in bytes; the same bound as the largest frame
    // payload. A payload whose length prefix claims more is treated as corrupt (read as empty)
    // before anything is inflated.
    static constexpr int MaxUncompressedSize = 32 * 1024 * 1024;
    // The level payloads are sent with. It is the sender's choice: a zlib stream of any level
    // reads the same, so peers compressing harder are understood. The fastest level: level 8
    // took about half the time of a list request, and made its answer less than a tenth smaller.
    static constexpr int CompressionLevel = 1;
    // Payloads of at most this many uncompressed bytes are sent as stored (uncompressed) zlib
    // blocks, which every reader of the wire form inflates like any other stream: the block
    // header says it is stored. Such a payload fits one TCP segment compressed or not, so
    // deflating it saves no round trip, only costs a deflate set-up (about 5 us, more than
    // the rest of building a small request).
    static constexpr int StoredUpTo = 1024;

    // Puts stream into the wire form (version Qt_5_15, big-endian).
    static void prepare(QDataStream& stream);

    // Byte for byte what qCompress(raw, 0) gives for raw of at most StoredUpTo bytes, and
    // what qCompress(raw, CompressionLevel) gives for larger ones, without setting zlib up
    // anew for every payload.
    static QByteArray compress(const QByteArray& raw);
    // The uncompressed bytes, or an empty array when payload is shorter than its 4-byte prefix,
    // claims more than MaxUncompressedSize, does not inflate, or inflates to another length
    // than it claims. It never allocates more than the prefix claims (plus one byte), so a
    // small payload cannot inflate into a large allocation.
    static QByteArray uncompress(const QByteArray& payload);
    // The first limit bytes of the uncompressed payload (all of it when it is shorter), inflated
    // without the rest, so that a head can be read before the body is paid for. Empty when the
    // payload is shorter than its prefix, claims more than MaxUncompressedSize or is corrupt
    // within those bytes.
    static QByteArray uncompressHead(const QByteArray& payload, int limit);
    // Whether payload's 4-byte prefix claims at most limit uncompressed bytes.
    static bool claimsAtMost(const QByteArray& payload, int limit);

    // A string read from stream; a null string when the stream had already failed or fails
    // while reading it (Qt itself leaves an empty string then).
    static QString readString(QDataStream& stream);

    // Writes the count (qint32) and each entry in list order.
    static void writeEntries(QDataStream& stream, const QList<EventData>& entries);
    // Reads a count and up to that many entries (a negative count is taken as unsigned); stops
    // at the first entry that cannot be read completely and returns the entries read before.
    static QList<EventData> readEntries(QDataStream& stream);
    // The same when at most maxCount entries are present; otherwise the result is empty and
    // *withinBound (when given) false. No more than maxCount + 1 entries are read.
    static QList<EventData> readEntries(QDataStream& stream, quint32 maxCount, bool* withinBound);
    // readEntries() into a map or hash keyed by name; a later entry of a name replaces an
    // earlier one.
    template <class Container>
    static void readEntriesInto(QDataStream& stream, Container& target)
    {
        const QList<EventData> entries = readEntries(stream);
        for (const EventData& entry : entries)
            target.insert(entry.name, entry);
    }

    // A new protocol of type P without parent whose expected length is payload's length and
    // which holds all of payload. The caller owns it.
    template <typename P>
    static P* wrap(const QByteArray& payload)
    {
        auto* protocol = new P(payload.size());
        const char* cursor = payload.constData();
        protocol->addData(payload, cursor);
        return protocol;
    }
};

} // namespace AppServer
