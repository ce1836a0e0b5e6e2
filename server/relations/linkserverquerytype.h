#pragma once

#include <QString>
#include <QtGlobal>

namespace AppServer {

// A link type as the link queries see it: which columns of "field_relative_data" hold the
// source and the target of the link, and which relation option the row names.
//
// A row (A, B, option, context) reads "A has B as its option". A Forward type (such as
// "child") reads the row from A, so its source sits in "entity_id" and its target in
// "field_value_id"; the paired Reverse type ("parent") reads the same row from B and swaps
// the two. joinColumn() always equals reverseWhereColumn() and whereColumn() always equals
// reverseJoinColumn().
//
// A value class; it only reads the process-wide relation cache (filled before the server
// starts, read without locks), so it may be made and copied on any thread.
class LinkServerQueryType
{
public:
    // type 0 stands for "no link type".
    LinkServerQueryType() = default;
    // The id as given, unchecked.
    explicit LinkServerQueryType(qint32 linkType);
    // The declared type of that (case-sensitive) name; 0 for an empty or unknown name.
    explicit LinkServerQueryType(const QString& linkTypeName);

    // Whether the type is declared and names a relation option; false for 0 and unknown ids.
    bool isValid() const;

    // The relation option's name; a null text for 0 or an unknown id.
    QString dbOptionName() const;
    // 0 forward, 1 reverse; unknown ids count as forward.
    qint32 direction() const;

    // The column holding the linked (target) entity.
    QString joinColumn() const;
    // The column holding the source entity.
    QString whereColumn() const;
    // The source column, for walking links backwards.
    QString reverseJoinColumn() const;
    // The target column, for walking links backwards.
    QString reverseWhereColumn() const;

    qint32 type = 0;

private:
    bool isReverse() const;
};

} // namespace AppServer
