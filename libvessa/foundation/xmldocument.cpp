/*
 * Builds, copies and writes a tree of elements whose strings are pooled in the document. Reading
 * and importing pass each string through internString() first, so the tree holds no address from
 * the reader or from another document. Reading tracks the open elements on an explicit stack,
 * while writing and importing recurse over the children. Elements are useless once the pool is
 * emptied, so clear() drops both together.
 */
#include "xmldocument.h"

#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

XmlDocument::XmlDocument()
    : root(new XmlElement(internString(QStringLiteral("root"))))
{
}

XmlDocument::XmlDocument(const XmlDocument& other)
    : XmlDocument()
{
    // The delegated constructor has already made the root beneath which the copies go.
    importElement(other.root, root);
}

XmlDocument& XmlDocument::operator=(const XmlDocument& other)
{
    // Clearing first would destroy the very tree that is to be copied.
    if (this == &other)
        return *this;
    clear();
    importElement(other.root, root);
    return *this;
}

XmlDocument::~XmlDocument()
{
    delete root;
}

void XmlDocument::clear()
{
    delete root;
    // Null until the new root exists: if creating it throws, the destructor must not delete the
    // old tree again.
    root = nullptr;
    strings.clear();
    root = new XmlElement(internString(QStringLiteral("root")));
}

bool XmlDocument::readStream(QXmlStreamReader& reader)
{
    reader.setNamespaceProcessing(false);

    // stack[depth] is the element that receives the next child.
    QVector<XmlElement*> stack{root};
    // Index of the innermost open element; entries above it are leftovers that the next deeper
    // start overwrites.
    int depth = 0;
    XmlElement* current = nullptr;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString* name = internString(reader.name().toString());
            if (!current) {
                root->name = name;
                current = root;
            } else {
                // In <a><b><c/></b><d/></a>, a is the root at depth 0, and b and c go to depths 1
                // and 2. Their two ends lead back to 0, so d becomes a child of a and takes over
                // b's slot.
                current = stack[depth]->createChildElement(name);
                ++depth;
                if (depth < stack.size())
                    stack[depth] = current;
                else
                    stack.append(current);
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                const QString* value = internString(attribute.value().toString());
                current->createAttribute(internString(attribute.qualifiedName().toString()), value);
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // A reader handed over inside an element may end more elements than it started here;
            // the depth must still index the stack.
            if (depth > 0)
                --depth;
            break;
        case QXmlStreamReader::Characters:
            // Blank runs, such as the indentation writeStream() produces, must not become an
            // element's text.
            if (current && !reader.isWhitespace())
                current->text = internString(reader.text().toString());
            break;
        default:
            break;
        }
    }

    // atEnd() is also true after an error, so the loop's end alone does not mean success.
    if (reader.hasError()) {
        errorString = reader.errorString();
        return false;
    }
    return true;
}

void XmlDocument::writeStream(QXmlStreamWriter& writer) const
{
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartDocument();
    writeElement(writer, root);
    writer.writeEndDocument();
}

void XmlDocument::writeElement(QXmlStreamWriter& writer, const XmlElement* element) const
{
    const bool hasContent = element->children || element->text;
    if (hasContent)
        writer.writeStartElement(*element->name);
    else
        writer.writeEmptyElement(*element->name);

    // The writer takes attributes only directly after the opening of an element, so they precede
    // text and children.
    if (element->attributes) {
        for (const XmlAttribute* attribute : *element->attributes)
            writer.writeAttribute(*attribute->name, *attribute->value);
    }
    // An empty element needs no end; writing one would close its parent instead.
    if (!hasContent)
        return;

    if (element->text)
        writer.writeCharacters(*element->text);
    if (element->children) {
        for (const XmlElement* child : *element->children)
            writeElement(writer, child);
    }
    writer.writeEndElement();
}

// Appends a copy of each child of source to target, then recurses into that pair. What target
// already holds stays in front of the copies.
void XmlDocument::importElement(const XmlElement* source, XmlElement* target)
{
    if (!source->children)
        return;
    for (const XmlElement* sourceChild : *source->children) {
        const QString* name = internString(*sourceChild->name);
        const QString* text = sourceChild->text ? internString(*sourceChild->text) : nullptr;
        XmlElement* child = target->createChildElement(name, text);
        if (sourceChild->attributes) {
            for (const XmlAttribute* attribute : *sourceChild->attributes)
                child->createAttribute(internString(*attribute->name), internString(*attribute->value));
        }
        importElement(sourceChild, child);
    }
}
