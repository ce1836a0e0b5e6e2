/*
 * Scans text with precompiled patterns and rebuilds it from the matches, and converts between JSON
 * arrays, string lists and variants. The functions share no state; the patterns are function-local
 * statics, built on first use and only read afterwards.
 */
#include "textutils.h"

#include <QRegularExpression>

QString replaceTokens(QString text, const QMap<QString, QString>& tokens)
{
    // The commas inside the class are literal members of it, as the templates rely on.
    static const QRegularExpression token(QStringLiteral("\\$[a-z,A-Z,_,0-9]+"));
    if (tokens.isEmpty())
        return text.remove(token);

    // Built in one pass, so inserted values are never rescanned and long templates stay linear.
    QString result;
    result.reserve(text.size());
    // End of the last token handled; the text between it and the next match is copied unchanged.
    // In "a $x b" the match spans 2 to 4, so "a " is copied and the scan goes on from 4.
    int copied = 0;
    QRegularExpressionMatchIterator it = token.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.midRef(copied, match.capturedStart() - copied);
        // The offsets drop the "$"; a name missing from the map yields an empty string.
        result += tokens.value(text.mid(match.capturedStart() + 1, match.capturedLength() - 1));
        copied = match.capturedEnd();
    }
    result += text.midRef(copied);
    return result;
}

QString cleanHashtag(const QString& text)
{
    static const QRegularExpression word(
        QStringLiteral("[A-Za-z\\x{00C0}-\\x{017E}][A-Za-z\\x{00C0}-\\x{017E}0-9]*"));
    QString result;
    QRegularExpressionMatchIterator it = word.globalMatch(text);
    while (it.hasNext())
        result += it.next().capturedRef(0);
    return result;
}

QStringList jsonArrayToStringList(const QJsonArray& array)
{
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& value : array)
        list.append(value.toString());
    return list;
}

QJsonArray variantToJsonArray(const QVariant& value)
{
    if (value.userType() == QMetaType::QStringList)
        return QJsonArray::fromStringList(value.toStringList());
    return value.toJsonArray();
}
