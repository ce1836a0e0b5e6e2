#pragma once

#include "foundation/markdowndocument.h"

#include <QColor>
#include <QJsonArray>
#include <QObject>
#include <QQuickTextDocument>
#include <QString>

// Markdown that users wrote (descriptions, notes, messages, hints, invoice texts) as the views
// show it: rich text with links in the accent colour and quoted blocks indented and shaded, and
// the document form invoice PDFs are laid out from.
//
// The text comes from other users, so every HTML this class gives out shows HTML written into
// the text as its characters, and names pictures by their alternative text (or address) instead
// of embedding them: nothing a text names is ever fetched. Links stay links; opening one is the
// view's call through NativeUtils::openLink, which opens only web and mail addresses.
//
// GUI thread only.
class MarkdownConverter : public QObject
{
    Q_OBJECT
    /// Colour of links in toHtmlTextDocument(); invalid (the start) is written as black.
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    /// The text as HTML, without style sheet.
    Q_PROPERTY(QString html READ html NOTIFY contentChanged)

public:
    explicit MarkdownConverter(QObject* parent = nullptr);

    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor& color);
    QString html() const { return toHtml(); }

    // Emits contentChanged also for the same text.
    Q_INVOKABLE void setContent(const QString& markdown);
    Q_INVOKABLE void clear();
    Q_INVOKABLE QString toHtml() const;
    Q_INVOKABLE QJsonArray toPdfMake() const;
    // Replaces the document's content with the HTML under the style sheet of links and quotes.
    Q_INVOKABLE void toHtmlTextDocument(QQuickTextDocument* document) const;
    // Replaces the document's content with s as plain text; the Markdown is not used.
    Q_INVOKABLE void toPlainTextDocument(QQuickTextDocument* document, const QString& s) const;

    void setDocument(const MarkdownDocument& document);
    // What toHtmlTextDocument() puts into a document: the style sheet, then toHtml().
    QString styledHtml() const;

    // One text at a time, for backends.
    static QString toHtml(const QString& markdown);
    static QJsonArray toPdfMake(const QString& markdown);

Q_SIGNALS:
    void linkColorChanged();
    void contentChanged();

private:
    MarkdownDocument m_document;
    QColor m_linkColor;
};
