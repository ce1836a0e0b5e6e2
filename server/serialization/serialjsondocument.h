#pragma once

#include <QDataStream>
#include <QJsonDocument>
#include <QMetaType>

// A JSON document that travels inside a QVariant through a data stream (the work-breakdown
// trees inside request and response values): a QJsonDocument, or the text of one (below).
//
// Stream form: the document as compact UTF-8 JSON text in the stream's byte-array framing
// (QDataStream::writeBytes: a 32-bit length in the stream's byte order, then the bytes). A
// null document is written as length 0.
//
// Reading takes bytes from the peer: the text parser refuses nesting deeper than Qt's limit
// (1024 levels) and expands nothing, so neither the reading thread's stack nor its memory
// depends on anything but the size of the bytes. Bytes that are no JSON document give a null
// document; a length of 0, or a stream that fails while reading, leaves the target unchanged.
//
// A document made by fromCompactText() is its text alone: it streams that text as it is and
// reads as a null document in this process. It serves a value made only to be sent, whose text
// is cheaper to write directly than to build as objects first.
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

    // text: one JSON document in the compact form QJsonDocument::toJson gives, not checked.
    static SerialJsonDocument fromCompactText(const QByteArray& text);
    // The text given to fromCompactText(); null for any other document.
    QByteArray compactText() const { return m_text; }

    // Registers the type with its stream operators under the name "SerialJsonDocument"; the
    // server library's start-up calls it. Safe to call more than once, from any thread.
    // Returns the meta-type id.
    static int registerMetaType();

private:
    QByteArray m_text;
};

Q_DECLARE_METATYPE(SerialJsonDocument)

QDataStream& operator<<(QDataStream& stream, const SerialJsonDocument& document);
QDataStream& operator>>(QDataStream& stream, SerialJsonDocument& document);
