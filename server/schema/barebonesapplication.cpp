#include "barebonesapplication.h"

#include "accesstype.h"
#include "actiontype.h"
#include "classtype.h"
#include "entitytype.h"
#include "linktype.h"
#include "prioritytype.h"
#include "statustype.h"

namespace AppServer {

namespace {

// Entity type ids that the base's status weights refer to.
constexpr qint32 UserEntity = 1;

} // namespace

BarebonesApplication::BarebonesApplication() = default;

BarebonesApplication::~BarebonesApplication() = default;

void BarebonesApplication::createServerModules(QList<ServerModule*>& modules)
{
    // None of the base modules is built into the server yet; see the header for their order.
    Q_UNUSED(modules)
}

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

void BarebonesApplication::createStatusTypes(QList<StatusType*>& types)
{
    types << new StatusType(1, QStringLiteral("active"), {{UserEntity, 1}})
          << new StatusType(2, QStringLiteral("inactive"), {{UserEntity, 2}});
}

void BarebonesApplication::createPriorityTypes(QList<PriorityType*>& types)
{
    Q_UNUSED(types)
}

void BarebonesApplication::createActionTypes(QList<ActionType*>& types)
{
    Q_UNUSED(types)
}

void BarebonesApplication::createClassTypes(QList<ClassType*>& types)
{
    Q_UNUSED(types)
}

void BarebonesApplication::createProperties(QList<Property*>& properties)
{
    // The base catalogue (users, groups, tags, templates, files, snapshots) joins here.
    Q_UNUSED(properties)
}

void BarebonesApplication::createBundles(QList<PropertyBundle*>& bundles)
{
    // The base bundles join here, once their properties are declared.
    Q_UNUSED(bundles)
}

} // namespace AppServer
