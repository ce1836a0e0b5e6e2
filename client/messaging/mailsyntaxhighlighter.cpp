/*
 * Colours a message block by block and leaves the remaining words to the inherited spell check.
 * For each block it announces the whole text, asks the receiver for an entry per match, colours by
 * that entry and then marks unknown words. The entries stay attached to the text block, where
 * others can read them between passes.
 */
#include "mailsyntaxhighlighter.h"

#include "foundation/palette.h"
#include "messaging/mailmention.h"

#include <QTextBlock>
#include <QTextDocument>

MailSyntaxHighlighter::MailSyntaxHighlighter(QTextDocument* document, SpellcheckDictionaries* dictionaries)
    : HunspellHighlighter(document, dictionaries)
{
    m_userFormat.setForeground(QBrush(userColor(), Qt::SolidPattern));
    m_tagFormat.setForeground(QBrush(tagColor(), Qt::SolidPattern));
    takePlaceOfOthers();
}

QColor MailSyntaxHighlighter::userColor()
{
    return QColor(41, 98, 255);
}

QColor MailSyntaxHighlighter::tagColor()
{
    return QColor(98, 0, 234);
}

// Reads the theme on each call; highlightBlock() calls it every time, so a block takes a new
// theme's colour when it is next highlighted.
QColor MailSyntaxHighlighter::baseColor()
{
    QColor color = Palette::instance()->theme() == Palette::Dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    color.setAlphaF(0.66);
    return color;
}

void MailSyntaxHighlighter::processText(const QString& text, const std::function<void(int, int)>& callback)
{
    for (const AppServer::MailMention& mention : AppServer::MailMention::scan(text))
        callback(mention.matchStart, mention.matchLength);
}

// One separator per block break matches the document's own counting: for the blocks "ab" and "cd"
// the text is "ab\ncd", and "cd" starts at 3 in both.
QString MailSyntaxHighlighter::wholeText() const
{
    QString text;
    const QTextDocument* doc = document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block != doc->begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

void MailSyntaxHighlighter::highlightBlock(const QString& text)
{
    auto* list = dynamic_cast<BlockList*>(currentBlockUserData());
    // A list from an earlier pass is emptied and reused, or its old entries would pile up.
    // Otherwise a new one is attached; the text block takes ownership and deletes it.
    if (list) {
        list->blocks.clear();
    } else {
        list = new BlockList;
        setCurrentBlockUserData(list);
    }
    const QString whole = wholeText();
    m_baseFormat.setForeground(QBrush(baseColor(), Qt::SolidPattern));
    // The base format goes on first, since a later setFormat() overrides it for the matches.
    setFormat(0, text.length(), m_baseFormat);
    Q_EMIT beginHighlight(whole);

    const int blockPosition = currentBlock().position();
    // The words left to the spell check: mentions and tags become blanks, positions stay.
    QString unchecked = text;
    processText(text, [&](int index, int length) {
        // The replacement has the same length, so words after it keep their offsets: "hi @anna"
        // becomes "hi" and six blanks.
        unchecked.replace(index, length, QString(length, QLatin1Char(' ')));
        const int entries = list->blocks.size();
        // Matches count from the block's start, receivers from the document's: in a block at
        // position 10, a match at 2 is sent as 12.
        Q_EMIT addBlockHighlights(list, blockPosition + index, length, &whole);
        // Without a new entry the last one belongs to an earlier match, or the list is empty and
        // constLast() must not be called.
        if (list->blocks.size() == entries)
            return;
        switch (list->blocks.constLast().kind) {
        case Block::Mention:
            setFormat(index, length, m_userFormat);
            break;
        case Block::Tag:
            setFormat(index, length, m_tagFormat);
            break;
        }
    });
    markUnknownWords(unchecked);
    Q_EMIT endHighlight();
}
