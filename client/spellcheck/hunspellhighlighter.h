#pragma once

#include <QJsonArray>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;
class SpellcheckDictionaries;

// Draws the words of a text document in red that neither the German nor the English dictionary
// knows. A word is a run of non-whitespace characters (QChar::isSpace) without the characters
// before and after it that are neither letters (A-Z, a-z, U+00C0 to U+017E) nor digits: in
// "(Hauss)," only "Hauss" is checked and coloured.
//
// A child of the document it highlights, so it ends with it. Nothing is coloured while it is
// disabled (as it is at first) or while the dictionaries are not loaded; once they are, an enabled
// highlighter colours the whole document anew. The first switch of enabled after construction
// does not re-highlight: QSyntaxHighlighter's own first pass, still pending then, applies it.
//
// A document carries one spell-checking highlighter: two QSyntaxHighlighters on one document
// overwrite each other's formats. A highlighter that colours more than words (the message
// highlighter) derives from this class, checks only the parts of a block it leaves plain
// (markUnknownWords) and takes the place of a plain one already on its document
// (takePlaceOfOthers); a SpellcheckBackend given that document then uses it instead of adding
// its own.
//
// GUI thread only.
class HunspellHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // Starts loading the dictionaries (those shared by the process when none are given).
    explicit HunspellHighlighter(QTextDocument* doc, SpellcheckDictionaries* dictionaries = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);

    bool isWordOk(const QString& word) const;
    QJsonArray suggestions(const QString& text, int limitPerLanguage) const;

    // The red of unknown words.
    static QColor unknownWordColor();

    // The spell-checking highlighter working on doc (the last one attached), null when none.
    static HunspellHighlighter* installedOn(QTextDocument* doc);
    // Detaches every other spell-checking highlighter from this one's document and releases it
    // later, after announcing replacedBy(this); this one takes over the enabled state of the last
    // of them.
    void takePlaceOfOthers();

Q_SIGNALS:
    // This highlighter has left its document to successor.
    void replacedBy(HunspellHighlighter* successor);

protected:
    void highlightBlock(const QString& text) override;
    // Colours the unknown words of text, a block's text in which characters that must not be
    // checked are already replaced by blanks (positions are kept); nothing while disabled or
    // before the dictionaries have loaded.
    void markUnknownWords(const QString& text);

private:
    // Colours every block anew and has the layout show it at once.
    void rehighlightAll();

    bool m_enabled = false;
    SpellcheckDictionaries* m_dictionaries;
    QTextCharFormat m_unknownWordFormat;
    QRegularExpression m_tokenPattern;
    QRegularExpression m_trimPattern;
    bool m_firstChangeSeen = false;
};
