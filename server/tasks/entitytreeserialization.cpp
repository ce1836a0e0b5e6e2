/*
 * Carries the references, priority, status and remaining properties of an entity between the
 * database and JSON, for handlers that walk a tree of such entities. On export the guids are first
 * gathered into References, one entity at a time or for a batch, and exportReferences then renders
 * them through Serializer. On import each step takes its own key out of the shared set of selected
 * names, so importRemaining has to come last: it writes whatever is left and checks that name,
 * priority and status were stored. lacksRequiredValue belongs before all of these, while the set
 * is still whole. Names, visited guids and the property access are passed in by the caller; no
 * mutable state is kept here between calls.
 */
#include "entitytreeserialization.h"

#include "access/accessvalidator.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "relations/linkbatch.h"
#include "schema/entitybatch.h"
#include "schema/applicationids.h"
#include "schema/dbrelationcache.h"
#include "schema/prioritydb.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "schema/statusdb.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "tags/tagserversharedfunctionality.h"

#include <QDebug>

#include <algorithm>

namespace AppServer {

namespace {
// Named apart from the helpers of other files that share a unity batch with this one.
namespace EntityTree {

// Each text serves both as JSON key and as name in a selection, so the same constant goes to
// consumeProperty(), value() and insert().
const QString TagsKey = QStringLiteral("tags");
const QString ResponsibleUserKey = QStringLiteral("responsibleUser");
const QString CreatorKey = QStringLiteral("creator");
const QString SubscribedUsersKey = QStringLiteral("subscribedUsers");
const QString PriorityKey = QStringLiteral("priority");
const QString StatusKey = QStringLiteral("status");
const QString NameKey = QStringLiteral("name");
const QString UsernameKey = QStringLiteral("username");

// Ids, while the properties are written as text: defaultPriority() and defaultStatus() translate
// them through PriorityDb and StatusDb.
constexpr qint32 NormalPriorityId = 2;
constexpr qint32 OpenStatusId = 3;

// An entity without the user (no responsible user, say) exports {} for it.
QJsonObject exportUser(SerialDocument* document, const QString& guid,
                       const SerialDocument::PropertySelection& selection)
{
    // The empty guid is sorted out first, so no Serializer is built or asked for an entity that
    // does not exist.
    return guid.isEmpty() ? QJsonObject() : Serializer(document, EntityTypeIds::User, selection).exportEntity(guid);
}

QStringList tagGuids(const QJsonArray& tags)
{
    // Elements that are no objects or carry no "guid" drop out, because toObject() and toString()
    // turn them into empty values: [{"guid":"a"}, {"name":"x"}, 5] gives ["a"].
    QStringList guids;
    for (const QJsonValue& tag : tags) {
        const QString tagGuid = tag.toObject().value(QStringLiteral("guid")).toString();
        if (!tagGuid.isEmpty())
            guids.append(tagGuid);
    }
    return guids;
}

QStringList guidsOf(const QVector<LinkBatch::Linked>& linked)
{
    QStringList guids;
    guids.reserve(linked.size());
    for (const LinkBatch::Linked& entity : linked)
        guids.append(entity.guid);
    return guids;
}

// The one property's value of each entity of the batch as text, as readValue(...).toString()
// gives it; entities without a value are absent.
QHash<qint32, QString> textsOf(const EntityBatch& entities, qint32 bundleId, qint32 propertyId)
{
    QHash<qint32, QString> texts;
    PropertyAccess access(entities.session(), bundleId, PropertyAccess::Local);
    if (!access.setProperty(propertyId))
        return texts;
    // The answer is matched by position: the object at index i belongs to entityIds().at(i). An
    // entity without the value has an empty object there and is skipped, which keeps the later
    // indexes aligned.
    const QVector<QJsonObject> objects = access.readObjects(entities.entityIds());
    for (int i = 0; i < objects.size(); ++i) {
        // One property was set on the access, so the first member of the object is its value and
        // the key need not be known.
        if (!objects.at(i).isEmpty())
            texts.insert(entities.entityIds().at(i), objects.at(i).begin().value().toString());
    }
    return texts;
}

// The list without the elements that a "remove" instruction names by one of matchKeys,
// followed by the instruction's "add" elements.
QJsonArray instructedList(const QJsonArray& list, const SerialDocument::ModifyInstructions& instructions,
                          qint32 entityType, const QString& key, const QStringList& matchKeys)
{
    // The texts of all match keys share one set. With "username" and "name" as keys, a removal of
    // {"name":"kim"} therefore also drops an element whose "username" is "kim".
    QSet<QString> removed;
    for (const QJsonValue& entry : instructions.remove.value(entityType).value(key)) {
        for (const QString& matchKey : matchKeys) {
            const QString text = entry.toObject().value(matchKey).toString();
            // An element without a match key reads as the empty text there. Were the empty text in
            // the set, one incomplete removal entry would drop every such element.
            if (!text.isEmpty())
                removed.insert(text);
        }
    }
    QJsonArray result;
    for (const QJsonValue& element : list) {
        const QJsonObject object = element.toObject();
        const bool dropped = std::any_of(matchKeys.cbegin(), matchKeys.cend(), [&](const QString& matchKey) {
            return removed.contains(object.value(matchKey).toString());
        });
        if (!dropped)
            result.append(element);
    }
    // Additions follow the filtering and are not filtered themselves, so an element both removed
    // and added stays, at the end: [a, b] with a removed and a, c added gives [b, a, c].
    for (const QJsonValue& added : instructions.add.value(entityType).value(key))
        result.append(added);
    return result;
}

// The selection with which the user handler only finds users: "username" alone for type 1. A
// selection without "username" stays as it is, since the handler refuses it before it writes.
SerialDocument::PropertySelection findOnly(const SerialDocument::PropertySelection& selection)
{
    // An empty set means that nothing was chosen, which selectedProperties() answers with
    // defaults, so it is narrowed as well. {"username", "email"} and an empty set both become
    // {"username"}, while {"email"} is returned unchanged.
    const QSet<QString> selected = selection.value(EntityTypeIds::User);
    if (!selected.isEmpty() && !selected.contains(UsernameKey))
        return selection;
    // Only the entry for users is replaced; the choices for other entity types stay in the copy.
    SerialDocument::PropertySelection result = selection;
    result.insert(EntityTypeIds::User, {UsernameKey});
    return result;
}

// A subscriber is only found, never made here: by "name" when the element carries one, else
// through the user handler by "username".
QString subscriberGuid(SerialDocument* document, const QJsonObject& element,
                       const SerialDocument::PropertySelection& selection)
{
    // A "name" decides alone: if no user has it the result is empty, and a "username" in the same
    // element is not tried afterwards.
    const QString name = element.value(NameKey).toString();
    if (!name.isEmpty())
        return Utility::SqlUtil(document->session()->database()).guidFromName(name, EntityTypeIds::User);
    // With neither key there is nothing to look up. The empty guid tells importSubscribers() to
    // pass over the element.
    if (element.value(UsernameKey).toString().isEmpty())
        return QString();
    return EntityTreeSerialization::importUser(document, element, selection);
}

} // namespace EntityTree
} // namespace

QSet<QString> EntityTreeSerialization::selectedProperties(const Selection& selection, qint32 entityType,
                                                          const QSet<QString>& defaults)
{
    // A type that is missing and one with an empty set look the same after value(), so a caller
    // cannot select "no properties" this way. The result is a copy, which the import and export
    // steps may consume without touching the selection.
    const QSet<QString> selected = selection.value(entityType);
    return selected.isEmpty() ? defaults : selected;
}

bool EntityTreeSerialization::enterReadable(Session* session, const QString& guid, qint32 entityType,
                                            QSet<QString>& visited)
{
    // The order matters: the null test guards the calls after it, and the set lookup spares a
    // known guid the two costlier checks. A refused guid is not remembered, so it is checked again
    // if the walk meets it again. One visited set has to accompany the whole walk, or a cycle
    // would not end here.
    if (!session || visited.contains(guid) || !Utility::SqlUtil(session).isLiveEntity(guid, entityType)
        || !AccessValidator::instance()->hasContextAccess(session, guid, AccessTypeIds::ReadContext))
        return false;
    visited.insert(guid);
    return true;
}

QStringList EntityTreeSerialization::linkedGuids(Session* session, const QString& guid, qint32 linkType,
                                                 const QList<qint32>& entityTypes)
{
    return LinkServer::SharedFunctionality(session).enumerateLinksFast(guid, linkType, entityTypes);
}

qint32 EntityTreeSerialization::orderOption(Session* session, qint32 linkType)
{
    // Orders are filed under the database's own id for the link type rather than the LinkTypeIds
    // constant, so the constant has to pass through here before it is given to storedOrder().
    return DbRelationCache::instance()->dbIdFromType(linkType, session->database());
}

QStringList EntityTreeSerialization::storedOrder(Session* session, const QString& guid, qint32 option,
                                                 int subcontext)
{
    return GenericServer::SharedFunctionality(session).getOrderData(guid, option, subcontext).second;
}

QStringList EntityTreeSerialization::listedFirst(const QStringList& order, const QStringList& linked)
{
    // With order [c, x, a, c] and linked [a, b, c] the result is [c, a, b]: x is no longer linked
    // and is left out, the second c is already placed, and b, which the order does not know,
    // follows at the end.
    const QSet<QString> linkedSet(linked.cbegin(), linked.cend());
    QStringList result;
    QSet<QString> placed;
    for (const QString& listed : order) {
        if (linkedSet.contains(listed) && !placed.contains(listed)) {
            result.append(listed);
            placed.insert(listed);
        }
    }
    // This loop does not extend placed, which is why a guid that linked held twice and order did
    // not list would come out twice.
    for (const QString& guid : linked) {
        if (!placed.contains(guid))
            result.append(guid);
    }
    return result;
}

QJsonArray EntityTreeSerialization::exportAll(SerialDocument* document, qint32 entityType, const QStringList& guids,
                                              const Selection& selection)
{
    // One Serializer serves the whole list. Whatever exportEntity() returns is appended, so the
    // array has one element for each guid, at the same index.
    Serializer serializer(document, entityType, selection);
    QJsonArray array;
    for (const QString& guid : guids)
        array.append(serializer.exportEntity(guid));
    return array;
}

const QSet<QString>& EntityTreeSerialization::referenceNames()
{
    using namespace EntityTree;
    // Built on the first call and shared from then on; the language makes this initialisation safe
    // when several session threads arrive at once.
    static const QSet<QString> names{TagsKey, ResponsibleUserKey, CreatorKey, SubscribedUsersKey};
    return names;
}

EntityTreeSerialization::References EntityTreeSerialization::readReferences(Session* session, const QString& guid,
                                                                            const QSet<QString>& names,
                                                                            PropertyAccess& access)
{
    using namespace EntityTree;
    // Names are only looked at here, not consumed; exportReferences() takes them out later. A
    // reference that is not among them stays empty and costs no read.
    References references;
    if (names.contains(TagsKey))
        references.tags = tagGuids(TagServer::SharedFunctionality(session).loadTags(guid));
    if (names.contains(ResponsibleUserKey))
        references.responsibleUser = access.readValue(PropertyIds::ResponsibleUser).toString();
    if (names.contains(CreatorKey))
        references.creator = access.readValue(PropertyIds::Creator).toString();
    if (names.contains(SubscribedUsersKey))
        references.subscribers = linkedGuids(session, guid, LinkTypeIds::Subscription, {EntityTypeIds::User});
    return references;
}

QHash<qint32, EntityTreeSerialization::References> EntityTreeSerialization::readReferencesOf(
    const EntityBatch& entities, qint32 bundleId, const QSet<QString>& names)
{
    using namespace EntityTree;
    // Every entity gets an entry up front, so one without any references is found with empty
    // fields instead of being absent from the result.
    QHash<qint32, References> references;
    for (qint32 entityId : entities.entityIds())
        references.insert(entityId, References());
    // The blocks mirror the branches of readReferences(), and both have to yield the same for an
    // entity. A further kind of reference needs a branch in both, one in exportReferences() and
    // its key in referenceNames().
    if (names.contains(TagsKey)) {
        const QHash<qint32, QJsonArray> tags = TagServer::SharedFunctionality(entities.session()).loadTagsOf(entities);
        for (auto it = tags.cbegin(); it != tags.cend(); ++it)
            references[it.key()].tags = tagGuids(it.value());
    }
    if (names.contains(ResponsibleUserKey)) {
        const QHash<qint32, QString> users = textsOf(entities, bundleId, PropertyIds::ResponsibleUser);
        for (auto it = users.cbegin(); it != users.cend(); ++it)
            references[it.key()].responsibleUser = it.value();
    }
    if (names.contains(CreatorKey)) {
        const QHash<qint32, QString> creators = textsOf(entities, bundleId, PropertyIds::Creator);
        for (auto it = creators.cbegin(); it != creators.cend(); ++it)
            references[it.key()].creator = it.value();
    }
    if (names.contains(SubscribedUsersKey)) {
        // Same link type and entity type as in readReferences(), so that single and batched
        // exports list the same subscribers.
        const LinkBatch::Lists subscribers =
            LinkBatch(entities).read(LinkTypeIds::Subscription, {EntityTypeIds::User});
        for (auto it = subscribers.cbegin(); it != subscribers.cend(); ++it)
            references[it.key()].subscribers = guidsOf(it.value());
    }
    return references;
}

void EntityTreeSerialization::exportReferences(SerialDocument* document, const References& references,
                                               QSet<QString>& names, QJsonObject& result, const Selection& selection)
{
    using namespace EntityTree;
    // consumeProperty() both asks for the name and takes it out, so what remains in names
    // afterwards are the properties still to be exported. A selected key is written even when
    // there is nothing behind it, as [] or {}. The references must therefore have been read with
    // the same names, or a value that exists would be exported as empty.
    if (Serializer::consumeProperty(names, TagsKey))
        result.insert(TagsKey, exportAll(document, EntityTypeIds::Tag, references.tags, selection));
    if (Serializer::consumeProperty(names, ResponsibleUserKey))
        result.insert(ResponsibleUserKey, exportUser(document, references.responsibleUser, selection));
    if (Serializer::consumeProperty(names, CreatorKey))
        result.insert(CreatorKey, exportUser(document, references.creator, selection));
    if (Serializer::consumeProperty(names, SubscribedUsersKey))
        result.insert(SubscribedUsersKey, exportAll(document, EntityTypeIds::User, references.subscribers, selection));
}

void EntityTreeSerialization::exportReferences(SerialDocument* document, const QString& guid, QSet<QString>& names,
                                               QJsonObject& result, PropertyAccess& access,
                                               const Selection& selection)
{
    // The read needs the names before they are consumed. As an argument it is complete before the
    // other overload starts to take them out.
    exportReferences(document, readReferences(document->session(), guid, names, access), names, result, selection);
}

QString EntityTreeSerialization::defaultPriority()
{
    return PriorityDb::instance()->priorityNameFromId(EntityTree::NormalPriorityId);
}

QString EntityTreeSerialization::defaultStatus()
{
    return StatusDb::instance()->statusNameFromId(EntityTree::OpenStatusId);
}

void EntityTreeSerialization::importPriorityAndStatus(QSet<QString>& names, const QJsonObject& object,
                                                      PropertyAccess& access)
{
    using namespace EntityTree;
    // Both values are written in any case. The default stands in for a name that is not selected,
    // not for a value that is missing: with "priority" selected, "status" not, and an empty
    // object, the priority becomes the empty text and the status the default. importRemaining()
    // then fails, unless the instructions set a priority.
    access.writeValue(PropertyIds::Priority, Serializer::consumeProperty(names, PriorityKey)
                                                 ? object.value(PriorityKey).toString()
                                                 : defaultPriority());
    access.writeValue(PropertyIds::Status, Serializer::consumeProperty(names, StatusKey)
                                               ? object.value(StatusKey).toString()
                                               : defaultStatus());
}

bool EntityTreeSerialization::importTags(SerialDocument* document, const QString& guid, QSet<QString>& names,
                                         const QJsonObject& object, const Selection& selection,
                                         const ModifyInstructions& instructions, const char* signature)
{
    using namespace EntityTree;
    // An unselected key counts as success. It also means that the instructions' additions and
    // removals for tags are not applied.
    if (!Serializer::consumeProperty(names, TagsKey))
        return true;
    const QJsonArray tags =
        instructedList(object.value(TagsKey).toArray(), instructions, EntityTypeIds::Tag, TagsKey, {NameKey});
    Serializer serializer(document, EntityTypeIds::Tag, selection);
    QJsonArray collected;
    for (const QJsonValue& tag : tags) {
        // All tags are imported before the first is attached, so a tag that fails here ends the
        // import with none attached to the entity.
        const QString tagGuid = serializer.importEntity(tag.toObject());
        if (tagGuid.isEmpty())
            return false;
        collected.append(QJsonObject{{QStringLiteral("guid"), tagGuid}});
    }
    // Imports make new entities, which carry no tags yet: an empty list has nothing to store,
    // and saveTags would still pay for its order rows.
    if (collected.isEmpty())
        return true;
    try {
        TagServer::SharedFunctionality(document->session()).saveTags(guid, collected);
    } catch (const TagServer::SharedFunctionality::Error& error) {
        // It stops half-way; what it wrote must not outlive the import.
        qDebug() << signature << error.message();
        return false;
    }
    return true;
}

QString EntityTreeSerialization::importUser(SerialDocument* document, const QJsonObject& object,
                                            const Selection& selection)
{
    Session* session = document->session();
    // The right is asked for the importing user, not for the user being named. It decides just how
    // wide a selection the user handler receives; the lookup happens either way.
    const bool mayWriteUsers = AccessValidator::instance()->validateAccess(
        session->userGuid(), AccessTypeIds::WriteUser, session->database());
    return Serializer(document, EntityTypeIds::User, mayWriteUsers ? selection : EntityTree::findOnly(selection))
        .importEntity(object);
}

void EntityTreeSerialization::importResponsibleUser(SerialDocument* document, QSet<QString>& names,
                                                    const QJsonObject& object, PropertyAccess& access,
                                                    const Selection& selection)
{
    using namespace EntityTree;
    if (!Serializer::consumeProperty(names, ResponsibleUserKey))
        return;
    // An export writes {} for an object without responsible user; it names nobody to find.
    const QJsonObject user = object.value(ResponsibleUserKey).toObject();
    // A null or a plain string also becomes an empty object through toObject() and writes nothing.
    // A named but unknown user does get here, and the empty guid that importUser() returns is
    // written.
    if (!user.isEmpty())
        access.writeValue(PropertyIds::ResponsibleUser, importUser(document, user, selection));
}

bool EntityTreeSerialization::importSubscribers(SerialDocument* document, const QString& guid, QSet<QString>& names,
                                                const QJsonObject& object, const Selection& selection,
                                                const ModifyInstructions& instructions)
{
    using namespace EntityTree;
    if (!Serializer::consumeProperty(names, SubscribedUsersKey))
        return true;
    // Removals are matched against the texts in the document, before any user is looked up. One
    // that gives the "name" does not hit an element that carries only the "username" of that user,
    // unless the two texts are equal.
    const QJsonArray subscribers = instructedList(object.value(SubscribedUsersKey).toArray(), instructions,
                                                  EntityTypeIds::User, SubscribedUsersKey, {UsernameKey, NameKey});
    QStringList users;
    for (const QJsonValue& subscriber : subscribers) {
        const QString user = subscriberGuid(document, subscriber.toObject(), selection);
        // Guids are compared, not elements, so a user listed once by "name" and once by "username"
        // is linked once. An element that finds nobody is passed over without failing the import.
        if (!user.isEmpty() && !users.contains(user))
            users.append(user);
    }
    return linkAll(document->session(), LinkTypeIds::Subscription, guid, users);
}

bool EntityTreeSerialization::linkAll(Session* session, qint32 linkType, const QString& source,
                                      const QStringList& targets, const QString& context)
{
    if (targets.isEmpty())
        return true;
    const QPair<bool, QStringList> added =
        LinkServer::SharedFunctionality(session).addLinks(linkType, source, targets, context);
    // The flag alone is not enough, the count has to agree as well: with three targets and two
    // links reported back, the result is false.
    return added.first && added.second.size() == targets.size();
}

bool EntityTreeSerialization::importRemaining(Session* session, const QString& guid, QSet<QString>& names,
                                              QJsonObject object, const ModifyInstructions& instructions,
                                              PropertyAccess& access)
{
    // Adding the key to names makes an instructed property count even if it was not selected or
    // was consumed earlier, so a "priority" given here overrides the one from
    // importPriorityAndStatus(). The object is a copy and the caller's document stays as it was,
    // whereas names is the caller's own set and grows.
    for (auto it = instructions.setProperties.cbegin(); it != instructions.setProperties.cend(); ++it) {
        names.insert(it.key());
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    Serializer::importProperties(names, object, access);
    // The values are read back from the access instead of being looked up in the object, so a
    // value that was offered but not stored is noticed too, as are the defaults written earlier.
    if (access.readValue(PropertyIds::Name).toString().isEmpty()
        || access.readValue(PropertyIds::Priority).toString().isEmpty()
        || access.readValue(PropertyIds::Status).toString().isEmpty())
        return false;
    // Every import makes the entity it fills: no link leads to it yet.
    Utility::SqlUtil(session).touchCreatedEntity(guid, session->userGuid());
    return true;
}

bool EntityTreeSerialization::lacksRequiredValue(const QSet<QString>& selected, const QJsonObject& object,
                                                 const ModifyInstructions& instructions)
{
    using namespace EntityTree;
    // The instructions' values are written last, over the object's.
    if (!instructions.setProperties.contains(NameKey)) {
        const QJsonValue name = object.value(NameKey);
        // Only what is certain to end up empty is refused. A name given as the number 7 is neither
        // missing, null nor an empty string, so it passes and is left to the reading back in
        // importRemaining().
        if (!selected.contains(NameKey) || name.isUndefined() || name.isNull()
            || (name.isString() && name.toString().isEmpty()))
            return true;
    }
    // Unselected, the two take the defaults "normal" and "open"; selected, their text is written.
    for (const QString& key : {PriorityKey, StatusKey}) {
        // Uses the same toString() as importPriorityAndStatus(), so the two agree: a selected
        // priority given as the number 2 reads as empty text and is refused here, since empty text
        // is what would be written.
        if (selected.contains(key) && !instructions.setProperties.contains(key)
            && object.value(key).toString().isEmpty())
            return true;
    }
    return false;
}

} // namespace AppServer
