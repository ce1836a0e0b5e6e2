#pragma once

#include "session/dirtyobject.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

// One invoice number template, such as "[[ ID ]]-[[ YYYY ]]", which the server fills in when it
// issues a number. The canonical string uses the tokens ID (running number), MM, YYYY and DD; the
// translated string shows them as the words the user reads and types ("[[ Laufnummer ]]").
//
// A placeholder is "[[", optional blanks, one or more parts without blanks between them (a token
// of ASCII letters or commas, or a precision: a point and digits; the last of each kind counts),
// optional blanks, "]]". Anything else is plain text and stays as it is.
//
// Every template must contain the running number: a string without an ID placeholder is refused,
// and both texts keep their values.
//
// GUI thread only.
class NumberTemplate : public QObject
{
    Q_OBJECT
    /// The template itself, for delegates.
    Q_PROPERTY(NumberTemplate* object READ object CONSTANT FINAL)
    /// Dirty once an accepted string replaced the one it was made or loaded with.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The canonical form, stored exactly as given.
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged FINAL)
    /// The form with display words, normalised ("[[ Laufnummer.4 ]]").
    Q_PROPERTY(QString translatedString READ translatedString WRITE setTranslatedString NOTIFY stringChanged FINAL)

public:
    explicit NumberTemplate(QObject* parent = nullptr);

    NumberTemplate* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    QString string() const { return m_string; }
    QString translatedString() const { return m_translatedString; }

    // Emits stringChanged also when the string is refused, so that bound views show the current
    // texts again; nothing at all for the current string.
    void setString(const QString& string);
    // Reads the display words back into tokens and sets the result as the canonical string.
    void setTranslatedString(const QString& translatedString);

    // {"string": string}
    QJsonObject toJson() const;
    // setString with the text of "string" (empty when missing or no text).
    void fromJson(const QJsonObject& object);

    // Rewrites every placeholder of text as "[[ value ]]" or "[[ value.precision ]]", the value
    // being table's entry for the upper-cased token (empty when there is none), and adds each
    // upper-cased token met, also an empty or unknown one, to tokens. A rewritten placeholder is
    // not examined again.
    static QString replace(QString text, const QMap<QString, QString>& table, QSet<QString>& tokens);

Q_SIGNALS:
    void stringChanged();

private:
    DirtyObject* m_dirtyObject;
    QString m_string;
    QString m_translatedString;
};
