/*
 * Declares the numbered vocabulary of the application: entity, access, link, status, priority,
 * action and class types. Each create function first lets BarebonesApplication fill the list it is
 * handed and then appends its own entries, so the additions stand behind whatever the base has put
 * there. The objects are allocated with new and handed over through the list; no code here deletes
 * them. The tables refer to each other by plain number: an entity type names its write access
 * type, a status its entity types. An id must therefore change on both sides together.
 */
#include "orvoapplication.h"

#include "accesstype.h"
#include "actiontype.h"
#include "classtype.h"
#include "entitytype.h"
#include "linktype.h"
#include "prioritytype.h"
#include "statustype.h"

using namespace AppServer;

namespace {

// Entity type ids that the status weights refer to.
constexpr qint32 TaskEntity = 7;
// These constants repeat ids from createEntityTypes(), and the compiler does not compare the two.
// OfferEntity, for example, has to stay 15 as long as "offer" is declared with 15, or the offer
// weights would attach to another entity type.
constexpr qint32 ProjectEntity = 8;
constexpr qint32 InvoiceEntity = 14;
constexpr qint32 OfferEntity = 15;
constexpr qint32 BoardColumnEntity = 23;

// Passes the option as the name too, so a forward type is called exactly what is stored.
LinkType* forwardLink(qint32 id, const QString& option)
{
    return new LinkType(id, option, option, LinkType::Forward);
}

// Takes the option of its forward partner, because that text is what joins the pair: id 12 is
// named "blocked" but carries "blocking", the option of id 11. A misspelt option would compile and
// leave the reverse type without a partner.
LinkType* reverseLink(qint32 id, const QString& name, const QString& option)
{
    return new LinkType(id, name, option, LinkType::Reverse);
}

} // namespace

OrvoApplication::OrvoApplication() = default;

OrvoApplication::~OrvoApplication() = default;

void OrvoApplication::createServerModules(QList<ServerModule*>& modules)
{
    BarebonesApplication::createServerModules(modules);
    // None of the domain modules is built into the server yet; see the header for their order.
}

// The write access numbers are ids of access types: "task" has 10, which createAccessTypes() names
// "write_task", "project" has 9 for "write_project", and "invoice" has 11 for "write_invoice". The
// 2 of "customer" is not among the ids added there.
void OrvoApplication::createEntityTypes(QList<EntityType*>& types)
{
    // The ids appended below fill 7 to 23 without a gap, though not in list order. A further type
    // needs a number outside that range which the base does not use either.
    BarebonesApplication::createEntityTypes(types);
    // Arguments: id, name, write access type, display flag. Only tasks and projects get display
    // numbers; "customer" and "lineItem" precede "invoice" although their ids are higher.
    types << new EntityType(7, QStringLiteral("task"), 10, 1)
          << new EntityType(8, QStringLiteral("project"), 9, 1)
          << new EntityType(9, QStringLiteral("timeEffort"), 0, 0)
          << new EntityType(10, QStringLiteral("mail"), 0, 0)
          << new EntityType(11, QStringLiteral("action"), 0, 0)
          << new EntityType(12, QStringLiteral("event"), 0, 0)
          << new EntityType(13, QStringLiteral("note"), 0, 0)
          << new EntityType(17, QStringLiteral("customer"), 2, 0)
          << new EntityType(16, QStringLiteral("lineItem"), 11, 0)
          << new EntityType(14, QStringLiteral("invoice"), 11, 0)
          << new EntityType(15, QStringLiteral("offer"), 11, 0)
          << new EntityType(18, QStringLiteral("business"), 11, 0)
          << new EntityType(19, QStringLiteral("calendar"), 0, 0)
          << new EntityType(20, QStringLiteral("alarm"), 0, 0)
          << new EntityType(21, QStringLiteral("publish"), 0, 0)
          << new EntityType(22, QStringLiteral("board"), 0, 0)
          << new EntityType(23, QStringLiteral("boardColumn"), 0, 0);
}

void OrvoApplication::createAccessTypes(QList<AccessType*>& types)
{
    BarebonesApplication::createAccessTypes(types);
    // These three ids are what the third argument in createEntityTypes() refers to. Renumbering
    // one here without changing it there would put the entity types under a different access type.
    types << new AccessType(9, QStringLiteral("write_project"))
          << new AccessType(10, QStringLiteral("write_task"))
          << new AccessType(11, QStringLiteral("write_invoice"));
}

// The ids run without a gap from 11 to 36 and form thirteen pairs, such as 35 "branch" with 36
// "refByBranch".
void OrvoApplication::createLinkTypes(QList<LinkType*>& types)
{
    BarebonesApplication::createLinkTypes(types);
    // Odd ids name the stored option itself, the following even id reads it from the other
    // end. "controllinFor" is spelled that way in stored data and by clients; keep it.
    types << forwardLink(11, QStringLiteral("blocking"))
          << reverseLink(12, QStringLiteral("blocked"), QStringLiteral("blocking"))
          << forwardLink(13, QStringLiteral("initiation"))
          << reverseLink(14, QStringLiteral("initiationFor"), QStringLiteral("initiation"))
          << forwardLink(15, QStringLiteral("planning"))
          << reverseLink(16, QStringLiteral("planningFor"), QStringLiteral("planning"))
          << forwardLink(17, QStringLiteral("implementation"))
          << reverseLink(18, QStringLiteral("implementationFor"), QStringLiteral("implementation"))
          << forwardLink(19, QStringLiteral("controlling"))
          << reverseLink(20, QStringLiteral("controllinFor"), QStringLiteral("controlling"))
          << forwardLink(21, QStringLiteral("closing"))
          << reverseLink(22, QStringLiteral("closingFor"), QStringLiteral("closing"))
          << forwardLink(23, QStringLiteral("effort"))
          << reverseLink(24, QStringLiteral("refByEffort"), QStringLiteral("effort"))
          << forwardLink(25, QStringLiteral("meeting"))
          << reverseLink(26, QStringLiteral("refByMeeting"), QStringLiteral("meeting"))
          << forwardLink(27, QStringLiteral("event"))
          << reverseLink(28, QStringLiteral("refByEvent"), QStringLiteral("event"))
          << forwardLink(29, QStringLiteral("notification"))
          << reverseLink(30, QStringLiteral("refByNotification"), QStringLiteral("notification"))
          << forwardLink(31, QStringLiteral("begin"))
          << reverseLink(32, QStringLiteral("refByBegin"), QStringLiteral("begin"))
          << forwardLink(33, QStringLiteral("end"))
          << reverseLink(34, QStringLiteral("refByEnd"), QStringLiteral("end"))
          << forwardLink(35, QStringLiteral("branch"))
          << reverseLink(36, QStringLiteral("refByBranch"), QStringLiteral("branch"));
}

// Ranks count separately for each entity type, and two statuses may share one. Offers run open 1,
// pending 2, review 3, deprecated 4, rejected 5, commissioned 6, while for tasks pending and
// deferred both have rank 2. "overdue" shares rank 4 among the invoices with the status of id 1.
void OrvoApplication::createStatusTypes(QList<StatusType*>& types)
{
    BarebonesApplication::createStatusTypes(types);
    // The base's user statuses also serve invoices; match them by id, whatever else the list
    // already holds.
    for (StatusType* status : qAsConst(types)) {
        // Changes the base's own objects in place through their pointers; qAsConst only keeps the
        // loop from detaching the list. If the list holds no status 1 or 2, nothing is mapped and
        // nothing is reported.
        if (status->id == 1)
            status->addWeightMapping(InvoiceEntity, 4);
        else if (status->id == 2)
            status->addWeightMapping(InvoiceEntity, 2);
    }

    // A weight above 0 makes the status valid for that entity type and is its sort rank there.
    // "planned" carries no weight, so it is valid nowhere.
    types << new StatusType(3, QStringLiteral("open"),
                            {{TaskEntity, 1}, {ProjectEntity, 1}, {InvoiceEntity, 1},
                             {OfferEntity, 1}, {BoardColumnEntity, 1}})
          << new StatusType(4, QStringLiteral("closed"),
                            {{TaskEntity, 6}, {ProjectEntity, 4}, {BoardColumnEntity, 6}})
          << new StatusType(5, QStringLiteral("planned"))
          << new StatusType(6, QStringLiteral("pending"),
                            {{TaskEntity, 2}, {ProjectEntity, 2}, {InvoiceEntity, 2},
                             {OfferEntity, 2}, {BoardColumnEntity, 2}})
          << new StatusType(7, QStringLiteral("review"),
                            {{TaskEntity, 3}, {InvoiceEntity, 3}, {OfferEntity, 3},
                             {BoardColumnEntity, 3}})
          << new StatusType(8, QStringLiteral("paused"),
                            {{TaskEntity, 4}, {ProjectEntity, 3}, {BoardColumnEntity, 4}})
          << new StatusType(9, QStringLiteral("deferred"), {{TaskEntity, 2}, {BoardColumnEntity, 2}})
          << new StatusType(10, QStringLiteral("deprecated"),
                            {{TaskEntity, 7}, {ProjectEntity, 5}, {InvoiceEntity, 5},
                             {OfferEntity, 4}, {BoardColumnEntity, 7}})
          << new StatusType(11, QStringLiteral("rejected"), {{OfferEntity, 5}})
          << new StatusType(12, QStringLiteral("overdue"), {{InvoiceEntity, 4}})
          << new StatusType(13, QStringLiteral("paid"), {{InvoiceEntity, 7}})
          << new StatusType(14, QStringLiteral("uncollectable"), {{InvoiceEntity, 6}})
          << new StatusType(15, QStringLiteral("commissioned"), {{OfferEntity, 6}});
}

// Id and weight agree here but do different work: the id identifies, the weight ranks. A priority
// between "normal" and "high" would take a new id such as 5 and weight 3, moving "high" to 4 and
// "critical" to 5 while their ids stay.
void OrvoApplication::createPriorityTypes(QList<PriorityType*>& types)
{
    BarebonesApplication::createPriorityTypes(types);
    // Id 0 has to stay unused, since PriorityDb::priorityIdFromName() answers 0 for an unknown
    // name.
    types << new PriorityType(1, QStringLiteral("low"), 1)
          << new PriorityType(2, QStringLiteral("normal"), 2)
          << new PriorityType(3, QStringLiteral("high"), 3)
          << new PriorityType(4, QStringLiteral("critical"), 4);
}

void OrvoApplication::createActionTypes(QList<ActionType*>& types)
{
    BarebonesApplication::createActionTypes(types);
    types << new ActionType(1, QStringLiteral("display"))
          << new ActionType(2, QStringLiteral("email"));
}

// Ids count separately for each kind of type: 1 is "confidential" here, "display" among the
// actions and "low" among the priorities. An id therefore means nothing without its kind.
void OrvoApplication::createClassTypes(QList<ClassType*>& types)
{
    BarebonesApplication::createClassTypes(types);
    types << new ClassType(1, QStringLiteral("confidential"))
          << new ClassType(2, QStringLiteral("private"))
          << new ClassType(3, QStringLiteral("public"))
          << new ClassType(4, QStringLiteral("allProjects"))
          << new ClassType(5, QStringLiteral("currentUser"));
}

void OrvoApplication::createProperties(QList<AppServer::Property*>& properties)
{
    BarebonesApplication::createProperties(properties);
    // The planning domain's properties join here, after the base's.
}

void OrvoApplication::createBundles(QList<AppServer::PropertyBundle*>& bundles)
{
    BarebonesApplication::createBundles(bundles);
    // The planning domain's bundles join here, after the base's.
}
