#pragma once

#include "spellcheck/hunspellhighlighter.h"

#include <QString>
#include <QTextBlockUserData>
#include <QTextCharFormat>
#include <QVector>

#include <functional>

class QTextDocument;
class SpellcheckDictionaries;

// The one highlighter of a message text while it is shown or edited: the mentions ("@anna") and
// tags ("#release") in colours of their own, the rest in a muted foreground of the light or dark
// theme, and, where spell checking is enabled, the unknown words of the rest in red. A mention or
// a tag is never checked, so it keeps its colour and is never marked misspelt. It is the
// document's spell-checking highlighter too (it takes the place of a plain one already there):
// two QSyntaxHighlighters on one document overwrite each other's formats.
//
// What a match of the mention pattern is stays the receiver's decision: for every match the
// highlighter asks, through addBlockHighlights, to have an entry appended to the block's list,
// and colours the match by the kind of that entry; a match without an entry
// keeps the base format. The receiver (MailTextBackend) must be connected directly, so that its
// entry is in the list when the highlighter reads it.
//
// A child of its document. GUI thread only.
class MailSyntaxHighlighter : public HunspellHighlighter
{
    Q_OBJECT

public:
    // One highlighted mention or tag; positions are document positions.
    struct Block
    {
        enum Kind
        {
            Mention = 0, // of a user
            Tag = 1
        };

        // First character of the name (after the white space and the sign).
        int start = 0;
        // Just after the match.
        int end = 0;
        // First character of the match (the white space before the sign when there is one).
        int blockStart = 0;
        // Equal to end.
        int blockEnd = 0;
        QString name;
        Kind kind = Mention;
    };

    // The entries of one text block in the order they were appended; owned by the block.
    class BlockList : public QTextBlockUserData
    {
    public:
        QVector<Block> blocks;
    };

    static QColor userColor();
    static QColor tagColor();
    // The base foreground: white or black at alpha 0.66, by the palette's theme now.
    static QColor baseColor();

    // Installs itself on document, taking the place of a spell-checking highlighter already there
    // (dictionaries: the process's shared pair when none are given).
    explicit MailSyntaxHighlighter(QTextDocument* document, SpellcheckDictionaries* dictionaries = nullptr);

    // Calls callback(index, length) for every match of the mention pattern in text, in text
    // order; matches never overlap.
    static void processText(const QString& text, const std::function<void(int, int)>& callback);

Q_SIGNALS:
    // The document's whole text: the blocks' texts joined by U+000A, so its positions are
    // document positions. Emitted before the matches of every block.
    void beginHighlight(QString text);
    // One match: index is its document position in *text, the whole text. The receiver may
    // append one entry to data.
    void addBlockHighlights(MailSyntaxHighlighter::BlockList* data, int index, int length, const QString* text);
    void endHighlight();

protected:
    void highlightBlock(const QString& text) override;

private:
    QString wholeText() const;

    QTextCharFormat m_userFormat;
    QTextCharFormat m_tagFormat;
    QTextCharFormat m_baseFormat;
};
