#include "sqlqueryfilter.h"


#include <QStringList>

namespace AppServer {
namespace Utility {

SqlQueryFilter::SqlQueryFilter(const QString& searchText, int offsetPosition, int offsetCount)
    : m_offsetPosition(qBound(0, offsetPosition, MaxOffsetPosition))
    , m_offsetCount(qBound(0, offsetCount, MaxOffsetCount))
{
    if (searchText.isEmpty())
        return;

    bool isNumber = false;
    const qint64 number = searchText.trimmed().toLongLong(&isNumber, 10);
    if (isNumber)
        m_numericFilter = number;
    else
        m_matchString = makeFTSMatchString(searchText);
}

// FTS4's tokenizer splits words at every ASCII character that is not a letter or digit.
static bool isWordSeparator(QChar c)
{
    return c.unicode() < 0x80 && !c.isLetterOrNumber();
}

// The words of text, blank-separated; empty when it holds none.
static QString ftsWords(QString text)
{
    for (QChar& c : text) {
        if (isWordSeparator(c))
            c = QLatin1Char(' ');
    }
    return text.simplified();
}

QString SqlQueryFilter::makeFTSMatchString(const QString& text)
{
    // Every term is a quoted phrase holding only word characters and blanks, so operators
    // (AND, OR, NOT, NEAR), "-", "^", parentheses, quotes and "column:" in the user's text stay
    // plain words and can never change the query or make it fail. The characters the tokenizer
    // splits at become blanks inside the phrase: "foo-bar" still finds "foo-bar", "hel)" is the
    // prefix "hel", and a part of punctuation only is no term. The prefix star has to sit
    // inside the quotes: FTS4 reads `"hel*"` as a prefix phrase, while `"hel"*` finds nothing.
    // Stars the user typed are removed first, so every term ends in exactly one.
    QStringList terms;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString part : parts) {
        part.remove(QLatin1Char('*'));
        part = ftsWords(part);
        if (part.isEmpty())
            continue;
        terms.append(QLatin1Char('"') + part + QLatin1String("*\""));
    }
    return terms.join(QLatin1String(" AND "));
}

QString SqlQueryFilter::makeFTSExactPhrase(const QString& text)
{
    // No star: a phrase without one matches whole words only.
    const QString words = ftsWords(text);
    return words.isEmpty() ? QString() : QLatin1Char('"') + words + QLatin1Char('"');
}

} // namespace Utility
} // namespace AppServer
