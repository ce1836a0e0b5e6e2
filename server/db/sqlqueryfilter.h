#pragma once

#include <QString>
#include <QtGlobal>

namespace AppServer {

namespace Utility {

// The paging and search parameters of one list request, turned into SQL material: the list
// functions bind matchString() to their full-text MATCH parameters, compare numericFilter()
// with display ids and fill offsetCount()/offsetPosition() into LIMIT/OFFSET.
//
// A value object; the request form of the constructor (reading "filterString", "offsetPosition"
// and "offsetCount" of a request) delegates to the value form below.
class SqlQueryFilter
{
public:
    // Inclusive upper bounds of the paging values; larger values are lowered to them and
    // negative ones raised to 0, silently.
    static constexpr int MaxOffsetPosition = 100000;
    static constexpr int MaxOffsetCount = 10000;

    // searchText that reads as a whole as a signed decimal 64-bit number (white space around
    // it allowed) becomes numericFilter() with an empty matchString(); any other non-empty text
    // becomes matchString() = makeFTSMatchString(searchText) with numericFilter() 0. So the
    // search text "0" cannot be told from no numeric filter.
    SqlQueryFilter(const QString& searchText, int offsetPosition, int offsetCount);

    // The FTS4 match expression of a search text: every part between spaces (other white space
    // does not separate) must occur as a word prefix. Each part is quoted and keeps only word
    // characters, so nothing the user types can act as query syntax: `hel wor*` gives
    // `"hel*" AND "wor*"`. Parts of punctuation only are dropped; an empty or all-space text
    // gives an empty expression.
    static QString makeFTSMatchString(const QString& text);
    // The FTS4 phrase that matches text's words in a row, as whole words: `"foo bar"` for
    // `foo-bar`. Quoted and stripped to word characters like the terms of makeFTSMatchString,
    // so nothing in it acts as query syntax; empty when text holds no word.
    static QString makeFTSExactPhrase(const QString& text);

    // Empty when there is no search text or when it is a number.
    QString matchString() const { return m_matchString; }
    // The search text as a number; 0 when it is none.
    qint64 numericFilter() const { return m_numericFilter; }
    // 0 to MaxOffsetPosition: index of the first row to return.
    int offsetPosition() const { return m_offsetPosition; }
    // 0 to MaxOffsetCount: number of rows to return.
    int offsetCount() const { return m_offsetCount; }

private:
    QString m_matchString;
    qint64 m_numericFilter = 0;
    int m_offsetPosition = 0;
    int m_offsetCount = 0;
};

} // namespace Utility
} // namespace AppServer
