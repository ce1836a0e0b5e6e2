#pragma once

#include <QDataStream>
#include <QJsonDocument>
#include <QMetaType>

// A JSON document that travels inside a QVariant through a data stream (the work-breakdown
// trees inside request and response values). A QJsonDocument with no further members.
//
// Stream form: the document as compact UTF-8 JSON text in the stream's byte-array framing
// (QDataStream::writeBytes: a 32-bit length in the stream's byte order, then the bytes). A
// null document is written as length 0.
//
// Reading takes bytes from the peer: the text parser refuses nesting deeper than Qt's limit
// (1024 levels) and expands nothing, so neither the reading thread's stack nor its memory
// depends on anything but the size of the bytes. Bytes that are no JSON document give a null
// document; a length of 0, or a stream that fails while reading, leaves the target unchanged.
class SerialJsonDocument : public QJsonDocument
{
public:
    SerialJsonDocument() = default;
    SerialJsonDocument(const QJsonDocument& other)
        : QJsonDocument(other)
    {
    }
    explicit SerialJsonDocument(const QJsonObject& object)
        : QJsonDocument(object)
    {
    }
    explicit SerialJsonDocument(const QJsonArray& array)
        : QJsonDocument(array)
    {
    }

    // Registers the type with its stream operators under the name "SerialJsonDocument"; the
    // server library's start-up calls it. Safe to call more than once, from any thread.
    // Returns the meta-type id.
    static int registerMetaType();
};

Q_DECLARE_METATYPE(SerialJsonDocument)

QDataStream& operator<<(QDataStream& stream, const SerialJsonDocument& document);
QDataStream& operator>>(QDataStream& stream, SerialJsonDocument& document);
