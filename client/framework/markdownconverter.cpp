#include "markdownconverter.h"

#include "foundation/colortext.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace {

// A picture as the Markdown renderer writes it. Raw HTML is rendered as text, so every <img>
// left in the HTML is one of these; the address and the alternative text are already escaped.
const QRegularExpression& renderedImage()
{
    static const QRegularExpression image(
        QStringLiteral(R"re(<img src="([^"]*)" alt="([^"]*)"(?: title="[^"]*")?\s*/?>)re"));
    return image;
}

// Pictures become their alternative text, or their address when they have none: a text item
// would fetch the address of an <img> from wherever it points.
QString withoutImages(QString html)
{
    QString result;
    int last = 0;
    QRegularExpressionMatchIterator images = renderedImage().globalMatch(html);
    while (images.hasNext()) {
        const QRegularExpressionMatch image = images.next();
        result += html.midRef(last, image.capturedStart() - last);
        result += image.capturedLength(2) > 0 ? image.captured(2) : image.captured(1);
        last = image.capturedEnd();
    }
    result += html.midRef(last);
    return result;
}

} // namespace

MarkdownConverter::MarkdownConverter(QObject* parent)
    : QObject(parent)
{
    // Text items re-render on contentChanged and so pick up a new link colour.
    connect(this, &MarkdownConverter::linkColorChanged, this, &MarkdownConverter::contentChanged);
}

void MarkdownConverter::setLinkColor(const QColor& color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    emit linkColorChanged();
}

void MarkdownConverter::setContent(const QString& markdown)
{
    m_document.setMarkdown(markdown);
    emit contentChanged();
}

void MarkdownConverter::clear()
{
    m_document.setMarkdown(QString());
    emit contentChanged();
}

QString MarkdownConverter::toHtml() const
{
    return withoutImages(m_document.toHtml(MarkdownDocument::RawHtml::AsText));
}

QJsonArray MarkdownConverter::toPdfMake() const
{
    return m_document.toPdfMake();
}

void MarkdownConverter::toHtmlTextDocument(QQuickTextDocument* document) const
{
    if (!document || !document->textDocument())
        return;
    document->textDocument()->setHtml(styledHtml());
}

QString MarkdownConverter::styledHtml() const
{
    // An invalid colour gives black; the sheet's colour is always opaque.
    const QString color = colorToHexString(m_linkColor.rgb());
    return QStringLiteral(R"(<style type="text/css">a { color:"#)") + color
        + QStringLiteral(R"("} blockquote { margin-left: 20px; margin-right: 0px; background-color: rgba(0,0,0,.1) }</style>)")
        + toHtml();
}

void MarkdownConverter::toPlainTextDocument(QQuickTextDocument* document, const QString& s) const
{
    if (!document || !document->textDocument())
        return;
    document->textDocument()->setPlainText(s);
}

void MarkdownConverter::setDocument(const MarkdownDocument& document)
{
    m_document = document;
    emit contentChanged();
}

QString MarkdownConverter::toHtml(const QString& markdown)
{
    MarkdownConverter converter;
    converter.setContent(markdown);
    return converter.toHtml();
}

QJsonArray MarkdownConverter::toPdfMake(const QString& markdown)
{
    MarkdownConverter converter;
    converter.setContent(markdown);
    return converter.toPdfMake();
}
