#pragma once
// What the spell-check tests read and prepare: the dictionaries the build copied beside the
// program (VELTRANE_DICTIONARY_DIR, a compile definition of the test), loaded into the process's
// shared pair, and the coloured words of a text document as "<position>:<text>".
//
// Header-only; needs a QGuiApplication.
#include "spellcheck/hunspellhighlighter.h"
#include "spellcheck/spellcheckdictionaries.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace SpellcheckDocument {

inline QString dictionaryFolder()
{
    return QStringLiteral(VELTRANE_DICTIONARY_DIR);
}

// Points the shared dictionaries at the built folder and waits until both have loaded.
inline bool loadSharedDictionaries()
{
    SpellcheckDictionaries::setDefaultFolder(dictionaryFolder());
    SpellcheckDictionaries* shared = SpellcheckDictionaries::shared();
    if (!shared->isLoaded()) {
        QSignalSpy loaded(shared, &SpellcheckDictionaries::loaded);
        shared->load();
        if (!loaded.wait(60000))
            return false;
    }
    return shared->isComplete();
}

// Every range drawn in the unknown-word colour, in document order, as "<position>:<text>".
inline QStringList colouredWords(const QTextDocument& doc)
{
    QStringList words;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (range.format.foreground().color() != HunspellHighlighter::unknownWordColor())
                continue;
            words.append(QStringLiteral("%1:%2").arg(block.position() + range.start)
                                                 .arg(block.text().mid(range.start, range.length)));
        }
    }
    return words;
}

} // namespace SpellcheckDocument
