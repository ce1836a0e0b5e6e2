/*
 * Creates tokens of a given kind and turns the kind into its name for display or logs.
 */
#include "markdowntoken.h"

// Sets the kind only; the JSON value stays null until the caller assigns it.
MarkdownToken::MarkdownToken(Type tokenType)
    : type(tokenType)
{
}

QString MarkdownToken::typeToString(Type tokenType)
{
    // Without a default label, a compiler that checks enum switches can point out an enumerator
    // that has no name here.
    switch (tokenType) {
    case Text:
        return QStringLiteral("Text");
    case Cursive:
        return QStringLiteral("Cursive");
    case Bold:
        return QStringLiteral("Bold");
    case CursiveAndBold:
        return QStringLiteral("CursiveAndBold");
    case UnorderedList:
        return QStringLiteral("UnorderedList");
    case OrderedList:
        return QStringLiteral("OrderedList");
    case Header:
        return QStringLiteral("Header");
    case LineBreak:
        return QStringLiteral("LineBreak");
    case Paragraph:
        return QStringLiteral("Paragraph");
    case Hyperlink:
        return QStringLiteral("Hyperlink");
    case ImageLink:
        return QStringLiteral("ImageLink");
    case CodeBlock:
        return QStringLiteral("CodeBlock");
    case HorizontalLine:
        return QStringLiteral("HorizontalLine");
    case InlineCode:
        return QStringLiteral("InlineCode");
    }
    // Reached only by a number cast to Type that matches no enumerator.
    return QString();
}
