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

protected:
    void highlightBlock(const QString& text) override;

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
