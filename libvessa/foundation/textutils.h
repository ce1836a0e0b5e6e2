#pragma once

#include "vessa_export.h"

#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// Text, tag and JSON helpers. All functions are reentrant.

// Fills named tokens into a text: a token is "$" followed by letters, digits, "_" or "," (so a
// comma right after a token belongs to its name; separate tokens by blanks). Each token is
// replaced by its value from tokens (exact, case-sensitive name), or removed when the name is
// missing; inserted values are never searched for tokens again.
//
// Meant only for completing SQL templates with fragments the code itself chooses (column lists,
// optional clauses). It does no quoting or escaping: a value that comes from outside the code
// (user input, request data) must never pass through it but go into the query as a bound
// parameter.
VESSA_EXPORT QString replaceTokens(QString text, const QMap<QString, QString>& tokens);

// Keeps only the runs that start with a letter (A-Z, a-z or U+00C0 to U+017E) and continue with
// such letters or ASCII digits, joined in order: "#Büro 2024-neu" gives "Büroneu".
VESSA_EXPORT QString cleanHashtag(const QString& text);

// One entry per element, in order; elements that are not strings give empty entries, so the
// list always has the array's length.
VESSA_EXPORT QStringList jsonArrayToStringList(const QJsonArray& array);

// A string list or a variant list as a JSON array; any other content gives an empty array.
VESSA_EXPORT QJsonArray variantToJsonArray(const QVariant& value);
