#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// The tree of a "WbsSaved" push as the save made it before it wrote the text in one pass: the
// reduced tree built as JSON objects and written by QJsonDocument. The test of the one-pass
// writer compares against it byte for byte, and the benchmark sets the two side by side.
namespace WbsPushedTreeByObjects {

inline QJsonObject reducedNode(const QJsonObject& node)
{
    static const QStringList keys{"guid", "entityType", "branch", "action", "nodesMoved"};
    QJsonObject reduced;
    for (const QString& key : keys) {
        if (node.contains(key))
            reduced.insert(key, node.value(key));
    }
    if (node.contains(QStringLiteral("children"))) {
        QJsonArray children;
        for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
            children.append(reducedNode(child.toObject()));
        reduced.insert(QStringLiteral("children"), children);
    }
    return reduced;
}

inline QByteArray text(const QJsonObject& tree)
{
    const QJsonObject reduced{{"metaInfo", tree.value(QStringLiteral("metaInfo"))},
                              {"rootNode", reducedNode(tree.value(QStringLiteral("rootNode")).toObject())}};
    return QJsonDocument(reduced).toJson(QJsonDocument::Compact);
}

} // namespace WbsPushedTreeByObjects
