#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace AppServer {

// The tree a "WbsSaved" push carries, as compact JSON text: the saved tree's "metaInfo" as it
// came and its nodes reduced to what receivers use ("guid", "entityType", "branch", "action",
// "nodesMoved", where present, and "children", each child reduced alike; a child that is no
// object becomes an empty one).
//
// The text is written in one pass over the saved tree instead of building the reduced tree as
// objects and writing those: for a tree of 10,000 nodes that made the push cost more than any
// other stage of the save. It is byte for byte what QJsonDocument::toJson(Compact) gives for the
// reduced tree: keys in their sorted order, plain strings and booleans written here, anything
// else (text that needs escaping, numbers, null, nested values) written by QJsonDocument itself.
// Stateless apart from the text under way; not copyable.
class WbsPushedTree
{
public:
    // tree: the request's "wbsTree" with "metaInfo" and "rootNode".
    static QByteArray text(const QJsonObject& tree);

private:
    WbsPushedTree() = default;
    Q_DISABLE_COPY(WbsPushedTree)

    void writeNode(const QJsonObject& node);
    void writeKey(const char* key, bool* first);
    void writeValue(const QJsonValue& value);
    // Text of printable ASCII without quote or backslash is copied; other text goes to
    // QJsonDocument, so that its escapes and encoding stay Qt's own.
    void writeString(const QString& text);
    void writeByQt(const QJsonValue& value);

    QByteArray m_text;
};

} // namespace AppServer
