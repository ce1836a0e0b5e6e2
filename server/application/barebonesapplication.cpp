/*
 * Supplies the base rows of the schema. The create methods append newly allocated objects to the
 * caller's list and keep no copy. The lists refer to one another by number: an entity type gives
 * the id of its write access type, a bundle gives the ids of its entity type and properties, and a
 * status weight is keyed by entity type id. A changed id must therefore be followed through all
 * these methods and through the derived application, which appends to the same lists. The
 * remaining methods register the picture handler for users and pass database creation and upgrades
 * on to DbUpgradeSteps.
 */
#include "barebonesapplication.h"

#include "files/fileserver.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "migrations/dbupgradesteps.h"
#include "push/pusheventsserver.h"
#include "settings/settingsserver.h"
#include "snapshot/snapshotserver.h"
#include "tags/tagserver.h"
#include "templating/templatingserver.h"
#include "users/accessrightsserver.h"
#include "users/groupserver.h"
#include "users/userserver.h"

#include "catalogueentries.h"
#include "files/filehandler.h"
#include "files/useravatarfilehandler.h"
#include "properties/baseproperties.h"
#include "schema/accesstype.h"
#include "schema/actiontype.h"
#include "schema/applicationids.h"
#include "schema/classtype.h"
#include "schema/entitytype.h"
#include "schema/fieldvalueproperty.h"
#include "schema/linktype.h"
#include "schema/optionproperty.h"
#include "schema/prioritytype.h"
#include "schema/propertybundle.h"
#include "schema/propertyids.h"
#include "schema/propertyref.h"
#include "schema/statusproperty.h"
#include "schema/statustype.h"
#include "schema/unboundproperty.h"

#include <utility>

namespace AppServer {

// Fills no list. A virtual create method called from here would run the base version, because the
// derived part of the object does not exist yet, and the application's own entries would be left
// out.
BarebonesApplication::BarebonesApplication() = default;

// The class has no data members, so there is nothing to release; the objects made by the create
// methods belong to the lists they were appended to.
BarebonesApplication::~BarebonesApplication() = default;

// Only appends, so whatever the list already holds stays in front. Starting from an empty list,
// the eleven modules take the positions 0 to 10, and the derived application's modules follow from
// 11 on.
void BarebonesApplication::createServerModules(QList<ServerModule*>& modules)
{
    // "pushEvents" always comes first; the other base modules follow as they are built (see the
    // header for their order).
    modules.append(new PushEventsServer);
    modules.append(new UserServer);
    modules.append(new FileServer);
    modules.append(new TagServer);
    modules.append(new GenericServer);
    modules.append(new SettingsServer);
    modules.append(new GroupServer);
    modules.append(new AccessRightsServer);
    modules.append(new TemplatingServer);
    modules.append(new LinkServer);
    modules.append(new SnapshotServer);
}

// The third argument is an id from createAccessTypes: "user" has 2 and so needs "write_user",
// "tag" has 5 for "write_tags", "group" 3 for "write_groups" and "template" 4 for
// "write_template". The types with 0 point to the entry with the empty name. Renumbering an access
// type without changing this list would tie a type to another right.
void BarebonesApplication::createEntityTypes(QList<EntityType*>& types)
{
    // Arguments: id, name, write access type, display flag. "file" and "snapshot" follow
    // "template" although their ids are lower.
    types << new EntityType(0, QStringLiteral("any"), 0, 0)
          << new EntityType(1, QStringLiteral("user"), 2, 0)
          << new EntityType(3, QStringLiteral("tag"), 5, 0)
          << new EntityType(4, QStringLiteral("group"), 3, 0)
          << new EntityType(5, QStringLiteral("template"), 4, 0)
          << new EntityType(2, QStringLiteral("file"), 0, 0)
          << new EntityType(6, QStringLiteral("snapshot"), 0, 0);
}

// The ids need not be contiguous, because entity types refer to them by value and not by position:
// "read_context" has id 7 but stands at index 6. The derived application continues with 9, so a
// new base entry must stay clear of its ids.
void BarebonesApplication::createAccessTypes(QList<AccessType*>& types)
{
    // Id 6 is deliberately unused; the ids are constants that stored code relies on.
    types << new AccessType(0, QStringLiteral(""))
          << new AccessType(1, QStringLiteral("login"))
          << new AccessType(2, QStringLiteral("write_user"))
          << new AccessType(3, QStringLiteral("write_groups"))
          << new AccessType(4, QStringLiteral("write_template"))
          << new AccessType(5, QStringLiteral("write_tags"))
          << new AccessType(7, QStringLiteral("read_context"))
          << new AccessType(8, QStringLiteral("write_context"));
}

// Apart from type 0, the types come in pairs that share one stored option and differ in direction.
// "child" (1) and "parent" (2) both name the option "child", so a single stored relation can be
// read from either end. A new kind of link needs both halves, with the option spelled the same in
// each.
void BarebonesApplication::createLinkTypes(QList<LinkType*>& types)
{
    // Type 0 stands for "no link type": an empty name and a null option, so that a lookup of
    // an unknown name (answered with 0) never reaches a stored option.
    types << new LinkType(0, QStringLiteral(""), QString(), LinkType::Forward)
          << new LinkType(1, QStringLiteral("child"), QStringLiteral("child"), LinkType::Forward)
          << new LinkType(2, QStringLiteral("parent"), QStringLiteral("child"), LinkType::Reverse)
          << new LinkType(3, QStringLiteral("related"), QStringLiteral("related"), LinkType::Forward)
          << new LinkType(4, QStringLiteral("relatedBy"), QStringLiteral("related"), LinkType::Reverse)
          << new LinkType(5, QStringLiteral("group"), QStringLiteral("group"), LinkType::Forward)
          << new LinkType(6, QStringLiteral("refByGroup"), QStringLiteral("group"), LinkType::Reverse)
          << new LinkType(7, QStringLiteral("subscription"), QStringLiteral("subscription"),
                          LinkType::Forward)
          << new LinkType(8, QStringLiteral("subscribedTo"), QStringLiteral("subscription"),
                          LinkType::Reverse)
          << new LinkType(9, QStringLiteral("favorite"), QStringLiteral("favorite"), LinkType::Forward)
          << new LinkType(10, QStringLiteral("favoritedBy"), QStringLiteral("favorite"),
                          LinkType::Reverse);
}

// The derived application finds these two objects again by the ids 1 and 2 and adds invoice
// weights to them. Other ids here would leave invoices without those statuses, and no error would
// show it.
void BarebonesApplication::createStatusTypes(QList<StatusType*>& types)
{
    // Each inner pair is an entity type id and the weight of the status for that type. For users
    // "active" has 1 and "inactive" has 2, so active users rank first.
    types << new StatusType(1, QStringLiteral("active"), {{EntityTypeIds::User, 1}})
          << new StatusType(2, QStringLiteral("inactive"), {{EntityTypeIds::User, 2}});
}

// Does nothing to the list, but the derived override calls it first, so an entry added here would
// stand ahead of the application's. Its id would have to differ from 1 to 4, which the application
// uses.
void BarebonesApplication::createPriorityTypes(QList<PriorityType*>& types)
{
    // Keeps the parameter named without a compiler warning about its not being used.
    Q_UNUSED(types)
}

// As with the priorities, the derived override calls this before adding its own entries; the ids 1
// and 2 are used there.
void BarebonesApplication::createActionTypes(QList<ActionType*>& types)
{
    Q_UNUSED(types)
}

// Called first by the derived override too, which uses the ids 1 to 5 for its class types.
void BarebonesApplication::createClassTypes(QList<ClassType*>& types)
{
    Q_UNUSED(types)
}

// Three kinds of entry are mixed here. A stored one is bound to a table and a value type, a
// computed one works through the functions it is given, and status, priority, action and class
// have property classes of their own. A null function leaves that direction out: "creator" has no
// write function, and "password" has only a write function.
void BarebonesApplication::createProperties(QList<Property*>& properties)
{
    using namespace Catalogue;
    namespace P = PropertyIds;
    // The table name is part of the stored schema and often differs from the property name:
    // "annotation" is kept in field_explanation_data and "value" in field_valueunit_data. Renaming
    // a property must leave its table string alone. A fifth argument to computed is the batch
    // read, as for "tags" or "color".
    properties
               << computed(P::Id, QStringLiteral("id"), &readPropertyId, nullptr)
               << computed(P::DisplayId, QStringLiteral("displayId"), &readPropertyDisplayId, nullptr)
               << computed(P::Creator, QStringLiteral("creator"), &readPropertyCreator, nullptr)
               << computed(P::CreatorType, QStringLiteral("creatorType"), &readPropertyCreatorType, nullptr)
               << computed(P::CreationDate, QStringLiteral("creationDate"), &readPropertyCreationDate, nullptr)
               << computed(P::EntityType, QStringLiteral("entityType"), &readPropertyType, nullptr)
               << new StatusProperty(P::Status, QStringLiteral("status"))
               << stored(P::StatusHistory, QStringLiteral("statusHistory"), QStringLiteral("field_status_history"), FieldValueProperty::Json)
               << computed(P::ResponsibleUser, QStringLiteral("responsibleUser"), &readPropertyResponsibleUser, &writePropertyResponsibleUser, &readPropertiesResponsibleUser)
               << new OptionProperty(P::Priority, QStringLiteral("priority"), QStringLiteral("priority"))
               << computed(P::Color, QStringLiteral("color"), &readPropertyColor, &writePropertyColor, &readPropertiesColor)
               << computed(P::Favorited, QStringLiteral("favorited"), &readPropertyFavorited, nullptr, &readPropertiesFavorited)
               << computed(P::Subscribed, QStringLiteral("subscribed"), &readPropertySubscribed, nullptr, &readPropertiesSubscribed)
               << computed(P::Ancestry, QStringLiteral("ancestry"), &readPropertyAncestry, nullptr, &readPropertiesAncestry)
               << stored(P::Name, QStringLiteral("name"), QStringLiteral("field_name_data"), FieldValueProperty::Standard)
               << stored(P::Annotation, QStringLiteral("annotation"), QStringLiteral("field_explanation_data"), FieldValueProperty::Standard)
               << stored(P::PrivateObject, QStringLiteral("privateObject"), QStringLiteral("field_private_data"), FieldValueProperty::Boolean)
               << stored(P::LastModifiedTime, QStringLiteral("lastModifiedTime"), QStringLiteral("field_lastmodifiedtime_data"), FieldValueProperty::DateTime)
               << computed(P::LastModifiedWriter, QStringLiteral("lastModifiedWriter"), &readPropertyLastModifiedWriter, nullptr)
               << computed(P::LastModifiedTimePrivate, QStringLiteral("lastModifiedTimePrivate"), &readPropertyLastModifiedTimePrivate, nullptr)
               << stored(P::SnapshotData, QStringLiteral("snapshotData"), QStringLiteral("field_snapshot_content_data"), FieldValueProperty::Standard)
               << computed(P::Password, QStringLiteral("password"), nullptr, &writePropertyPassword)
               << stored(P::Firstname, QStringLiteral("firstname"), QStringLiteral("field_firstname_data"), FieldValueProperty::Standard)
               << stored(P::Lastname, QStringLiteral("lastname"), QStringLiteral("field_lastname_data"), FieldValueProperty::Standard)
               << computed(P::UserAvatarGuid, QStringLiteral("userAvatarGuid"), &readPropertyUserAvatarGuid, nullptr)
               << computed(P::UserAvatarPortraitGuid, QStringLiteral("userAvatarPortraitGuid"), &readPropertyUserAvatarPortraitGuid, nullptr)
               << computed(P::UserAvatarFullGuid, QStringLiteral("userAvatarFullGuid"), &readPropertyUserAvatarFullGuid, nullptr)
               << stored(P::Email, QStringLiteral("email"), QStringLiteral("field_email_data"), FieldValueProperty::Standard)
               << computed(P::IsAdmin, QStringLiteral("isAdmin"), &readPropertyIsAdmin, nullptr)
               << computed(P::Username, QStringLiteral("username"), &readPropertyUsername, &writePropertyUsername)
               << computed(P::FileSize, QStringLiteral("fileSize"), &readPropertyFileSize, nullptr)
               << computed(P::FileExtension, QStringLiteral("fileExtension"), &readPropertyFileExtension, nullptr)
               << computed(P::FileParent, QStringLiteral("fileParent"), &readPropertyFileParent, nullptr)
               << stored(P::Value, QStringLiteral("value"), QStringLiteral("field_valueunit_data"), FieldValueProperty::Standard)
               << computed(P::Parent, QStringLiteral("parent"), &readPropertyParent, &writePropertyParent)
               << computed(P::SubscribedUsers, QStringLiteral("subscribedUsers"), &readPropertySubscribedUsers, &writePropertySubscribedUsers, &readPropertiesSubscribedUsers)
               << computed(P::Tags, QStringLiteral("tags"), &readPropertyTags, &writePropertyTags, &readPropertiesTags)
               << stored(P::Archived, QStringLiteral("archived"), QStringLiteral("field_archived_data"), FieldValueProperty::Boolean)
               << new OptionProperty(P::Action, QStringLiteral("action"), QStringLiteral("action"))
               << stored(P::Transparent, QStringLiteral("transparent"), QStringLiteral("field_transparent_data"), FieldValueProperty::Boolean)
               << new OptionProperty(P::Class, QStringLiteral("class"), QStringLiteral("class"))
               << stored(P::ContentHash, QStringLiteral("contentHash"), QStringLiteral("field_contenthash_data"), FieldValueProperty::Standard)
               << stored(P::LastLogin, QStringLiteral("lastLogin"), QStringLiteral("field_lastlogin_data"), FieldValueProperty::Standard)
               << stored(P::LastLogout, QStringLiteral("lastLogout"), QStringLiteral("field_lastlogout_data"), FieldValueProperty::Standard);
}

// The right belongs to the reference, not to the property: "name" is writable in the file bundle
// but only readable in the tag bundle. Bundle ids and entity type ids are separate numbers that
// agree for the first three entries only; the snapshot bundle is 4, while its entity type is 6.
// Each R or W call makes a new reference, so no two bundles share one.
void BarebonesApplication::createBundles(QList<PropertyBundle*>& bundles)
{
    using namespace Catalogue;
    namespace P = PropertyIds;
    // Arguments: id, name, entity type id, references in client order.
    bundles
            << new PropertyBundle(1, QStringLiteral("user"), 1,
                                   {R(P::EntityType), W(P::Password), W(P::Username), W(P::Firstname),
                                    W(P::Lastname), R(P::IsAdmin), W(P::Email), W(P::Annotation),
                                    R(P::CreationDate), R(P::Creator), R(P::UserAvatarGuid),
                                    R(P::UserAvatarPortraitGuid), R(P::UserAvatarFullGuid),
                                    R(P::LastLogin), R(P::LastLogout), W(P::Archived)})
            << new PropertyBundle(2, QStringLiteral("file"), 2,
                                   {R(P::EntityType), W(P::Name), R(P::CreationDate),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), R(P::FileSize), R(P::FileExtension),
                                    R(P::FileParent), R(P::ContentHash)})
            << new PropertyBundle(3, QStringLiteral("tag"), 3,
                                   {R(P::EntityType), R(P::Name), R(P::LastModifiedTime),
                                    R(P::LastModifiedTimePrivate), R(P::LastModifiedWriter)})
            << new PropertyBundle(4, QStringLiteral("snapshot"), 6,
                                   {R(P::EntityType), W(P::Name), R(P::CreationDate), R(P::Creator),
                                    R(P::SnapshotData)});
}

// Factories are kept per entity type id, so the derived application can add its own types after
// calling this without touching the entry for users.
void BarebonesApplication::configureFileHandler(FileHandler& handlers)
{
    // Runs first, so that the entry set for users below is the later one and stays in force.
    Application::configureFileHandler(handlers);
    // The lambda captures nothing and makes a new handler at each call, so handlers made by it
    // share no state.
    handlers.setFactory(EntityTypeIds::User, FileHandler::avatarFactory([] {
        return QSharedPointer<IFileHandler>(new UserAvatarFileHandler);
    }));
}

// The template database, the scripts and the code steps all come from the same class, so a schema
// change has one place to be made. The object is a temporary that lives for this one call.
QByteArray BarebonesApplication::barebonesDb() const
{
    return DbUpgradeSteps().barebonesDb();
}

// The version goes through unchanged, and whatever script comes back for it is returned as it is.
QString BarebonesApplication::getDbUpdateSqlScript(int version) const
{
    return DbUpgradeSteps().getDbUpdateSqlScript(version);
}

// The result is passed on unchanged, so a false from the step reaches the caller. As the
// DbUpgradeSteps object is new at each call, a step cannot leave anything in it for the next
// version.
bool BarebonesApplication::runDbUpdateCode(Database* db, int version)
{
    return DbUpgradeSteps().runDbUpdateCode(db, version);
}

} // namespace AppServer
