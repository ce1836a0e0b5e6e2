#pragma once

#include <QJsonArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace AppServer {

// The effort objects of a "TimeEffortList" answer by column ("effortColumns"), the form a client
// asks for with "columns": true; without it, or where a list does not fit the form, the server
// answers the objects themselves ("effortObjects").
//
// As objects, every effort repeated its keys and its owner's and source's {"guid",
// "entityType"} maps on the wire, 570 bytes an effort; streaming, compressing, decoding and
// converting them took four times as long as reading the efforts. By column, the texts of a
// key travel as one string list and each reference once, the efforts pointing at it by index.
//
// The form (a map):
// - "count": the number of efforts.
// - A text column per key of TextKeys that any effort holds: a string list with one entry per
//   effort, a null string where the effort lacks the key. A null text as a value cannot be told
//   from a missing one, so such a value goes into "rest".
// - A reference column per key of ReferenceKeys that any effort holds: big-endian 32-bit
//   indexes, one per effort, into "references" (guid and entity type, two texts per
//   reference), NoValue where the effort lacks the key, EmptyObject for an empty map. Only
//   maps of exactly a text "guid" and a text "entityType" are references.
// - "rest": present when any effort holds another key or another value: a list with one map
//   per effort of what the columns do not carry.
//
// Reentrant; keeps nothing between calls.
class TimeEffortListColumns
{
public:
    static const QStringList& textKeys();
    static const QStringList& referenceKeys();
    static constexpr qint32 NoValue = -1;
    static constexpr qint32 EmptyObject = -2;

    // The columns of efforts; false (columns untouched) when an entry is no map.
    static bool fromObjects(const QVariantList& efforts, QVariantMap& columns);
    // The array that QJsonArray::fromVariantList gives for the objects the columns were made
    // of; false (array untouched) for columns that do not hold together (lengths that differ
    // from "count", an index outside "references"), as a peer may send them.
    static bool toArray(const QVariantMap& columns, QJsonArray& efforts);
};

} // namespace AppServer
