/*
 * Connects a QML text field's document to a spell-checking highlighter and finds the word around a
 * cursor position. Changing the document lets go of the old highlighter, then adopts the one
 * already there or creates one. Signals from the highlighter keep the link current when it is
 * replaced or destroyed. The wanted enabled state is kept here and applied to whichever
 * highlighter comes into use.
 */
#include "spellcheckbackend.h"

#include <QTextDocument>


namespace {

struct Range
{
    int begin;
    int end;
};

// Widens from position to both sides until whitespace or an end of the text. In "ab cd", position
// 4 gives begin 3 and end 5, while 2 (the blank) and 5 (behind the last character) give empty
// ranges at themselves.
Range wordBounds(const QString& text, int position)
{
    if (position < 0 || position >= text.size() || text.at(position).isSpace())
        return { position, position };
    int begin = position;
    while (begin > 0 && !text.at(begin - 1).isSpace())
        --begin;
    int end = position + 1;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    return { begin, end };
}

} // namespace

SpellcheckBackend::SpellcheckBackend(QObject* parent)
    : QObject(parent)
{
}

void SpellcheckBackend::setTextDocument(QQuickTextDocument* doc)
{
    if (doc == m_document)
        return;
    m_document = doc;
    if (m_highlighter) {
        // Disconnected before the deferred deletion, so that the old highlighter's end is not
        // taken for the loss of the new one.
        disconnect(m_highlighter, nullptr, this, nullptr);
        if (m_ownsHighlighter)
            m_highlighter->deleteLater();
    }
    m_highlighter = nullptr;
    m_ownsHighlighter = false;
    attach();
    Q_EMIT textDocumentChanged();
}

void SpellcheckBackend::attach()
{
    QTextDocument* text = m_document ? m_document->textDocument() : nullptr;
    if (!text)
        return;
    if (HunspellHighlighter* present = HunspellHighlighter::installedOn(text))
        use(present, false);
    else
        use(new HunspellHighlighter(text), true);
}

void SpellcheckBackend::use(HunspellHighlighter* highlighter, bool owned)
{
    if (m_highlighter)
        disconnect(m_highlighter, nullptr, this, nullptr);
    m_highlighter = highlighter;
    m_ownsHighlighter = owned;
    // The successor is used as not owned, and the replaced highlighter needs no deletion here
    // because takePlaceOfOthers() schedules it.
    connect(highlighter, &HunspellHighlighter::replacedBy, this,
            [this](HunspellHighlighter* successor) { use(successor, false); });
    connect(highlighter, &QObject::destroyed, this, &SpellcheckBackend::onHighlighterDestroyed);
    highlighter->setEnabled(m_enabled);
}

void SpellcheckBackend::onHighlighterDestroyed(QObject* highlighter)
{
    // The guarded pointer is null by now; a highlighter replaced earlier was disconnected then.
    Q_UNUSED(highlighter)
    m_ownsHighlighter = false;
    // A document that is going itself takes its highlighters along: nothing to put back.
    if (m_document && m_document->textDocument() && !m_highlighter)
        QMetaObject::invokeMethod(this, [this] {
            if (!m_highlighter)
                attach();
        }, Qt::QueuedConnection);
}

bool SpellcheckBackend::enabled() const
{
    return m_highlighter && m_highlighter->enabled();
}

void SpellcheckBackend::setEnabled(bool on)
{
    // Remembered even without a highlighter, for use() to apply later. No signal is sent in that
    // case, since enabled() stays false.
    m_enabled = on;
    if (m_highlighter && m_highlighter->enabled() != on) {
        m_highlighter->setEnabled(on);
        Q_EMIT enabledChanged();
    }
}

QString SpellcheckBackend::wordAtPosition(const QString& text, int position) const
{
    const Range range = wordBounds(text, position);
    return text.mid(range.begin, range.end - range.begin);
}

QJsonObject SpellcheckBackend::wordRange(const QString& text, int position) const
{
    const Range range = wordBounds(text, position);
    return { { QStringLiteral("begin"), range.begin }, { QStringLiteral("end"), range.end } };
}

bool SpellcheckBackend::isWordOk(const QString& word) const
{
    return !m_highlighter || m_highlighter->isWordOk(word);
}

QJsonArray SpellcheckBackend::suggestions(const QString& text, int limit_per_language) const
{
    return m_highlighter ? m_highlighter->suggestions(text, limit_per_language) : QJsonArray();
}
