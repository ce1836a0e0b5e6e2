#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

namespace AppServer {

class EntityBatch;
class Session;

// Read and write functions of the base application's derived properties that work on the
// entity's own rows (entity_data and tables of a layout of their own). Each runs its
// statements on the session's database without opening a transaction, except where one write
// changes several rows (tags), which it does inside a savepoint.
//
// Common rules: a null session, a session without database or an entity id below 1 reads an
// invalid value and writes false; "no value" reads as an invalid value, so read objects leave
// the property out. Guids are braced UUID texts; entity types are application type ids,
// translated by DbEntityCache.

// The shared one-value reader: sql holds one positional parameter, the entity id; the first
// column of the first row as the driver delivers it, or an invalid value when there is no row or
// the statement fails (the query logs that).
QVariant readSingleValue(Session* session, qint32 entityId, const QString& sql);

// Shared parts of the batch reads (Property::BatchReadFunction), each with one statement per
// link type or level for the whole batch:
// the guid of each entity of the batch that names one (those whose single reads find links);
QHash<qint32, QString> guidsOfBatch(const EntityBatch& batch);
// EntityLinks::includesSessionUser for each entity: a bool for every one;
QHash<qint32, QVariant> readBatchIncludesSessionUser(const EntityBatch& batch, qint32 linkType,
                                                     const QList<qint32>& types);
// EntityLinks::fast and EntityLinks::ordered for each entity that names one.
QHash<qint32, QStringList> readBatchLinkedGuids(const EntityBatch& batch, qint32 linkType, const QList<qint32>& types);
QHash<qint32, QStringList> readBatchOrderedGuids(const EntityBatch& batch, qint32 linkType,
                                                 const QList<qint32>& types);

// The entity id as an integer.
QVariant readPropertyId(Session* session, qint32 entityId);
// The display number; 0 for entities whose type has none.
QVariant readPropertyDisplayId(Session* session, qint32 entityId);
// Guid of the creating entity (entity_data.creator).
QVariant readPropertyCreator(Session* session, qint32 entityId);
// Entity type name of the creating entity.
QVariant readPropertyCreatorType(Session* session, qint32 entityId);
// entity_data.creationdate as a UTC QDateTime; invalid when empty or not a date.
QVariant readPropertyCreationDate(Session* session, qint32 entityId);
// The entity type name.
QVariant readPropertyType(Session* session, qint32 entityId);

// Guid of the responsible user (field_responsibleuser_data). The write takes a guid of a user
// entity; a null value or empty text removes the responsible user; any other value (a guid of
// no entity or of no user) is refused and changes nothing.
QVariant readPropertyResponsibleUser(Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesResponsibleUser(const EntityBatch& batch);
bool writePropertyResponsibleUser(Session* session, qint32 entityId, const QVariant& value);

// Colour (field_color_data holds the value as a 32-bit integer) as the colour text of
// colorToHexString: lower-case hex without "#", "rrggbb", or "aarrggbb" for an alpha of 1 to 254;
// the empty text when none is stored. The write takes such a text: its hex digits (others are
// skipped) must make three bytes (stored as 0x00RRGGBB) or four (the signed 0xAARRGGBB);
// anything else is refused and keeps the colour. A null value or the empty text removes it.
QVariant readPropertyColor(Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesColor(const EntityBatch& batch);
bool writePropertyColor(Session* session, qint32 entityId, const QVariant& value);

// Write-only: takes the plain password that the client sends and stores
// CryptoUtil::bigShuffleHash(user guid, CryptoUtil::makePassHash(password)) in
// field_password_data, so that the same password of two users gives two hashes. The empty text
// stores the empty password's form (a login from the local machine only); a value that is no
// text (null included) or an entity without guid is refused and keeps the old hash.
bool writePropertyPassword(Session* session, qint32 entityId, const QVariant& value);

// Whether the entity is the administrator: its guid is AccessValidator::adminGuid().
QVariant readPropertyIsAdmin(Session* session, qint32 entityId);

// The user's login name (field_name_data, compared case-sensitively). The write takes a
// non-empty text; it is refused when any other user, deleted ones included, has exactly that
// name (a deleted user's name stays taken), and writing the user's own name succeeds without
// writing.
QVariant readPropertyUsername(Session* session, qint32 entityId);
bool writePropertyUsername(Session* session, qint32 entityId, const QVariant& value);

// {"guid", "entityType"} of the entity's last public writer; for an entity never modified the
// guid is empty and the type is that of type 0, "any".
QVariant readPropertyLastModifiedWriter(Session* session, qint32 entityId);

// Link-based facts (see EntityLinks). Whether the requesting user chose the entity as a
// favourite (favoritedBy links), or subscribed to it (subscription links).
QVariant readPropertyFavorited(Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesFavorited(const EntityBatch& batch);
QVariant readPropertySubscribed(Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesSubscribed(const EntityBatch& batch);
// The guids of the subscribed users in the entity's manual order, as a JSON array. The write
// replaces them by a list of user guids (an empty list removes all); any other guid refuses it.
QVariant readPropertySubscribedUsers(Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesSubscribedUsers(const EntityBatch& batch);
bool writePropertySubscribedUsers(Session* session, qint32 entityId, const QVariant& value);
// {"guid", "type"} of the entity's first parent, {} without one. The write moves the entity
// under the parent of the given guid (the empty text detaches it): the old parent links go and
// the new one comes in one savepoint, so a refused move (unknown or deleted parent, one the
// requesting user may not write in, a cycle, a link rule) keeps the old parents and answers
// false.
QVariant readPropertyParent(Session* session, qint32 entityId);
bool writePropertyParent(Session* session, qint32 entityId, const QVariant& value);
// The chain of first parents as nested objects {"guid", "type", "parent": {...}}, the direct
// parent outermost; invalid without a parent. A chain that meets an entity twice ends there.
QVariant readPropertyAncestry(Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesAncestry(const EntityBatch& batch);

// Guid of the entity the file hangs at (field_file_data); invalid when it hangs nowhere.
QVariant readPropertyFileParent(Session* session, qint32 entityId);
// The stored file's size in bytes (qint64); 0, and a debug line, when its bytes cannot be
// opened (no file entity, nothing stored).
QVariant readPropertyFileSize(Session* session, qint32 entityId);
// The file name's extension from its last "." on, dot included ("report.final.pdf" gives
// ".pdf", ".profile" the whole name); the empty text for a name without a dot.
QVariant readPropertyFileExtension(Session* session, qint32 entityId);

// Guid of the entity's own picture in the user file context "avatarThumb", "avatarPortrait"
// or "avatarFull" (UserFileContexts); the oldest live file of that context when there are
// several, the empty text when there is none. Files of the entity's children do not count.
QVariant readPropertyUserAvatarGuid(Session* session, qint32 entityId);
QVariant readPropertyUserAvatarPortraitGuid(Session* session, qint32 entityId);
QVariant readPropertyUserAvatarFullGuid(Session* session, qint32 entityId);

// The entity's last modification by the session's user as a UTC QDateTime; invalid when the
// session has no user or the user never modified it.
QVariant readPropertyLastModifiedTimePrivate(Session* session, qint32 entityId);

// The entity's tags as [{"guid", "name"}] in their stored order ([] for a reader who may not
// read the entity). The write takes such a list (an object may carry only "name" or only
// "guid"; a null value or an empty list removes every tag) and saves it through the tag store;
// a value that is no list of objects, or a failing store, is refused.
QVariant readPropertyTags(Session* session, qint32 entityId);
QHash<qint32, QVariant> readPropertiesTags(const EntityBatch& batch);
bool writePropertyTags(Session* session, qint32 entityId, const QVariant& value);

} // namespace AppServer
