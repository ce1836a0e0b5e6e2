#pragma once

#include "vessa_export.h"

#include <QList>
#include <QString>

class XmlDocument;

// One attribute of an element. Both pointers point into the owning document's string pool.
struct VESSA_EXPORT XmlAttribute
{
    const QString* name = nullptr;
    const QString* value = nullptr;
};

// One element of an XmlDocument tree.
//
// Every string pointer is a pooled string of the element's own document (XmlDocument::internString
// or findString); names are compared by address, never by content. The attribute and children
// lists are created on first use, so a list that exists is never empty. The element owns both
// lists and everything in them. Elements exist only as a document's root or as children created
// with createChildElement(); nothing is removed from a tree before the document is cleared.
class VESSA_EXPORT XmlElement
{
public:
    ~XmlElement();

    // Appends a child with no text, attributes or children; the element owns it.
    XmlElement* createChildElement(const QString* name);
    XmlElement* createChildElement(const QString* name, const QString* text);

    // Appends an attribute; one of the same name already there stays as it is.
    XmlAttribute* createAttribute(const QString* name, const QString* value);

    // The first attribute or child, in creation order, whose name pointer equals name;
    // null when name is null or nothing matches. An equal string outside the pool never matches.
    XmlAttribute* findAttribute(const QString* name) const;
    XmlElement* findChildElement(const QString* name) const;

    const QString* name = nullptr;        // never null
    const QString* text = nullptr;        // null when the element has no text
    QList<XmlAttribute*>* attributes = nullptr;
    QList<XmlElement*>* children = nullptr;

private:
    friend class XmlDocument;

    explicit XmlElement(const QString* elementName, const QString* elementText = nullptr);
    Q_DISABLE_COPY(XmlElement)
};
