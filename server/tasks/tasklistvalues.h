#pragma once

#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <QtGlobal>

namespace AppServer {

class Database;

// The values that a page of the task or project list answers without the property read: its
// "name", "status" and "priority", read for the whole page with one statement keyed by the
// page's entity ids. The property read, for the same few values, filled a temporary table with
// the ids, ran one statement per property against it and merged the values through hashes: for
// a page of 50 tasks it cost more than finding the page among 10,000.
//
// The objects have the form the property read answers (ServerFunction::
// objectListWithProperties): the guid (null as the empty text), and each value asked for that
// the task holds, as text; a task without that value lacks the key.
class TaskListValues
{
public:
    // Whether every name is one of the values read here (and there is one at least).
    static bool cover(const QStringList& properties);

    // The page's answer objects, in its order: entityIds[i] is the entity of guids[i], a live
    // task or project. False, with objects left alone, when the statement fails or a name is
    // stored as something else than text (the property read knows how that reads).
    static bool read(Database* db, const QStringList& guids, const QVector<qint32>& entityIds,
                     const QStringList& properties, QVariantList* objects);
};

} // namespace AppServer
