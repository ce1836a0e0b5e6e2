#include "spellcheckbackend.h"


namespace {

struct Range
{
    int begin;
    int end;
};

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
    if (m_highlighter)
        m_highlighter->deleteLater();
    m_highlighter = nullptr;
    if (doc && doc->textDocument()) {
        m_highlighter = new HunspellHighlighter(doc->textDocument());
        m_highlighter->setEnabled(m_enabled);
    }
    Q_EMIT textDocumentChanged();
}

bool SpellcheckBackend::enabled() const
{
    return m_highlighter && m_highlighter->enabled();
}

void SpellcheckBackend::setEnabled(bool on)
{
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
