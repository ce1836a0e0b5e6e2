#pragma once

#include <QVariant>
#include <QtGlobal>

namespace AppServer {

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

// The entity id as an integer.
QVariant readPropertyId(Session* session, qint32 entityId);
// The display number; invalid for entities without one.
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
bool writePropertyResponsibleUser(Session* session, qint32 entityId, const QVariant& value);

// Colour (field_color_data holds the 32-bit ARGB value as an integer) as text: "#rrggbb" for an
// opaque colour, otherwise "#aarrggbb". A stored value without alpha bits counts as opaque.
// The write takes such a text (or "#rgb" or a colour name) and stores it as an opaque ARGB
// value unless it names an alpha; a null value or empty text removes the colour; text that is
// no colour and values of other types are refused.
QVariant readPropertyColor(Session* session, qint32 entityId);
bool writePropertyColor(Session* session, qint32 entityId, const QVariant& value);

// Write-only: stores CryptoUtil::bigShuffleHash(entity guid, value) in field_password_data. The
// value is the pass hash a client sends (never a plain password); a null value, an empty text,
// a value that is no text or an entity without guid is refused.
bool writePropertyPassword(Session* session, qint32 entityId, const QVariant& value);

// Whether the entity is the administrator (entity 1).
QVariant readPropertyIsAdmin(Session* session, qint32 entityId);

// The user's login name (field_name_data). The write takes a non-empty text and is refused
// when another user that is not deleted has exactly that name.
QVariant readPropertyUsername(Session* session, qint32 entityId);
bool writePropertyUsername(Session* session, qint32 entityId, const QVariant& value);

// Guid of the entity the file hangs at (field_file_data); invalid when it hangs nowhere.
QVariant readPropertyFileParent(Session* session, qint32 entityId);

// The entity's last modification by the session's user as a UTC QDateTime; invalid when the
// session has no user or the user never modified it.
QVariant readPropertyLastModifiedTimePrivate(Session* session, qint32 entityId);

// Guids of the entity's tags that are not deleted, as a list in tag creation order (empty when
// there are none). The write replaces the tags by the given list of tag guids (a null value
// counts as an empty list); when any item is no guid of a tag entity nothing changes and the
// write is refused.
QVariant readPropertyTags(Session* session, qint32 entityId);
bool writePropertyTags(Session* session, qint32 entityId, const QVariant& value);

} // namespace AppServer
