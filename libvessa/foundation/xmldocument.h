#pragma once

#include "vessa_export.h"
#include "foundation/xmlelement.h"

#include <QString>

#include <unordered_set>

class QXmlStreamReader;
class QXmlStreamWriter;

// A small XML tree whose strings live once in a per-document pool.
//
// Every element name, attribute name and value and every text is stored once in `strings`; the
// tree holds addresses of those pooled copies, so two names of one document are equal exactly
// when their pointers are. A pooled address stays valid until clear() or destruction (the pool is
// a node-based set, so growing it never moves an entry). `root` is never null and owned by the
// document. Copies share nothing: a copy pools its own strings. Not thread-safe; one thread at a
// time.
class VESSA_EXPORT XmlDocument
{
public:
    XmlDocument();
    // Both copy beneath a root named "root" the descendants of other's root; the other root's own
    // name, text and attributes are not carried over.
    XmlDocument(const XmlDocument& other);
    XmlDocument& operator=(const XmlDocument& other);
    ~XmlDocument();

    // Destroys the tree and the pool and starts again with an empty root named "root". The error
    // text stays.
    void clear();

    // The pooled copy of s, added first when the pool has no equal string.
    const QString* internString(const QString& s)
    {
        return &*strings.insert(s).first;
    }

    // The pooled copy of s, or null; never changes the pool.
    const QString* findString(const QString& s) const
    {
        const auto it = strings.find(s);
        return it == strings.end() ? nullptr : &*it;
    }

    // Adds what the reader yields to the tree, without clearing it first: the first element read
    // renames the root, later ones become descendants. Namespace processing is switched off.
    // Returns false, with errorString set to the reader's text, when the reader ends in an error;
    // what was read up to then stays in the tree.
    bool readStream(QXmlStreamReader& reader);

    // Writes the declaration and the whole tree, indented by one space. An element with children
    // or text gets start and end tags; any other is written as an empty element.
    void writeStream(QXmlStreamWriter& writer) const;

    // Copies the descendants of source, which may belong to another document, beneath target of
    // this document, pooling their strings here. target must belong to this document and must not
    // lie inside source's subtree.
    void importElement(const XmlElement* source, XmlElement* target);

    std::unordered_set<QString> strings;
    XmlElement* root = nullptr;
    QString errorString;

private:
    void writeElement(QXmlStreamWriter& writer, const XmlElement* element) const;
};
