#include "serialjsondocument.h"

#include "protocol/eventdata.h"

#include <QByteArray>
#include <QJsonParseError>

#include <memory>

int SerialJsonDocument::registerMetaType()
{
    static const int id = [] {
        const int typeId = qRegisterMetaType<SerialJsonDocument>("SerialJsonDocument");
        qRegisterMetaTypeStreamOperators<SerialJsonDocument>("SerialJsonDocument");
        // Its reader is safe on a peer's bytes, so it may travel inside request values.
        AppServer::EventData::allowWireUserType("SerialJsonDocument");
        return typeId;
    }();
    return id;
}

SerialJsonDocument SerialJsonDocument::fromCompactText(const QByteArray& text)
{
    SerialJsonDocument document;
    document.m_text = text;
    return document;
}

// Qt's binary JSON form would be the natural byte form, but its reader is not fit for bytes
// from a peer: its validation recurses once per nesting level (a few MiB of nested arrays
// overflow the stack) and accepts containers shared by several parents, which expand
// exponentially on conversion (a few hundred bytes take gigabytes). The text form has neither
// problem.
QDataStream& operator<<(QDataStream& stream, const SerialJsonDocument& document)
{
    const QByteArray text = document.compactText();
    const QByteArray bytes = !text.isNull()       ? text
                             : document.isNull() ? QByteArray()
                                                 : document.toJson(QJsonDocument::Compact);
    stream.writeBytes(bytes.constData(), uint(bytes.size()));
    return stream;
}

QDataStream& operator>>(QDataStream& stream, SerialJsonDocument& document)
{
    char* raw = nullptr;
    uint length = 0;
    stream.readBytes(raw, length);
    const std::unique_ptr<char[]> owner(raw);
    if (!raw || length == 0 || stream.status() != QDataStream::Ok)
        return stream;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(QByteArray::fromRawData(raw, int(length)), &error);
    document = error.error == QJsonParseError::NoError ? SerialJsonDocument(parsed) : SerialJsonDocument();
    return stream;
}
