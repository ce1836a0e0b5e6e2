/*
 * Extends the base schema with tasks, projects, invoicing, calendars and boards. Each create
 * method calls its base version first and then appends, so the base entries keep their places and
 * ids. Two methods also change base objects: createStatusTypes adds invoice weights to the user
 * statuses, and createBundles adds calendar and invitation references to the user bundle. The
 * lists are tied together by id, so entity types, access types, weights and bundles must be
 * changed together. The configure methods then install the rule that limits a task to one project,
 * the calendar cache's hook on relation changes and the picture handlers.
 */
#include "orvoapplication.h"
#include "core/accountcommands.h"

#include "catalogueentries.h"
#include "actions/actionserver.h"
#include "boards/boardserver.h"
#include "business/businessserver.h"
#include "business/customerserver.h"
#include "business/invoiceserver.h"
#include "calendar/calendarserver.h"
#include "calendar/icalcache.h"
#include "db/preparedquery.h"
#include "files/customeravatarfilehandler.h"
#include "files/filehandler.h"
#include "messaging/mailserver.h"
#include "messaging/noteserver.h"
#include "projects/projectserver.h"
#include "properties/invoicenumberproperties.h"
#include "properties/invoicerelationproperties.h"
#include "properties/invoicetotalproperties.h"
#include "properties/lineitemproperties.h"
#include "properties/orvoproperties.h"
#include "publish/publishserver.h"
#include "relations/linkrestrictions.h"
#include "schema/accesstype.h"
#include "schema/actiontype.h"
#include "schema/classtype.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "schema/fieldvalueproperty.h"
#include "schema/linktype.h"
#include "schema/prioritytype.h"
#include "schema/propertybundle.h"
#include "schema/propertyids.h"
#include "schema/propertyref.h"
#include "schema/relationchanges.h"
#include "schema/statustype.h"
#include "schema/unboundproperty.h"
#include "tasks/taskserver.h"
#include "timetracking/controllingserver.h"
#include "timetracking/timeeffortserver.h"
#include "wbs/wbsserver.h"

#include <utility>

using namespace AppServer;

namespace {

// Entity type ids that the status weights refer to.
constexpr qint32 TaskEntity = 7;
// Used beyond the weights: projectTaskRules compares the link's source with it, and taskHasProject
// turns it into the type name for its statement. It must equal the id of "project" in
// createEntityTypes.
constexpr qint32 ProjectEntity = 8;
// Must equal the id of "invoice" in createEntityTypes. The base statuses 1 and 2 receive weights
// under this id as well.
constexpr qint32 InvoiceEntity = 14;
// Offers need a key of their own because their ranks differ from those of invoices: "deprecated"
// is 4 for an offer but 5 for an invoice.
constexpr qint32 OfferEntity = 15;
// In each status below, board columns have the same weight as tasks, or neither has one, so both
// offer the same statuses in the same order. A change to a task weight breaks this unless the
// column weight follows.
constexpr qint32 BoardColumnEntity = 23;

// A bundle id, not an entity type id; for users both happen to be 1. createBundles uses it to find
// the bundle that the base made.
constexpr qint32 UserBundle = 1;

using namespace AppServer::Catalogue;

// Passes the option as the name too, so the link type is called exactly what is stored.
// forwardLink(11, "blocking") gives the name "blocking", the option "blocking" and the direction
// Forward.
LinkType* forwardLink(qint32 id, const QString& option)
{
    return new LinkType(id, option, option, LinkType::Forward);
}

// The name is free, but the option must match that of the forward partner letter for letter, or
// the two would refer to different stored relations. reverseLink(12, "blocked", "blocking") reads
// the relations of type 11 from their other end.
LinkType* reverseLink(qint32 id, const QString& name, const QString& option)
{
    return new LinkType(id, name, option, LinkType::Reverse);
}

} // namespace

// Adds no entries; the lists are filled only when the create methods are called on the finished
// object, where the overrides below take effect.
OrvoApplication::OrvoApplication() = default;

// Has no work of its own, as the modules and schema objects made below are handed over through the
// lists.
OrvoApplication::~OrvoApplication() = default;

// Fourteen domain modules follow the eleven of the base. With an empty list at the start,
// TaskServer is at index 11 and BoardServer at 24; a module inserted in between moves all later
// ones by one.
void OrvoApplication::createServerModules(QList<ServerModule*>& modules)
{
    // Has to come before the appends, because the base puts PushEventsServer in front and that
    // module must stay first.
    BarebonesApplication::createServerModules(modules);
    // The domain modules built so far, at their places in the order the header gives.
    modules.append(new TaskServer);
    modules.append(new ProjectServer);
    modules.append(new MailServer);
    modules.append(new TimeEffortServer);
    modules.append(new ActionServer);
    modules.append(new ControllingServer);
    modules.append(new WbsServer);
    modules.append(new NoteServer);
    modules.append(new InvoiceServer);
    modules.append(new BusinessServer);
    modules.append(new CustomerServer);
    modules.append(new CalendarServer);
    modules.append(new PublishServer);
    modules.append(new BoardServer);
}

// The third argument is an access type id from either list. Tasks (7) use 10, "write_task", and
// projects (8) use 9, "write_project", so the two numbers run in opposite order. Line items,
// invoices, offers and businesses share 11, "write_invoice", while customers use 2, the base's
// "write_user". The remaining types have 0, the access type with the empty name.
void OrvoApplication::createEntityTypes(QList<EntityType*>& types)
{
    // The base uses the ids 0 to 6, so the application starts at 7. The same ids return as plain
    // numbers in the bundles and as constants for weights, link rules and file handlers.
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

// Continues the base's ids, which end at 8. Each right added here is referred to by number in
// createEntityTypes, so a new id has to be entered there as well before it guards any type.
void OrvoApplication::createAccessTypes(QList<AccessType*>& types)
{
    // Also brings in "write_user" (2), which the customer type relies on.
    BarebonesApplication::createAccessTypes(types);
    // One right may cover several types: 11 is the write access of invoices, offers, line items
    // and businesses alike, so whoever holds it can write all four.
    types << new AccessType(9, QStringLiteral("write_project"))
          << new AccessType(10, QStringLiteral("write_task"))
          << new AccessType(11, QStringLiteral("write_invoice"));
}

// Adds thirteen pairs with the ids 11 to 36. A new pair should take the next odd id for the
// forward type and the even id after it for the reverse one, which keeps the pattern of the list.
void OrvoApplication::createLinkTypes(QList<LinkType*>& types)
{
    // Brings in the ids 0 to 10, among them "child" (1), which the rule for tasks and projects
    // further below looks for.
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

// The weights give each entity type its own order over a shared set of statuses. For invoices it
// runs open 1, pending and inactive 2, review 3, active and overdue 4, deprecated 5, uncollectable
// 6, paid 7. Two statuses may share a weight, as pending and deferred also do for tasks, so a
// weight cannot serve to identify a status. Gaps are allowed too: no task status has 5.
void OrvoApplication::createStatusTypes(QList<StatusType*>& types)
{
    // Must run before the loop, which changes the objects that this call appends; in the other
    // order the loop would find neither of them and invoices would lack both statuses.
    BarebonesApplication::createStatusTypes(types);
    // The base's user statuses also serve invoices; match them by id, whatever else the list
    // already holds.
    for (StatusType* status : qAsConst(types)) {
        // The list holds pointers, so the weight is added to the base's own object and its user
        // weight remains beside it. The const view only keeps the loop from detaching the list.
        // After this, "active" has weight 1 for users and 4 for invoices.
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

// The ids are what the numbers 1 to 4 mean for the "priority" option property, which the task and
// project bundles let clients write.
void OrvoApplication::createPriorityTypes(QList<PriorityType*>& types)
{
    // The base appends nothing at present; the call makes sure that entries added there later also
    // appear here, ahead of these.
    BarebonesApplication::createPriorityTypes(types);
    // The third argument equals the id in all four entries and rises from "low" to "critical". A
    // level put between two others would need a new id, while its third number would have to fit
    // the order.
    types << new PriorityType(1, QStringLiteral("low"), 1)
          << new PriorityType(2, QStringLiteral("normal"), 2)
          << new PriorityType(3, QStringLiteral("high"), 3)
          << new PriorityType(4, QStringLiteral("critical"), 4);
}

// These are the values behind the "action" option property, which the alarm bundle refers to. They
// are separate from the entity type "action" (11), whose bundle has a name and a value instead.
void OrvoApplication::createActionTypes(QList<ActionType*>& types)
{
    // Kept although the base list is empty, for the same reason as with the priorities.
    BarebonesApplication::createActionTypes(types);
    // The ids are local to this list, so 1 and 2 do not clash with the same numbers among the
    // statuses or priorities.
    types << new ActionType(1, QStringLiteral("display"))
          << new ActionType(2, QStringLiteral("email"));
}

// Supplies the values of the "class" option property, which the base registers and the calendar
// and event bundles refer to as read-only for clients.
void OrvoApplication::createClassTypes(QList<ClassType*>& types)
{
    // Adds nothing now, but keeps any later base class types in front of the application's.
    BarebonesApplication::createClassTypes(types);
    // All five values belong to one property, so the calendar and event bundles draw on the same
    // set; no entry here limits a value to one entity type.
    types << new ClassType(1, QStringLiteral("confidential"))
          << new ClassType(2, QStringLiteral("private"))
          << new ClassType(3, QStringLiteral("public"))
          << new ClassType(4, QStringLiteral("allProjects"))
          << new ClassType(5, QStringLiteral("currentUser"));
}

// Appends to the base catalogue under further ids from PropertyIds. A property that clients should
// see needs two steps: an entry here and a reference in at least one bundle. The sums and the tax
// summary of an invoice are computed without a write function and have no table in this list,
// whereas "discount", "rate" and "quantity" are stored values.
void OrvoApplication::createProperties(QList<Property*>& properties)
{
    // The bundles below mix base properties such as "name" and "color" with the ones added here,
    // so both parts must be in the catalogue. "snapshotContent" also names the same table as the
    // base's "snapshotData", so a change to what that table holds affects both.
    BarebonesApplication::createProperties(properties);
    namespace P = PropertyIds;
    // Eight entries have a batch read as their last argument, from "active" to "onBoards", and all
    // eight are in the task bundle, so a list of tasks can be read without one call per task for
    // them. Table names again do not always follow the property: "estimatedDuration" is in
    // field_durationestimated_data and "bank" in field_bank_name_data. "dueDate" and
    // "startDateEstimated" are computed, unlike "startDate" and "finishDate", which come straight
    // from their tables.
    properties
               << computed(P::Active, QStringLiteral("active"), &readPropertyActive, nullptr, &readPropertiesActive)
               << computed(P::ParentProject, QStringLiteral("parentProject"), &readPropertyParentProject, nullptr, &readPropertiesParentProject)
               << computed(P::RootProject, QStringLiteral("rootProject"), &readPropertyRootProject, nullptr, &readPropertiesRootProject)
               << computed(P::RootProjectName, QStringLiteral("rootProjectName"), &readPropertyRootProjectName, nullptr, &readPropertiesRootProjectName)
               << stored(P::StartDate, QStringLiteral("startDate"), QStringLiteral("field_startdate_data"), FieldValueProperty::DateTime)
               << computed(P::StartDateEstimated, QStringLiteral("startDateEstimated"), &readPropertyStartDateEstimated, &writePropertyStartDateEstimated, &readPropertiesStartDateEstimated)
               << stored(P::FinishDate, QStringLiteral("finishDate"), QStringLiteral("field_finishdate_data"), FieldValueProperty::DateTime)
               << computed(P::DueDate, QStringLiteral("dueDate"), &readPropertyDueDate, &writePropertyDueDate, &readPropertiesDueDate)
               << stored(P::IssueDate, QStringLiteral("issueDate"), QStringLiteral("field_issuedate_data"), FieldValueProperty::DateTime)
               << stored(P::PayDate, QStringLiteral("payDate"), QStringLiteral("field_paydate_data"), FieldValueProperty::DateTime)
               << stored(P::EstimatedDuration, QStringLiteral("estimatedDuration"), QStringLiteral("field_durationestimated_data"), FieldValueProperty::Standard)
               << stored(P::EstimatedEffort, QStringLiteral("estimatedEffort"), QStringLiteral("field_estimated_effort_data"), FieldValueProperty::Standard)
               << stored(P::SnapshotContent, QStringLiteral("snapshotContent"), QStringLiteral("field_snapshot_content_data"), FieldValueProperty::Standard)
               << computed(P::MailRead, QStringLiteral("mailRead"), &readPropertyMailRead, &writePropertyMailRead)
               << computed(P::MailRelatedTasks, QStringLiteral("mailRelatedTasks"), &readPropertyMailRelatedTasks, nullptr)
               << computed(P::MailRelatedProjects, QStringLiteral("mailRelatedProjects"), &readPropertyMailRelatedProjects, nullptr)
               << computed(P::MailRelatedInvoices, QStringLiteral("mailRelatedInvoices"), &readPropertyMailRelatedInvoices, nullptr)
               << computed(P::MailRelatedOffers, QStringLiteral("mailRelatedOffers"), &readPropertyMailRelatedOffers, nullptr)
               << stored(P::Phonenumber, QStringLiteral("phonenumber"), QStringLiteral("field_phonenumber_data"), FieldValueProperty::Standard)
               << stored(P::City, QStringLiteral("city"), QStringLiteral("field_city_data"), FieldValueProperty::Standard)
               << stored(P::Street, QStringLiteral("street"), QStringLiteral("field_street_data"), FieldValueProperty::Standard)
               << stored(P::StreetSuffix, QStringLiteral("streetSuffix"), QStringLiteral("field_street_suffix_data"), FieldValueProperty::Standard)
               << stored(P::Zipcode, QStringLiteral("zipcode"), QStringLiteral("field_zipcode_data"), FieldValueProperty::Standard)
               << stored(P::Website, QStringLiteral("website"), QStringLiteral("field_website_data"), FieldValueProperty::Standard)
               << stored(P::State, QStringLiteral("state"), QStringLiteral("field_state_data"), FieldValueProperty::Standard)
               << stored(P::Country, QStringLiteral("country"), QStringLiteral("field_country_data"), FieldValueProperty::Standard)
               << computed(P::LineItems, QStringLiteral("lineItems"), &readPropertyLineItems, &writePropertyLineItems)
               << computed(P::LineItemReferences, QStringLiteral("lineItemReferences"), &readPropertyLineItemReferences, &writePropertyLineItemReferences)
               << computed(P::CustomerGuid, QStringLiteral("customerGuid"), &readPropertyCustomerGuid, &writePropertyCustomerGuid)
               << computed(P::BusinessGuid, QStringLiteral("businessGuid"), &readPropertyBusinessGuid, &writePropertyBusinessGuid)
               << stored(P::VatNumber, QStringLiteral("vatNumber"), QStringLiteral("field_vat_number_data"), FieldValueProperty::Standard)
               << stored(P::TaxNumber, QStringLiteral("taxNumber"), QStringLiteral("field_tax_number_data"), FieldValueProperty::Standard)
               << stored(P::RegNumber, QStringLiteral("regNumber"), QStringLiteral("field_reg_number_data"), FieldValueProperty::Standard)
               << stored(P::Iban, QStringLiteral("iban"), QStringLiteral("field_iban_data"), FieldValueProperty::Standard)
               << stored(P::Bic, QStringLiteral("bic"), QStringLiteral("field_bic_data"), FieldValueProperty::Standard)
               << stored(P::Bank, QStringLiteral("bank"), QStringLiteral("field_bank_name_data"), FieldValueProperty::Standard)
               << stored(P::Firm, QStringLiteral("firm"), QStringLiteral("field_firm_data"), FieldValueProperty::Standard)
               << computed(P::InvoiceNumber, QStringLiteral("invoiceNumber"), &readPropertyInvoiceNumber, &writePropertyInvoiceNumber)
               << stored(P::InvoiceNumberTemplate, QStringLiteral("invoiceNumberTemplate"), QStringLiteral("field_invoice_number_template_data"), FieldValueProperty::Standard)
               << stored(P::Taxes, QStringLiteral("taxes"), QStringLiteral("field_taxes_data"), FieldValueProperty::Json)
               << computed(P::TaxSummary, QStringLiteral("taxSummary"), &readPropertyTaxSummary, nullptr)
               << stored(P::Discount, QStringLiteral("discount"), QStringLiteral("field_discount_data"), FieldValueProperty::Standard)
               << stored(P::PaymentTerms, QStringLiteral("paymentTerms"), QStringLiteral("field_payment_terms_data"), FieldValueProperty::Standard)
               << stored(P::Rate, QStringLiteral("rate"), QStringLiteral("field_rate_data"), FieldValueProperty::Standard)
               << stored(P::Quantity, QStringLiteral("quantity"), QStringLiteral("field_quantity_data"), FieldValueProperty::Standard)
               << stored(P::NumberTemplates, QStringLiteral("numberTemplates"), QStringLiteral("field_number_templates_data"), FieldValueProperty::Json)
               << computed(P::Top, QStringLiteral("top"), &readPropertyTop, nullptr)
               << stored(P::InvoiceReference, QStringLiteral("invoiceReference"), QStringLiteral("field_invoice_reference_data"), FieldValueProperty::Standard)
               << computed(P::InvoiceSumTotalExcl, QStringLiteral("invoiceSumTotalExcl"), &readPropertyInvoiceSumTotalExcl, nullptr)
               << computed(P::InvoiceSumTotalIncl, QStringLiteral("invoiceSumTotalIncl"), &readPropertyInvoiceSumTotalIncl, nullptr)
               << computed(P::Invoices, QStringLiteral("invoices"), &readPropertyInvoices, nullptr)
               << computed(P::InvoicedBy, QStringLiteral("invoicedBy"), &readPropertyInvoicedBy, nullptr)
               << computed(P::InvoiceId, QStringLiteral("invoiceId"), &readPropertyInvoiceId, &writePropertyInvoiceId)
               << computed(P::Offers, QStringLiteral("offers"), &readPropertyOffers, nullptr)
               << computed(P::OfferedBy, QStringLiteral("offeredBy"), &readPropertyOfferedBy, nullptr)
               << computed(P::Deep, QStringLiteral("deep"), &readPropertyDeep, nullptr)
               << stored(P::OfferValidity, QStringLiteral("offerValidity"), QStringLiteral("field_offer_validity_data"), FieldValueProperty::Standard)
               << stored(P::OfferConfirmation, QStringLiteral("offerConfirmation"), QStringLiteral("field_offer_confirmation_data"), FieldValueProperty::Standard)
               << stored(P::Preamble, QStringLiteral("preamble"), QStringLiteral("field_preamble_data"), FieldValueProperty::Standard)
               << computed(P::SpawnAsType, QStringLiteral("spawnAsType"), &readPropertySpawnAsType, &writePropertySpawnAsType)
               << computed(P::IncognitoLineItems, QStringLiteral("incognitoLineItems"), &readPropertyIncognitoLineItems, &writePropertyIncognitoLineItems)
               << stored(P::Interval, QStringLiteral("interval"), QStringLiteral("field_interval_data"), FieldValueProperty::Standard)
               << computed(P::Participants, QStringLiteral("participants"), &readPropertyParticipants, &writePropertyParticipants)
               << computed(P::Customers, QStringLiteral("customers"), &readPropertyCustomers, &writePropertyCustomers)
               << computed(P::WorkItems, QStringLiteral("workItems"), &readPropertyWorkItems, &writePropertyWorkItems)
               << stored(P::ExpiryDate, QStringLiteral("expiryDate"), QStringLiteral("field_expirydate_data"), FieldValueProperty::DateTime)
               << stored(P::Recurrence, QStringLiteral("recurrence"), QStringLiteral("field_recurrence_data"), FieldValueProperty::Json)
               << stored(P::TriggerData, QStringLiteral("triggerData"), QStringLiteral("field_trigger_data"), FieldValueProperty::Json)
               << computed(P::AttachedCalendar, QStringLiteral("attachedCalendar"), &readPropertyAttachedCalendar, &writePropertyAttachedCalendar)
               << computed(P::SubscribedCalendars, QStringLiteral("subscribedCalendars"), &readPropertySubscribedCalendars, &writePropertySubscribedCalendars)
               << computed(P::RelatedCalendars, QStringLiteral("relatedCalendars"), &readPropertyRelatedCalendars, &writePropertyRelatedCalendars)
               << stored(P::Fullday, QStringLiteral("fullday"), QStringLiteral("field_fullday_data"), FieldValueProperty::Boolean)
               << stored(P::Location, QStringLiteral("location"), QStringLiteral("field_location_data"), FieldValueProperty::Standard)
               << computed(P::Ical, QStringLiteral("ical"), &readPropertyIcal, nullptr)
               << stored(P::PublishToken, QStringLiteral("publishToken"), QStringLiteral("field_publishtoken_data"), FieldValueProperty::Standard)
               << computed(P::PublishedContent, QStringLiteral("publishedContent"), &readPropertyPublishedContent, nullptr)
               << computed(P::PublishedEntities, QStringLiteral("publishedEntities"), &readPropertyPublishedEntities, &writePropertyPublishedEntities)
               << computed(P::PublishedBy, QStringLiteral("publishedBy"), &readPropertyPublishedBy, &writePropertyPublishedBy)
               << stored(P::Timezone, QStringLiteral("timezone"), QStringLiteral("field_timezone_data"), FieldValueProperty::Standard)
               << computed(P::Branches, QStringLiteral("branches"), &readPropertyBranches, nullptr)
               << computed(P::InBranch, QStringLiteral("inBranch"), &readPropertyInBranch, nullptr, &readPropertiesInBranch)
               << computed(P::Board, QStringLiteral("board"), &readPropertyBoard, nullptr)
               << computed(P::OnBoards, QStringLiteral("onBoards"), &readPropertyOnBoards, nullptr, &readPropertiesOnBoards)
               << computed(P::BoardColumns, QStringLiteral("boardColumns"), &readPropertyBoardColumns, &writePropertyBoardColumns)
               << computed(P::BoardRevision, QStringLiteral("boardRevision"), &readPropertyBoardRevision, nullptr)
               << stored(P::Icon, QStringLiteral("icon"), QStringLiteral("field_icon_data"), FieldValueProperty::Standard)
               << stored(P::ExternalId, QStringLiteral("externalId"), QStringLiteral("field_external_id_data"), FieldValueProperty::Standard)
               << computed(P::InviteLanguage, QStringLiteral("inviteLanguage"), &readPropertyInviteLanguage, &writePropertyInviteLanguage)
               << computed(P::InviteMessage, QStringLiteral("inviteMessage"), &readPropertyInviteMessage, &writePropertyInviteMessage);
}

// Clients' rights differ by bundle for the same property: "dueDate" and "parent" are writable on
// an invoice but only readable on a task, although both have a write function. The event and alarm
// bundles consist of readable references only. Bundle ids do not follow entity type ids: "action"
// is bundle 8 for type 11, and "mail" is bundle 9 for type 10. The third argument is therefore the
// one to check when an entry is copied.
void OrvoApplication::createBundles(QList<PropertyBundle*>& bundles)
{
    // Must come first, since the loop below extends the user bundle that this call creates. The
    // references added there name properties from this class's createProperties, so the
    // application's catalogue has to be registered, not just the base's.
    BarebonesApplication::createBundles(bundles);
    namespace P = PropertyIds;

    // Users of this application also have calendars and can be invited; match the base's user
    // bundle by id, whatever else the list already holds.
    for (PropertyBundle* bundle : qAsConst(bundles)) {
        // Passes over the other bundles and does not stop at the match; the test relies on the id
        // alone, so the position of the user bundle does not matter.
        if (bundle->id() != UserBundle)
            continue;
        // Readable only, although the property has a write function: clients can see which
        // calendar belongs to a user but cannot set it through the bundle. The project bundle
        // treats it the same way.
        bundle->addPropertyRef(R(P::AttachedCalendar));
        // Unlike the attached calendar, clients may change this one. The new references come after
        // the sixteen that the base gave the bundle, so the order of those is unchanged.
        bundle->addPropertyRef(W(P::SubscribedCalendars));
        // The language and the message of an invitation are two separate properties, both
        // writable, so a client can send either without the other.
        bundle->addPropertyRef(W(P::InviteLanguage));
        // W makes the reference readable as well as writable, and the property has a function for
        // each direction.
        bundle->addPropertyRef(W(P::InviteMessage));
    }

    // Arguments: id, name, entity type id, references in client order.
    bundles
            << new PropertyBundle(5, QStringLiteral("task"), 7,
                                   {R(P::EntityType), R(P::DisplayId), R(P::Creator), R(P::CreationDate),
                                    R(P::ParentProject), R(P::RootProject), R(P::RootProjectName),
                                    R(P::StartDate), R(P::FinishDate), R(P::Subscribed), R(P::Ancestry),
                                    R(P::Invoices), R(P::InvoicedBy), R(P::Offers), R(P::OfferedBy),
                                    R(P::Top), R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), R(P::Parent), R(P::Active),
                                    R(P::StatusHistory), R(P::OnBoards), R(P::DueDate),
                                    R(P::StartDateEstimated), W(P::Name), W(P::ResponsibleUser),
                                    W(P::Status), W(P::Priority), W(P::Annotation), W(P::PrivateObject),
                                    W(P::Color), W(P::EstimatedDuration), W(P::EstimatedEffort),
                                    W(P::SubscribedUsers), W(P::Tags), W(P::InBranch), W(P::ExternalId)})
            << new PropertyBundle(6, QStringLiteral("project"), 8,
                                   {R(P::EntityType), R(P::DisplayId), R(P::Creator), R(P::CreationDate),
                                    R(P::Subscribed), R(P::RootProject), R(P::RootProjectName),
                                    R(P::Ancestry), R(P::Invoices), R(P::InvoicedBy), R(P::Offers),
                                    R(P::OfferedBy), R(P::Top), R(P::Deep), R(P::AttachedCalendar),
                                    R(P::Parent), R(P::Branches), R(P::StatusHistory), R(P::DueDate),
                                    R(P::StartDateEstimated), W(P::Tags), W(P::ResponsibleUser),
                                    W(P::Name), W(P::Status), W(P::Priority), W(P::Annotation),
                                    W(P::PrivateObject), W(P::Color), W(P::EstimatedDuration),
                                    W(P::EstimatedEffort), W(P::SubscribedUsers), W(P::InBranch)})
            << new PropertyBundle(7, QStringLiteral("timeEffort"), 9,
                                   {R(P::EntityType), W(P::Annotation), R(P::StartDate),
                                    R(P::FinishDate), R(P::Creator), R(P::CreationDate)})
            << new PropertyBundle(8, QStringLiteral("action"), 11,
                                   {R(P::EntityType), W(P::Name), W(P::Value), R(P::Creator),
                                    R(P::CreationDate)})
            << new PropertyBundle(9, QStringLiteral("mail"), 10,
                                   {R(P::EntityType), W(P::Annotation), R(P::Creator), R(P::CreatorType),
                                    R(P::CreationDate), R(P::Favorited), W(P::MailRead),
                                    R(P::MailRelatedProjects), R(P::MailRelatedTasks),
                                    R(P::MailRelatedInvoices), R(P::MailRelatedOffers)})
            << new PropertyBundle(10, QStringLiteral("note"), 13,
                                   {R(P::EntityType), W(P::Annotation), R(P::Creator),
                                    R(P::CreationDate), W(P::Color)})
            << new PropertyBundle(11, QStringLiteral("invoice"), 14,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate), W(P::LineItems),
                                    W(P::CustomerGuid), W(P::BusinessGuid), W(P::StartDate),
                                    W(P::FinishDate), W(P::DueDate), W(P::IssueDate),
                                    W(P::InvoiceNumber), W(P::Annotation), W(P::Discount),
                                    W(P::InvoiceReference), W(P::PaymentTerms), W(P::Name), W(P::Status),
                                    W(P::Parent), W(P::IncognitoLineItems), W(P::PayDate),
                                    W(P::InvoiceNumberTemplate), R(P::InvoiceSumTotalExcl),
                                    R(P::InvoiceSumTotalIncl), R(P::StatusHistory),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), R(P::TaxSummary)})
            << new PropertyBundle(12, QStringLiteral("offer"), 15,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate), W(P::LineItems),
                                    W(P::CustomerGuid), W(P::BusinessGuid), W(P::IssueDate),
                                    W(P::InvoiceNumber), W(P::Annotation), W(P::Discount),
                                    W(P::InvoiceReference), W(P::PaymentTerms), W(P::Name), W(P::Status),
                                    W(P::Parent), W(P::OfferValidity), W(P::OfferConfirmation),
                                    W(P::Preamble), W(P::IncognitoLineItems),
                                    W(P::InvoiceNumberTemplate), R(P::InvoiceSumTotalExcl),
                                    R(P::InvoiceSumTotalIncl), R(P::StatusHistory),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter)})
            << new PropertyBundle(13, QStringLiteral("business"), 18,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate), W(P::Name),
                                    W(P::Annotation), W(P::Email), W(P::Phonenumber), W(P::Street),
                                    W(P::StreetSuffix), W(P::City), W(P::State), W(P::Country),
                                    W(P::Zipcode), W(P::Website), W(P::VatNumber), W(P::TaxNumber),
                                    W(P::Iban), W(P::Bic), W(P::RegNumber), W(P::Bank), W(P::Firm),
                                    W(P::Taxes), W(P::NumberTemplates), W(P::InvoiceId),
                                    W(P::PaymentTerms), W(P::OfferConfirmation), W(P::OfferValidity),
                                    W(P::Color), R(P::UserAvatarGuid), R(P::UserAvatarPortraitGuid),
                                    R(P::UserAvatarFullGuid), R(P::LastModifiedTime),
                                    R(P::LastModifiedTimePrivate), R(P::LastModifiedWriter)})
            << new PropertyBundle(14, QStringLiteral("customer"), 17,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate), W(P::Name),
                                    W(P::Annotation), W(P::Email), W(P::Phonenumber), W(P::Street),
                                    W(P::StreetSuffix), W(P::City), W(P::State), W(P::Country),
                                    W(P::Zipcode), W(P::Website), W(P::Firm), W(P::VatNumber),
                                    W(P::Rate), W(P::Interval), R(P::UserAvatarGuid),
                                    R(P::UserAvatarPortraitGuid), R(P::UserAvatarFullGuid),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter)})
            << new PropertyBundle(15, QStringLiteral("lineItem"), 16,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate), W(P::Rate),
                                    W(P::Quantity), W(P::Name), W(P::Annotation), W(P::Taxes),
                                    W(P::LineItemReferences), W(P::SpawnAsType)})
            << new PropertyBundle(16, QStringLiteral("calendar"), 19,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), R(P::Parent), R(P::Class), R(P::Ical),
                                    W(P::Name), W(P::Annotation), W(P::Color), W(P::SubscribedUsers),
                                    W(P::RelatedCalendars), W(P::PublishedBy), W(P::Timezone)})
            << new PropertyBundle(17, QStringLiteral("event"), 12,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), R(P::ExpiryDate), R(P::RelatedCalendars),
                                    R(P::StartDate), R(P::FinishDate), R(P::Participants), R(P::Tags),
                                    R(P::WorkItems), R(P::Recurrence), R(P::Name), R(P::Annotation),
                                    R(P::Color), R(P::Transparent), R(P::Class), R(P::Fullday),
                                    R(P::Location), R(P::Parent), R(P::Timezone)})
            << new PropertyBundle(18, QStringLiteral("alarm"), 20,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), R(P::Name), R(P::Action),
                                    R(P::Participants), R(P::TriggerData)})
            << new PropertyBundle(19, QStringLiteral("publish"), 21,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), R(P::PublishToken), R(P::PublishedContent),
                                    W(P::PublishedEntities)})
            << new PropertyBundle(20, QStringLiteral("board"), 22,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), W(P::Name), W(P::Annotation),
                                    W(P::BoardColumns), R(P::BoardRevision), W(P::Color), W(P::Icon), W(P::Archived)})
            << new PropertyBundle(21, QStringLiteral("boardColumn"), 23,
                                   {R(P::EntityType), R(P::Creator), R(P::CreationDate),
                                    R(P::LastModifiedTime), R(P::LastModifiedTimePrivate),
                                    R(P::LastModifiedWriter), W(P::Name), W(P::ResponsibleUser),
                                    W(P::SubscribedUsers), W(P::Color), W(P::Icon), W(P::Annotation),
                                    W(P::Status)});
}

namespace {

// The id of "child" in the base's createLinkTypes. The rule compares by number, so if that type
// were renumbered the rule would no longer apply and tasks could join several projects.
constexpr qint32 ChildLinkType = 1;

// Looks for one existing relation that ties an entity of the named type to the given guid. The
// column names %1 and %2 are filled in as text because a statement parameter cannot stand for a
// column; the values are bound. types_entity turns the type name into its stored id, and the last
// condition compares the entity in field_relative_data.entity_id with it. An unknown guid makes
// the inner select yield NULL, which equals nothing, so no row is found. One row is proof enough,
// hence the limit.
const QString SingleProjectSql = QStringLiteral(
    "SELECT field_relative_data.%1 FROM field_relative_data "
    "INNER JOIN field_relative_options ON field_relative_options.id = field_relative_data.field_option_id "
    "INNER JOIN entity_data ON entity_data.entity_id = field_relative_data.entity_id "
    "INNER JOIN types_entity ON types_entity.entity_type = :srcEntityName "
    "WHERE field_relative_data.%2 = (SELECT entity_id FROM entity_data WHERE entity_data.guid = :guid) "
    "AND field_relative_options.field_value = :keyword AND entity_data.entity_type = types_entity.id LIMIT 1");

// Refuses when some project already holds the task; a failing statement refuses nothing.
bool taskHasProject(Database* db, const QString& srcGuid, const QString& tgtGuid, const LinkServerQueryType& linkType,
                    QString& conflictingGuid, QueryCache& cache)
{
    // The reverse columns are used because the search starts at the link's target, the task, and
    // looks back for a project. Passing both names to one arg call fills them in a single pass and
    // leaves the shared template unchanged. The task's guid is bound, so the statement text stays
    // the same from task to task and suits the cache.
    PreparedQuery query(db, cache, SingleProjectSql.arg(linkType.reverseJoinColumn(), linkType.reverseWhereColumn()));
    // The statement expects the type's name and not its id, so the number 8 is first turned into
    // "project".
    query.bindValue(QStringLiteral(":srcEntityName"), DbEntityCache::instance()->entityNameFromId(ProjectEntity));
    // The target is the task here, since projectTaskRules returns this rule only for links from a
    // project to a task.
    query.bindValue(QStringLiteral(":guid"), tgtGuid);
    // The option as it is stored, which for link type 1 is "child". Relations under other options,
    // such as "related", do not count as holding the task.
    query.bindValue(QStringLiteral(":keyword"), linkType.dbOptionName());
    // If the statement fails, next is not called. Whenever the result is false, conflictingGuid
    // keeps the value the caller gave it.
    if (!query.exec() || !query.next())
        return false;
    // Hands back the source of the link being made. The row that was found is not read; it only
    // shows that a project has the task.
    conflictingGuid = srcGuid;
    // The statement does not compare with srcGuid, so with task T in project A, a new link from B
    // to T is refused, and so is a second one from A to T.
    return true;
}

// Chooses the rules for one link before it is made. A "child" link from a project to a task gets
// the single rule taskHasProject. A "child" link from a task to another task gets none, so
// subtasks are not limited, and neither are projects below projects.
QList<LinkRestrictions::Rule> projectTaskRules(Database* db, const LinkServerQueryType& linkType,
                                               const QString& srcGuid, const QString& tgtGuid)
{
    // The cache answers type questions by guid; the database is passed along with each question
    // because the cache needs it for the lookup.
    DbEntityCache* entities = DbEntityCache::instance();
    // The link type is compared first because that takes no lookup, so for all other link types
    // neither guid is looked up. The target is checked before the source, which spares the second
    // lookup when the target is not a task.
    if (linkType.type == ChildLinkType && entities->entityTypeIdFromGuid(tgtGuid, db) == TaskEntity
        && entities->entityTypeIdFromGuid(srcGuid, db) == ProjectEntity)
        return {taskHasProject};
    // An empty list means that no rule applies to this link.
    return {};
}

} // namespace

// Installs projectTaskRules as the factory that is asked for the rules of a link. Only the choice
// of rules is set here; the rules themselves run later, with the database and query cache that
// they take as arguments.
void OrvoApplication::configureLinkRestrictions(LinkRestrictions& restrictions)
{
    // A named variable of the factory type is needed, because the swap below takes two objects of
    // the same type and cannot work on the function's name.
    LinkRestrictions::RuleFactory factory = projectTaskRules;
    // Afterwards the local variable holds the previous factory and is destroyed at the end of the
    // method. The new factory thus replaces the old one and does not call it, so a further set of
    // rules would have to be added inside projectTaskRules.
    std::swap(restrictions.ruleFactory, factory);
}

// Gives the calendar cache its place among the listeners to relation changes.
void OrvoApplication::configureRelationChanges(RelationChanges& changes)
{
    // What is registered is decided inside ICalCache, so a change to what the cache reacts to
    // belongs there and not in this method.
    ICalCache::install(changes);
}

namespace {

// Must equal the id of "customer" in createEntityTypes; a different number would attach the
// picture handler to another type.
constexpr qint32 CustomerEntity = 17;
// Must equal the id of "business" there. Businesses are a type of their own, but their pictures go
// through the customer handler.
constexpr qint32 BusinessEntity = 18;

} // namespace

// Gives customers and businesses their picture handling in the way the base does for users. Their
// bundles show the three avatar guids as readable only, and those properties have no write
// function, so a picture is changed through the file handler and not by writing a property.
void OrvoApplication::configureFileHandler(FileHandler& handlers)
{
    // Registers the user pictures. The two calls at the end use other entity type ids, so that
    // entry stays as it is.
    BarebonesApplication::configureFileHandler(handlers);
    // One factory is enough for both types because the lambda captures nothing and so does not
    // depend on the type it is registered for.
    const FileHandler::Factory customerPictures = FileHandler::avatarFactory([] {
        // Made anew at each call and held by a shared pointer to the interface, so the handler is
        // deleted when its last user lets go of it.
        return QSharedPointer<IFileHandler>(new CustomerAvatarFileHandler);
    });
    // Entity types are set one by one; a type that is not named here or in the base call gets no
    // picture factory from this class.
    handlers.setFactory(CustomerEntity, customerPictures);
    // The same factory value as for customers, so a change to the lambda above affects both types
    // at once.
    handlers.setFactory(BusinessEntity, customerPictures);
}

// Adds the account commands to the web request server. Both pointers are only handed on and the
// application stores neither, so it has no part in how long the two servers live.
void OrvoApplication::registerWebRequestCommands(AppServer::Server* server, WebRequestServer* requestServer)
{
    AppServer::AccountCommands::registerCommands(server, requestServer);
}
