/*
 * Converts an invoice number template between its token form and the words the user sees. Both
 * directions run through replace(), which rewrites the placeholders by a lookup table and reports
 * the tokens it met. setTranslatedString() and fromJson() both end in setString(), the one place
 * that writes the two texts, so the running number rule holds on each path.
 */
#include "numbertemplate.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

const QString RunningNumberToken = QStringLiteral("ID");

QString templateWord(const char* text)
{
    return QCoreApplication::translate("NumberTemplate", text);
}

// Built on first use with the translations in force then.
const QMap<QString, QString>& tokenToWord()
{
    static const QMap<QString, QString> table{{RunningNumberToken, templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Laufnummer"))},
                                              {QStringLiteral("MM"), templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Monat"))},
                                              {QStringLiteral("YYYY"), templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Jahr"))},
                                              {QStringLiteral("DD"), templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Tag"))}};
    return table;
}

// The canonical tokens come last, so that a word that happens to equal a token cannot redirect it.
const QMap<QString, QString>& wordToToken()
{
    // Keys are upper-cased because replace() upper-cases a token before it looks it up, so "monat"
    // and "Monat" both give MM.
    static const QMap<QString, QString> table = [] {
        QMap<QString, QString> words;
        words.insert(templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Id")).toUpper(), RunningNumberToken);
        words.insert(templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Laufnummer")).toUpper(), RunningNumberToken);
        words.insert(templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Monat")).toUpper(), QStringLiteral("MM"));
        words.insert(templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Jahr")).toUpper(), QStringLiteral("YYYY"));
        words.insert(templateWord(QT_TRANSLATE_NOOP("NumberTemplate", "Tag")).toUpper(), QStringLiteral("DD"));
        for (const QString& token : {RunningNumberToken, QStringLiteral("MM"), QStringLiteral("YYYY"), QStringLiteral("DD")})
            words.insert(token, token);
        return words;
    }();
    return table;
}

} // namespace

NumberTemplate::NumberTemplate(QObject* parent)
    : QObject(parent)
    , m_dirtyObject(new DirtyObject(this))
{
}

void NumberTemplate::setString(const QString& string)
{
    if (string == m_string)
        return;
    QSet<QString> tokens;
    // The display text is built before anything is stored, since this pass also tells whether the
    // ID token occurs. Untranslated, "[[ID.4]]" gives "[[ Laufnummer.4 ]]" and is accepted; "[[ MM
    // ]]" alone is refused.
    const QString candidate = replace(string, tokenToWord(), tokens);
    if (tokens.contains(RunningNumberToken)) {
        m_string = string;
        m_translatedString = candidate;
        m_dirtyObject->setToDirty();
    }
    Q_EMIT stringChanged();
}

void NumberTemplate::setTranslatedString(const QString& translatedString)
{
    // The tokens are not needed here: setString() collects them again from the converted text. A
    // word the table lacks becomes an empty placeholder.
    QSet<QString> scratch;
    setString(replace(translatedString, wordToToken(), scratch));
}

QJsonObject NumberTemplate::toJson() const
{
    return QJsonObject{{QStringLiteral("string"), m_string}};
}

void NumberTemplate::fromJson(const QJsonObject& object)
{
    setString(object.value(QStringLiteral("string")).toString());
}

QString NumberTemplate::replace(QString text, const QMap<QString, QString>& table, QSet<QString>& tokens)
{
    static const QRegularExpression placeholder(
        QStringLiteral(R"(\[\[\s*((?<token>[a-z,A-Z]+)|\.(?<precision>(\d+)))+\s*\]\])"));
    int from = 0;
    for (QRegularExpressionMatch match = placeholder.match(text, from); match.hasMatch();
         match = placeholder.match(text, from)) {
        const QString token = match.captured(QStringLiteral("token")).toUpper();
        const QString precision = match.captured(QStringLiteral("precision"));
        tokens.insert(token);
        QString replacement = QStringLiteral("[[ ") + table.value(token);
        if (!precision.isEmpty())
            replacement += QLatin1Char('.') + precision;
        replacement += QStringLiteral(" ]]");
        text.replace(match.capturedStart(), match.capturedLength(), replacement);
        // Goes on behind the rewritten text, which could itself match again and keep the loop
        // running. The offset uses the new length: "[[ID.4]]" at position 0 has 8 characters, its
        // replacement "[[ Laufnummer.4 ]]" has 18, so the search resumes at 18.
        from = match.capturedStart() + replacement.size();
    }
    return text;
}
