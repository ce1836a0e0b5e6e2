#pragma once

#include "vessa_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Style names of the pdfmake content that md_pdfmake produces; the PDF layout page defines how
// each one looks. Initialised dynamically in the library: do not read them from another static
// initialiser.
namespace Styles {
extern VESSA_EXPORT const QString mdDefault;       // "markdownDefault"
extern VESSA_EXPORT const QString mdBold;          // "markdownBold"
extern VESSA_EXPORT const QString mdCursive;       // "markdownCursive"
extern VESSA_EXPORT const QString mdCursiveBold;   // "markdownCursiveBold"
extern VESSA_EXPORT const QString mdParagraph;     // "markdownParagraph"
// Heading levels 1 to 6 at indices 0 to 5; level 6 shares the style of level 5.
extern VESSA_EXPORT const QStringList headerStyles;
} // namespace Styles

namespace Constants {
// The spacer between blocks: {"style": "markdownParagraph", "text": " "}.
extern VESSA_EXPORT const QJsonObject paragraph;
} // namespace Constants

// Converts Markdown (tables, strikethrough, task lists and permissive URL, e-mail and www
// autolinks) into pdfmake content. Each finished value goes to `receiver`: a single content object
// or an array of objects (a vertical stack). Returns md4c's parse result, 0 on success; what was
// emitted before a failure stays emitted. An empty `receiver` returns -1 without parsing. An
// exception thrown by `receiver` aborts the parse and is rethrown to the caller.
VESSA_EXPORT int md_pdfmake(const QString& markdown, std::function<void(const QJsonValue&)> receiver);

// A Markdown text rendered as HTML for rich-text display or as pdfmake content for PDF
// documents. Both renderings read the same Markdown dialect (see md_pdfmake).
class VESSA_EXPORT MarkdownDocument : public QObject
{
    Q_OBJECT

public:
    explicit MarkdownDocument(QObject* parent = nullptr);

    // Copies the Markdown text only; parent and object identity stay.
    MarkdownDocument& operator=(const MarkdownDocument& other);

    QString markdown() const { return m_markdown; }

    // Stores the text with every line feed preceded by two spaces, so each line break of the
    // text is a hard line break. Carriage returns are kept as they are.
    void setMarkdown(const QString& markdown);

    // What toHtml() makes of HTML written into the text: passed through as markup, or shown as
    // its characters (for text other people wrote, which must not style or load anything).
    enum class RawHtml { PassThrough, AsText };

    // The HTML body fragment; a leading UTF-8 byte order mark is skipped. Renderer failures are
    // not reported: the result holds whatever was produced.
    QString toHtml(RawHtml rawHtml = RawHtml::PassThrough) const;

    // All values md_pdfmake emits for the text, in order.
    QJsonArray toPdfMake() const;

private:
    QString m_markdown;
};
