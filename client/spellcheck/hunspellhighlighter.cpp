/*
 * Splits each text block into runs of non-whitespace, trims their edges, looks the rest up in the
 * dictionaries and colours what they do not know. Blocks are coloured anew when the dictionaries
 * report loaded or the enabled state changes, except at the first change. Since one document
 * should have one such highlighter, a newcomer can look up, detach and succeed those already among
 * the document's children.
 */
#include "hunspellhighlighter.h"

#include "spellcheckdictionaries.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

HunspellHighlighter::HunspellHighlighter(QTextDocument* doc, SpellcheckDictionaries* dictionaries)
    : QSyntaxHighlighter(doc)
    , m_dictionaries(dictionaries ? dictionaries : SpellcheckDictionaries::shared())
    // Unicode properties make \S stop at every space QChar::isSpace knows (no-break space too), as
    // the word under the cursor does; without them only ASCII spaces would separate words.
    , m_tokenPattern(QStringLiteral("\\S+"), QRegularExpression::UseUnicodePropertiesOption)
    , m_trimPattern(QStringLiteral("^[^A-Za-z\\x{00C0}-\\x{017E}\\d]*(.*?)[^A-Za-z\\x{00C0}-\\x{017E}\\d]*$"))
{
    m_unknownWordFormat.setForeground(QBrush(unknownWordColor(), Qt::SolidPattern));
    // Connected before load() is called, so that a signal sent during that call would still
    // arrive.
    connect(m_dictionaries, &SpellcheckDictionaries::loaded, this, [this] {
        if (m_enabled)
            rehighlightAll();
    });
    m_dictionaries->load();
}

QColor HunspellHighlighter::unknownWordColor()
{
    return QColor(255, 82, 82);
}

void HunspellHighlighter::setEnabled(bool on)
{
    // Setting the state it already has ends here and does not use up the exemption of the first
    // change.
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!m_firstChangeSeen) {
        m_firstChangeSeen = true;
        return;
    }
    rehighlightAll();
}

bool HunspellHighlighter::isWordOk(const QString& word) const
{
    return m_dictionaries->isWordOk(word);
}

QJsonArray HunspellHighlighter::suggestions(const QString& text, int limitPerLanguage) const
{
    return m_dictionaries->suggestions(text, limitPerLanguage);
}

HunspellHighlighter* HunspellHighlighter::installedOn(QTextDocument* doc)
{
    if (!doc)
        return nullptr;
    const QList<HunspellHighlighter*> children =
        doc->findChildren<HunspellHighlighter*>(QString(), Qt::FindDirectChildrenOnly);
    // Runs backwards to find the youngest child first. The document check skips a highlighter that
    // was detached but still waits for its deletion as a child.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if ((*it)->document() == doc)
            return *it;
    }
    return nullptr;
}

void HunspellHighlighter::takePlaceOfOthers()
{
    QTextDocument* doc = document();
    if (!doc)
        return;
    const QList<HunspellHighlighter*> children =
        doc->findChildren<HunspellHighlighter*>(QString(), Qt::FindDirectChildrenOnly);
    for (HunspellHighlighter* other : children) {
        if (other == this || other->document() != doc)
            continue;
        // State is copied before replacedBy is emitted, so a receiver that sets the same enabled
        // state on the successor triggers no further pass. Detaching comes before the signal too,
        // so installedOn() no longer returns the old one by then.
        m_enabled = other->m_enabled;
        m_firstChangeSeen = other->m_firstChangeSeen;
        other->setDocument(nullptr);
        Q_EMIT other->replacedBy(this);
        other->deleteLater();
    }
}

void HunspellHighlighter::highlightBlock(const QString& text)
{
    markUnknownWords(text);
}

void HunspellHighlighter::markUnknownWords(const QString& text)
{
    if (!m_enabled || !m_dictionaries->isComplete())
        return;
    // In "das (Hauss)," the second token starts at 4 and its trimmed part at 1 within it, with
    // length 5, so positions 5 to 9 are coloured. A token of punctuation alone, such as "--",
    // trims to length 0 and is skipped.
    QRegularExpressionMatchIterator tokens = m_tokenPattern.globalMatch(text);
    while (tokens.hasNext()) {
        const QRegularExpressionMatch token = tokens.next();
        const QRegularExpressionMatch trimmed = m_trimPattern.match(token.captured());
        const int length = trimmed.capturedLength(1);
        if (length == 0 || m_dictionaries->isWordOk(trimmed.captured(1)))
            continue;
        setFormat(token.capturedStart() + trimmed.capturedStart(1), length, m_unknownWordFormat);
    }
}

void HunspellHighlighter::rehighlightAll()
{
    rehighlight();
    QTextDocument* doc = document();
    if (!doc)
        return;
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    for (int i = 0; i < doc->blockCount(); ++i)
        layout->updateBlock(doc->findBlockByNumber(i));
}
