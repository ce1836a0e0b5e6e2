/*
 * Writes a reduced copy of a saved tree straight into one byte buffer as compact JSON. text()
 * writes the frame and metaInfo, and writeNode descends recursively from the root, emitting the
 * known keys in sorted order. Each value goes through writeValue, which handles plain strings and
 * booleans itself and leaves the rest to Qt.
 */
#include "wbspushedtree.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace AppServer {

namespace PushedTree {

const QString MetaInfoKey = QStringLiteral("metaInfo");
const QString RootNodeKey = QStringLiteral("rootNode");
const QString ChildrenKey = QStringLiteral("children");

// The node keys receivers use, in the order QJsonObject keeps (and writes) them; "children"
// falls between "branch" and "entityType".
const char* const KeysBeforeChildren[] = {"action", "branch"};
const char* const KeysAfterChildren[] = {"entityType", "guid", "nodesMoved"};

} // namespace PushedTree


QByteArray WbsPushedTree::text(const QJsonObject& tree)
{
    WbsPushedTree writer;
    writer.m_text.append("{\"metaInfo\":");
    writer.writeValue(tree.value(PushedTree::MetaInfoKey));
    writer.m_text.append(",\"rootNode\":");
    // A root that is missing or no object is written as {}.
    writer.writeNode(tree.value(PushedTree::RootNodeKey).toObject());
    writer.m_text.append('}');
    return writer.m_text;
}

void WbsPushedTree::writeNode(const QJsonObject& node)
{
    m_text.append('{');
    // Shared by both key groups and the children, so that the comma depends on what was really
    // written: a node with just "children" and "guid" gives {"children":[],"guid":"a"}.
    bool first = true;
    const auto writeKeys = [&](const auto& keys) {
        for (const char* key : keys) {
            const auto value = node.constFind(QLatin1String(key));
            if (value == node.constEnd())
                continue;
            writeKey(key, &first);
            writeValue(value.value());
        }
    };
    writeKeys(PushedTree::KeysBeforeChildren);
    const auto children = node.constFind(PushedTree::ChildrenKey);
    if (children != node.constEnd()) {
        writeKey("children", &first);
        m_text.append('[');
        // A "children" value that is no array counts as an empty list and is written as [].
        const QJsonArray list = children.value().toArray();
        for (int i = 0; i < list.size(); ++i) {
            if (i > 0)
                m_text.append(',');
            writeNode(list.at(i).toObject());
        }
        m_text.append(']');
    }
    writeKeys(PushedTree::KeysAfterChildren);
    m_text.append('}');
}

void WbsPushedTree::writeKey(const char* key, bool* first)
{
    if (!*first)
        m_text.append(',');
    *first = false;
    // The key is not escaped, so it must be plain text without quotes or backslashes, as the key
    // tables are.
    m_text.append('"').append(key).append("\":");
}

void WbsPushedTree::writeValue(const QJsonValue& value)
{
    if (value.isString())
        writeString(value.toString());
    else if (value.isBool())
        m_text.append(value.toBool() ? "true" : "false");
    else
        writeByQt(value);
}

void WbsPushedTree::writeString(const QString& text)
{
    // Copied in place, one byte per character, until a character that needs more.
    const int start = m_text.size();
    // Room for the text and its two quotes: "abc" takes 5 bytes. Resizing may move the buffer, so
    // the write pointer is taken afterwards.
    m_text.resize(start + text.size() + 2);
    char* out = m_text.data() + start;
    *out++ = '"';
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u > 0x7e || u == '"' || u == '\\') {
            // Drops the opening quote and the characters copied so far, because writeByQt writes
            // the whole string again, quotes included.
            m_text.truncate(start);
            writeByQt(text);
            return;
        }
        *out++ = char(u);
    }
    *out = '"';
}

void WbsPushedTree::writeByQt(const QJsonValue& value)
{
    // The value as the only element of an array, without the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The number 5 comes as "[5]", 3 bytes, of which the 1 byte after the bracket is copied.
    m_text.append(array.constData() + 1, array.size() - 2);
}

} // namespace AppServer
