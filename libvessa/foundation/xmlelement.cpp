/*
 * Builds and searches one node of the tree: lists are allocated on the first append, and lookups
 * are linear scans over pooled addresses. Destroying an element destroys its whole subtree, as
 * each child's destructor deletes its own children, while the strings are left to the document's
 * pool.
 */
#include "xmlelement.h"

XmlElement::XmlElement(const QString* elementName, const QString* elementText)
    : name(elementName)
    , text(elementText)
{
}

XmlElement::~XmlElement()
{
    if (attributes) {
        qDeleteAll(*attributes);
        delete attributes;
    }
    if (children) {
        qDeleteAll(*children);
        delete children;
    }
}

XmlElement* XmlElement::createChildElement(const QString* name)
{
    return createChildElement(name, nullptr);
}

XmlElement* XmlElement::createChildElement(const QString* name, const QString* text)
{
    if (!children)
        children = new QList<XmlElement*>;
    auto* child = new XmlElement(name, text);
    children->append(child);
    return child;
}

XmlAttribute* XmlElement::createAttribute(const QString* name, const QString* value)
{
    if (!attributes)
        attributes = new QList<XmlAttribute*>;
    auto* attribute = new XmlAttribute{name, value};
    attributes->append(attribute);
    return attribute;
}

XmlAttribute* XmlElement::findAttribute(const QString* name) const
{
    // The null test lets a findString() result be passed straight in: a name the pool does not
    // hold matches no attribute.
    if (!name || !attributes)
        return nullptr;
    for (XmlAttribute* attribute : *attributes) {
        if (attribute->name == name)
            return attribute;
    }
    return nullptr;
}

XmlElement* XmlElement::findChildElement(const QString* name) const
{
    if (!name || !children)
        return nullptr;
    for (XmlElement* child : *children) {
        if (child->name == name)
            return child;
    }
    return nullptr;
}
