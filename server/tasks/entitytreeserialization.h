#pragma once

#include "serialization/serialdocument.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace AppServer {

class EntityBatch;
class PropertyAccess;
class Session;

// What the export and import handlers of tasks and projects share: both carry the same kinds of
// references (tags, responsible user, creator, subscribers), show only what the document's user
// may read, place what the stored order lists first, and resolve users without changing them.
// It lives with the tasks, the lower of its two users: it reads tags, which themselves stand on
// the export documents of serialization/.
//
// Static functions only; each runs on the document's session thread and writes, where it
// writes at all, inside the caller's savepoint.
class EntityTreeSerialization
{
public:
    using Selection = SerialDocument::PropertySelection;
    using ModifyInstructions = SerialDocument::ModifyInstructions;

    // The selection's properties for entityType; defaults when it names none.
    static QSet<QString> selectedProperties(const Selection& selection, qint32 entityType,
                                            const QSet<QString>& defaults);

    // True the first time a walk meets guid as a live entity of entityType that the session's user
    // may read (read_context); guid is then in visited. A cycle or a shared member thus comes once.
    static bool enterReadable(Session* session, const QString& guid, qint32 entityType, QSet<QString>& visited);

    // The guids linked from guid by linkType, of the given entity types, in link order. A store per
    // call: its prepared statements are released before the caller recurses.
    static QStringList linkedGuids(Session* session, const QString& guid, qint32 linkType,
                                   const QList<qint32>& entityTypes);
    // The order option under which the members of linkType links are ordered.
    static qint32 orderOption(Session* session, qint32 linkType);
    // The stored order of guid under option and subcontext; empty when none is stored.
    static QStringList storedOrder(Session* session, const QString& guid, qint32 option, int subcontext);
    // The linked guids that order lists, in its order, then the others in link order, as the
    // work-breakdown tree places them. linked must hold each guid once.
    static QStringList listedFirst(const QStringList& order, const QStringList& linked);

    // The objects of the guids through the handler of entityType, in the same order.
    static QJsonArray exportAll(SerialDocument* document, qint32 entityType, const QStringList& guids,
                                const Selection& selection);
    // The references both kinds carry, as far as they are among the selected names: the guids of
    // the tags the document's user may read, in their order; the responsible user and the
    // creator (empty for none); the subscribers in link order.
    struct References
    {
        QStringList tags;
        QString responsibleUser;
        QString creator;
        QStringList subscribers;
    };
    // The names under which the references are exported: "tags", "responsibleUser", "creator"
    // and "subscribedUsers".
    static const QSet<QString>& referenceNames();
    // The references of the entity of guid (access stands on it) among names, read one by one.
    static References readReferences(Session* session, const QString& guid, const QSet<QString>& names,
                                     PropertyAccess& access);
    // readReferences of every entity of the batch, all of bundleId's type, with one statement per
    // kind of reference; keyed by entity id. Marks the batch failed when a read fails.
    static QHash<qint32, References> readReferencesOf(const EntityBatch& entities, qint32 bundleId,
                                                      const QSet<QString>& names);
    // Consumes and exports the references among names ({} for a missing user).
    static void exportReferences(SerialDocument* document, const References& references, QSet<QString>& names,
                                 QJsonObject& result, const Selection& selection);
    // readReferences, then exportReferences.
    static void exportReferences(SerialDocument* document, const QString& guid, QSet<QString>& names,
                                 QJsonObject& result, PropertyAccess& access, const Selection& selection);

    // The priority and the status an import gives an object whose own it does not take:
    // "normal" and "open".
    static QString defaultPriority();
    static QString defaultStatus();
    // Writes "priority" and "status" from the object when selected (and consumes them), else the
    // defaults.
    static void importPriorityAndStatus(QSet<QString>& names, const QJsonObject& object, PropertyAccess& access);
    // Consumes "tags" and attaches the object's tags with the instructions' additions and removals
    // (by "name") through the tag handler; false when a tag could not be imported or attached (the
    // reason of the latter logged after signature). The caller rolls back what was written.
    static bool importTags(SerialDocument* document, const QString& guid, QSet<QString>& names,
                           const QJsonObject& object, const Selection& selection,
                           const ModifyInstructions& instructions, const char* signature);
    // The guid of the existing user the object names by "username"; empty when none. The user's
    // other selected properties are written only when the importer holds "write_user", the
    // importer's own user included: resolving a reference never changes the user otherwise.
    static QString importUser(SerialDocument* document, const QJsonObject& object, const Selection& selection);
    // Consumes "responsibleUser" and writes the user that importUser() finds for it; an unknown
    // user leaves the entity without one.
    static void importResponsibleUser(SerialDocument* document, QSet<QString>& names, const QJsonObject& object,
                                      PropertyAccess& access, const Selection& selection);
    // Consumes "subscribedUsers" and links the users of the object's list, with the instructions'
    // additions and removals (by "username" or "name"), each once. An element with "name" is found
    // by that name, else through importUser(). False when a found user could not be linked.
    static bool importSubscribers(SerialDocument* document, const QString& guid, QSet<QString>& names,
                                  const QJsonObject& object, const Selection& selection,
                                  const ModifyInstructions& instructions);
    // Links every target; true when each one was linked (also for none).
    static bool linkAll(Session* session, qint32 linkType, const QString& source, const QStringList& targets,
                        const QString& context = QString());
    // Writes the remaining selected properties of the object, with the instructions'
    // "setProperties" over them, and marks the entity as touched by the importer. False, before
    // the touch, when "name", "priority" or "status" read back empty.
    static bool importRemaining(Session* session, const QString& guid, QSet<QString>& names, QJsonObject object,
                                const ModifyInstructions& instructions, PropertyAccess& access);
    // Whether an import of the object, with the selected names (none consumed yet), would find
    // "name", "priority" or "status" empty in importRemaining() whatever the store does: the
    // name neither selected nor set by the instructions, or missing, null or empty; a selected
    // priority or status empty as text. Reads nothing, so an import can refuse such a document
    // before it writes.
    static bool lacksRequiredValue(const QSet<QString>& selected, const QJsonObject& object,
                                   const ModifyInstructions& instructions);
};

} // namespace AppServer
