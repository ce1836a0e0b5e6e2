#pragma once

#include "hunspellhighlighter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>

// What a QML text field needs for spell checking: given the field's text document it colours the
// unknown words while enabled (the field binds enabled to its focus), and it offers the word under
// the cursor and the suggestions for the field's context menu.
//
// Each new document gets a new HunspellHighlighter, a child of that document; the previous one is
// deleted later. A document that already carries a spell-checking highlighter (a message input's
// highlighter, which also colours mentions and tags) keeps it: the backend uses that one and
// leaves it to its owner, and follows it when another takes its place; should it go while the
// document stays, the backend gives the document a plain one again. A null document drops the
// highlighter. Without a highlighter every word is fine
// and there are no suggestions: spell checking never stands in the user's way. enabled reads the
// highlighter's state (false without one); a state set before the document is applied to it.
//
// GUI thread only.
class SpellcheckBackend : public QObject
{
    Q_OBJECT
    /// The document of the field whose words are checked.
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    /// Whether unknown words are coloured now; false without a document.
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit SpellcheckBackend(QObject* parent = nullptr);

    QQuickTextDocument* textDocument() const { return m_document; }
    void setTextDocument(QQuickTextDocument* doc);

    bool enabled() const;
    void setEnabled(bool on);

    // The run of non-whitespace characters at position; empty when position is outside the text
    // or on whitespace (so also just behind the last character).
    Q_INVOKABLE QString wordAtPosition(const QString& text, int position) const;
    // The same word as {"begin", "end"} (end exclusive); both are position when the word is empty.
    Q_INVOKABLE QJsonObject wordRange(const QString& text, int position) const;
    // Checks the word as given, punctuation included.
    Q_INVOKABLE bool isWordOk(const QString& word) const;
    // [{"text", "lang": "DE" or "EN"}]: German suggestions first, each language at most
    // limit_per_language new ones and at least one when it has any.
    Q_INVOKABLE QJsonArray suggestions(const QString& text, int limit_per_language = 5) const;

    HunspellHighlighter* highlighter() const { return m_highlighter; }

Q_SIGNALS:
    void textDocumentChanged();
    void enabledChanged();

private:
    // Uses the document's highlighter, or makes one.
    void attach();
    // Takes highlighter as the one to use; owned tells whether this backend made it.
    void use(HunspellHighlighter* highlighter, bool owned);
    void onHighlighterDestroyed(QObject* highlighter);

    QPointer<HunspellHighlighter> m_highlighter;
    bool m_ownsHighlighter = false;
    QPointer<QQuickTextDocument> m_document;
    bool m_enabled = false;
};
