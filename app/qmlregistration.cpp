/*
 * Enters the client's C++ classes in Qt's process-wide type registries, so that QML documents can
 * name them and signals and QVariants can carry them. registerObjectTypes() runs one function per
 * subsystem; these go through the templates creatable() and uncreatable(), or call Qt directly
 * where a type needs its own message or just a meta-type. registerSemanticTypes() handles the
 * enumerations separately, through qRegisterMetaType alone. Apart from the constant module names
 * the code holds no state of its own: the results live in Qt, so a QML document loaded before its
 * types are registered cannot resolve them.
 */
#include "qmlregistration.h"

#include "app/applicationinfo.h"
#include "app/devoptions.h"
#include "app/fileutils.h"
#include "app/mainwndmover.h"
#include "calendar/agendabackend.h"
#include "calendar/calendarbackend.h"
#include "calendar/calendarcontroller.h"
#include "calendar/calendarsemantics.h"
#include "calendar/compactcalendarbackend.h"
#include "calendar/dateeventlistbackend.h"
#include "calendar/datetimeevent.h"
#include "cloud/cloudinterface.h"
#include "feedback/feedbackbackend.h"
#include "files/filelistbackend.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/localfilestorage.h"
#include "session/transfers/orvofile.h"
#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "foundation/palette.h"
#include "framework/accessrightssemantics.h"
#include "framework/asyncsemantics.h"
#include "framework/boardsemantics.h"
#include "framework/businesssemantics.h"
#include "framework/countmodel.h"
#include "framework/customersemantics.h"
#include "business/businesslistbackend.h"
#include "business/businesslistitem.h"
#include "business/businessstatsbackend.h"
#include "business/customerlistbackend.h"
#include "business/customerlistitem.h"
#include "business/openbusiness.h"
#include "business/openbusinessesbackend.h"
#include "business/opencustomer.h"
#include "business/opencustomersbackend.h"
#include "session/dirtyobject.h"
#include "framework/entitysemantics.h"
#include "framework/filesemantics.h"
#include "framework/genericmodelbase.h"
#include "framework/groupsemantics.h"
#include "framework/imagepainter.h"
#include "framework/imageptr.h"
#include "session/linetree.h"
#include "session/linetreelayout.h"
#include "session/linetreenode.h"
#include "framework/linetreesemantics.h"
#include "framework/markdownconverter.h"
#include "framework/mentiontokenizer.h"
#include "framework/nativeutils.h"
#include "framework/objectset.h"
#include "framework/orvoelapsedtime.h"
#include "session/orvoentity.h"
#include "framework/prettytimespan.h"
#include "session/othermodify.h"
#include "framework/quickborder.h"
#include "framework/quickpolygon.h"
#include "framework/quickpathline.h"
#include "framework/quickpathpoints.h"
#include "framework/quickpathquad.h"
#include "framework/quickpolyline.h"
#include "framework/stringlistmodel.h"
#include "framework/timetextbackend.h"
#include "invoicing/invoicefinderconfig.h"
#include "invoicing/invoicelistbackend.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/invoicepdfbackend.h"
#include "invoicing/invoicepdfbackenddata.h"
#include "framework/invoicesemantics.h"
#include "invoicing/lineitem.h"
#include "invoicing/numbertemplate.h"
#include "invoicing/numbertemplatelistbackend.h"
#include "invoicing/offerlistbackend.h"
#include "invoicing/openinvoice.h"
#include "invoicing/openinvoicesbackend.h"
#include "invoicing/tax.h"
#include "invoicing/taxlistbackend.h"
#include "invoicing/templatingsemantics.h"
#include "links/linksbackend.h"
#include "links/linksemantics.h"
#include "links/linksitem.h"
#include "locale/countrylistbackend.h"
#include "locale/countrylistitem.h"
#include "locale/localesemantics.h"
#include "messaging/boardcolumn.h"
#include "messaging/boarditem.h"
#include "messaging/boardlistbackend.h"
#include "messaging/boardlistitem.h"
#include "messaging/mailconvo.h"
#include "messaging/mailconvobackend.h"
#include "messaging/mailconvoitem.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "messaging/maillistconfig.h"
#include "messaging/mailprojectref.h"
#include "messaging/mailsemantics.h"
#include "messaging/mailtextbackend.h"
#include "messaging/notelistbackend.h"
#include "messaging/noteobject.h"
#include "messaging/openboard.h"
#include "messaging/publishbackend.h"
#include "projects/openproject.h"
#include "projects/openprojectsbackend.h"
#include "projects/projectcalendarbackend.h"
#include "projects/projectfinderconfig.h"
#include "projects/projectlistbackend.h"
#include "projects/projectlistdataitem.h"
#include "projects/projectoverviewbackend.h"
#include "framework/projectsemantics.h"
#include "projects/wbslinetree.h"
#include "projects/wbslinetreebranchnode.h"
#include "projects/wbslinetreenode.h"
#include "projects/wbslinetreeprojectnode.h"
#include "projects/wbslinetreetasknode.h"
#include "session/orvosession.h"
#include "session/abstractsettings.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "spellcheck/spellcheckbackend.h"
#include "tasks/actionlistbackend.h"
#include "tasks/actionobject.h"
#include "tasks/actionobjectsemantics.h"
#include "tasks/activetaskitem.h"
#include "tasks/activetaskslistbackend.h"
#include "tasks/activetasktagitem.h"
#include "tags/activetagsbackend.h"
#include "tasks/opentask.h"
#include "tasks/opentasksbackend.h"
#include "tags/taglistbackend.h"
#include "tags/tagobject.h"
#include "tasks/subscriptionlistbackend.h"
#include "tasks/taskfinderconfig.h"
#include "tasks/taskoverviewbackend.h"
#include "tasks/tasklistbackend.h"
#include "session/tasklistdataitem.h"
#include "framework/tasksemantics.h"
#include "timetracking/recentactivitybackend.h"
#include "timetracking/recentactivityday.h"
#include "timetracking/recentactivityitem.h"
#include "timetracking/timedensityobject.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timeeffortchartbackend.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelineevent.h"
#include "timetracking/timelinerow.h"
#include "timetracking/timelinesemantics.h"
#include "timetracking/usereffortstatschartbackend.h"
#include "timetracking/useractivitybackend.h"
#include "update/updateservice.h"
#include "users/grouplistbackend.h"
#include "users/groupmember.h"
#include "users/groupobject.h"
#include "users/userlistbackend.h"
#include "session/userlistdataitem.h"
#include "users/userreference.h"
#include "users/userfinderconfig.h"
#include "users/usersemantics.h"
#include "users/userpersonalsbackend.h"
#include "users/openuser.h"
#include "users/openusersbackend.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml>

namespace {

// The three constants are the import URIs that QML documents write, as in "import OrvoClient 1.0".
// Changing a string breaks the documents that import the module, and the compiler cannot notice,
// because QML resolves imports at run time.
const char* const OrvoClient = "OrvoClient";
// A document that imports just this module does not see the types registered in OrvoClient alone,
// so a type wanted from both sides needs a registration for each module.
const char* const OrvoClientMaterial = "OrvoClientMaterial";
// Holds two models, CountModel and StringListModel. Neither is registered in the other modules, so
// a document that uses them needs this import as well.
const char* const ModelUtil = "ModelUtil";

// The message QML gives for an uncreatable vocabulary or singleton: "<name> is not a creatable type".
QString notCreatable(const char* name)
{
    // The text is built at registration, not when QML reports the error. For "TaskSemantics" the
    // placeholder %1 is replaced to give "TaskSemantics is not a creatable type", without a stop
    // at the end. QLatin1String takes the bytes as Latin-1, so a name must not hold UTF-8
    // sequences.
    return QStringLiteral("%1 is not a creatable type").arg(QLatin1String(name));
}

// T must be a concrete QObject class with a public default constructor, because Qt's template
// compiles code that constructs one for each element. The QML name has to begin with a capital
// letter and need not equal the class name: QuickPolygon, for example, becomes Polygon.
template<class T>
void creatable(const char* module, const char* name)
{
    // The version is fixed at 1.0, so a new type shows up under the existing imports without any
    // change to them. Qt also registers the pointer type T* here, which lets properties and
    // invokable methods pass such objects.
    qmlRegisterType<T>(module, 1, 0, name);
}

// QML can read the enumerations of such a type and use it as a property type, but writing its name
// as an element fails with the message. No T is constructed, so the class may lack a default
// constructor.
template<class T>
void uncreatable(const char* module, const char* name)
{
    // The message names the type but not the module, so a class registered under one name in two
    // modules reports the same text in both.
    qmlRegisterUncreatableType<T>(module, 1, 0, name, notCreatable(name));
}

// Each subsystem's rows in one function; a subsystem's issue adds its function's rows (or a
// new function) here.

void registerSessionTypes()
{
    creatable<MainWndMover>(OrvoClient, "MainWndMover");
    creatable<OrvoSettings>(OrvoClient, "OrvoSettings");
    creatable<ConnectionMode>(OrvoClient, "ConnectionMode");
    creatable<OrvoSession>(OrvoClient, "OrvoSession");
    creatable<ApplicationInfo>(OrvoClient, "ApplicationInfo");
    // Despite its name the class has to stay concrete: qmlRegisterType constructs it, so adding a
    // pure virtual method to it would stop this line from compiling.
    creatable<AbstractSettings>(OrvoClient, "AbstractSettings");
    creatable<FileUtils>(OrvoClient, "FileUtils");
    // Both modules get the name, so documents of either can refer to the type. The object itself
    // has to come from C++.
    uncreatable<DevOptions>(OrvoClient, "DevOptions");
    uncreatable<DevOptions>(OrvoClientMaterial, "DevOptions");
}

// Besides general helpers this function holds the vocabularies of subsystems that have a function
// of their own further down, such as LinkSemantics, BoardSemantics and BusinessSemantics. Look
// here before adding one there, or a name ends up registered twice in a module.
void registerFrameworkTypes()
{
    creatable<GenericModelBase>(OrvoClient, "GenericModelBase");
    // Qt's own class, registered unchanged: QML can declare a proxy and set its sourceModel
    // without a subclass in C++.
    creatable<QSortFilterProxyModel>(OrvoClient, "QSortFilterProxyModel");
    creatable<BusyObject>(OrvoClient, "BusyObject");
    creatable<DirtyObject>(OrvoClient, "DirtyObject");
    creatable<OtherModify>(OrvoClient, "OtherModify");
    creatable<OrvoEntity>(OrvoClient, "OrvoEntity");
    creatable<OrvoElapsedTime>(OrvoClient, "OrvoElapsedTime");
    creatable<AsyncResult>(OrvoClient, "AsyncResult");
    // The second row names the same C++ class again, not a copy of it. An AsyncResult declared
    // through one module is therefore accepted where a document using the other module expects the
    // type. ObjectSet below works the same way.
    creatable<AsyncResult>(OrvoClientMaterial, "AsyncResult");
    creatable<ObjectSet>(OrvoClient, "ObjectSet");
    creatable<ObjectSet>(OrvoClientMaterial, "ObjectSet");
    creatable<NativeUtils>(OrvoClient, "NativeUtils");
    creatable<CountModel>(ModelUtil, "CountModel");
    creatable<StringListModel>(ModelUtil, "StringListModel");
    uncreatable<FileSemantics>(OrvoClient, "FileSemantics");
    uncreatable<EntitySemantics>(OrvoClient, "EntitySemantics");
    uncreatable<GroupSemantics>(OrvoClient, "GroupSemantics");
    uncreatable<AccessRightsSemantics>(OrvoClient, "AccessRightsSemantics");
    uncreatable<BoardSemantics>(OrvoClient, "BoardSemantics");
    uncreatable<LinkSemantics>(OrvoClient, "LinkSemantics");
    // Each pass registers three vocabularies in one module, so the loop makes six registrations. A
    // row added inside it reaches both modules; a row meant for one module has to stay outside.
    for (const char* module : {OrvoClient, OrvoClientMaterial}) {
        uncreatable<CustomerSemantics>(module, "CustomerSemantics");
        uncreatable<BusinessSemantics>(module, "BusinessSemantics");
        uncreatable<AsyncSemantics>(module, "AsyncSemantics");
    }
    // Documents write MaterialPalette, not the class name, and the message follows the QML name:
    // "MaterialPalette is not a creatable type".
    uncreatable<Palette>(OrvoClientMaterial, "MaterialPalette");
    // Pictures travel between backends and QML as values.
    qRegisterMetaType<ImagePtr>("ImagePtr");
    for (const char* module : {OrvoClient, OrvoClientMaterial}) {
        creatable<ImagePainter>(module, "ImagePainter");
        // The meta-type registration above covers ImagePtr by value; this row covers the element
        // name and the pointer type ImagePtr*. Qt treats value and pointer as two different types,
        // so neither registration replaces the other.
        creatable<ImagePtr>(module, "ImagePtr");
    }
    // The control library's shapes.
    for (const char* module : {OrvoClient, OrvoClientMaterial})
        creatable<QuickBorder>(module, "OrvoBorder");
    // The QML name is not the class name here, nor for OrvoBorder above and Polyline below. When
    // changing QuickPolygon, search the QML documents for Polygon to find its uses.
    creatable<QuickPolygon>(OrvoClientMaterial, "Polygon");
    // Trees whose nodes the views connect with lines, and the line item they draw.
    creatable<QuickPathElement>(OrvoClient, "QuickPathElement");
    // Five rows over two modules make ten registrations. QuickPathElement stands outside the loop,
    // so only documents that import OrvoClient can name it.
    for (const char* module : {OrvoClient, OrvoClientMaterial}) {
        creatable<QuickPolyline>(module, "Polyline");
        creatable<QuickPathPoints>(module, "QuickPathPoints");
        creatable<QuickPathLine>(module, "QuickPathLine");
        creatable<QuickPathQuad>(module, "QuickPathQuad");
        uncreatable<LineTreeSemantics>(module, "LineTreeSemantics");
    }
    // The general tree classes go to OrvoClientMaterial alone, while WbsLineTree and its nodes are
    // registered in OrvoClient. A document that declares both kinds needs both imports.
    creatable<LineTree>(OrvoClientMaterial, "LineTree");
    creatable<LineTreeNode>(OrvoClientMaterial, "LineTreeNode");
    creatable<LineTreeLayout>(OrvoClientMaterial, "LineTreeLayout");
    // Time, date and Markdown texts.
    creatable<MarkdownConverter>(OrvoClientMaterial, "MarkdownConverter");
    creatable<TimeTextBackend>(OrvoClientMaterial, "TimeTextBackend");
    // These two reach both modules, whereas MarkdownConverter and TimeTextBackend above stay in
    // OrvoClientMaterial and cannot be declared with the OrvoClient import alone.
    for (const char* module : {OrvoClient, OrvoClientMaterial}) {
        creatable<PrettyTimespan>(module, "PrettyTimespan");
        creatable<DateTimeEvent>(module, "DateTimeEvent");
    }
    // What the tokenized text field splits its text with.
    creatable<MentionTokenizer>(OrvoClientMaterial, "MentionTokenizer");
}

void registerCloudTypes()
{
    creatable<CloudInterface>(OrvoClient, "CloudInterface");
}

// The group classes are registered here together with the users, but their vocabulary
// GroupSemantics is in registerFrameworkTypes().
void registerUserTypes()
{
    creatable<UserListDataItem>(OrvoClient, "UserListDataItem");
    creatable<UserReference>(OrvoClient, "UserReference");
    creatable<UserListBackend>(OrvoClient, "UserListBackend");
    creatable<GroupListBackend>(OrvoClient, "GroupListBackend");
    creatable<GroupObject>(OrvoClient, "GroupObject");
    creatable<GroupMember>(OrvoClient, "GroupMember");
    creatable<UserFinderConfig>(OrvoClient, "UserFinderConfig");
    uncreatable<UserSemantics>(OrvoClient, "UserSemantics");
    creatable<UserPersonalsBackend>(OrvoClient, "UserPersonalsBackend");
    creatable<OpenUser>(OrvoClient, "OpenUser");
    creatable<OpenUsersBackend>(OrvoClient, "OpenUsersBackend");
}

// Covers tags, actions and subscriptions as well as tasks; they have no function of their own.
void registerTaskTypes()
{
    creatable<TaskOverviewBackend>(OrvoClient, "TaskOverviewBackend");
    creatable<OpenTask>(OrvoClient, "OpenTask");
    // The one call in the subsystem functions that is not a type registration. It is a static
    // function, so no OpenTask object has to exist yet. It runs as often as registerObjectTypes()
    // does, which is one more reason to call that once.
    OpenTask::installFactory();
    creatable<OpenTasksBackend>(OrvoClient, "OpenTasksBackend");
    creatable<TaskFinderConfig>(OrvoClient, "TaskFinderConfig");
    uncreatable<TaskSemantics>(OrvoClient, "TaskSemantics");
    creatable<ActionListBackend>(OrvoClient, "ActionListBackend");
    creatable<ActionObject>(OrvoClient, "ActionObject");
    uncreatable<ActionObjectSemantics>(OrvoClient, "ActionObjectSemantics");
    creatable<TagListBackend>(OrvoClient, "TagListBackend");
    creatable<ActiveTagsBackend>(OrvoClient, "ActiveTagsBackend");
    creatable<TagObject>(OrvoClient, "TagObject");
    creatable<SubscriptionListBackend>(OrvoClient, "SubscriptionListBackend");
    creatable<TaskListBackend>(OrvoClient, "TaskListBackend");
    creatable<TaskListDataItem>(OrvoClient, "TaskListDataItem");
    creatable<ActiveTasksListBackend>(OrvoClient, "ActiveTasksListBackend");
    creatable<ActiveTaskItem>(OrvoClient, "ActiveTaskItem");
    // Rows exist only inside an active task's tag model.
    qmlRegisterUncreatableType<ActiveTaskTagItem>(OrvoClient, 1, 0, "ActiveTaskTagItem",
                                                  QStringLiteral("ActiveTaskTagItem not creatable"));
}

// Only the backend and its item are here. LinkSemantics is registered in registerFrameworkTypes(),
// and its two enumerations in registerSemanticTypes().
void registerLinkTypes()
{
    creatable<LinksBackend>(OrvoClient, "LinksBackend");
    creatable<LinksItem>(OrvoClient, "LinksItem");
}

void registerTimeTrackingTypes()
{
    // The overlap report exists only as a backend's blockingError; its messages end with a stop.
    qmlRegisterUncreatableType<TimeEffortBlockingError>(OrvoClient, 1, 0, "TimeEffortBlockingError",
                                                        QStringLiteral("TimeEffortBlockingError is not a creatable type."));
    // The direct call replaces uncreatable() because notCreatable() adds no stop: it would give
    // "TimeBlockingTask is not a creatable type", one character short of this text.
    qmlRegisterUncreatableType<TimeBlockingTask>(OrvoClient, 1, 0, "TimeBlockingTask",
                                                 QStringLiteral("TimeBlockingTask is not a creatable type."));
    creatable<TimeEffortBackend>(OrvoClient, "TimeEffortBackend");
    creatable<TimelineBackend>(OrvoClient, "TimelineBackend");
    creatable<TimeDensityObject>(OrvoClient, "TimeDensityObject");
    uncreatable<TimelineSemantics>(OrvoClient, "TimelineSemantics");
    // Event and row objects can only come to QML from C++. A document may name the two types, for
    // instance for a property, but not declare an element of them.
    uncreatable<TimelineEvent>(OrvoClient, "TimelineEvent");
    uncreatable<TimelineRow>(OrvoClient, "TimelineRow");
    creatable<TimeEffortChartBackend>(OrvoClient, "TimeEffortChartBackend");
    creatable<UserEffortStatsChartBackend>(OrvoClient, "UserEffortStatsChartBackend");
    // This message and the next use a third wording, "not creatable", which uncreatable() cannot
    // give because it takes no message. The QML name stands in both the name argument and the
    // message, so a rename has to change both strings.
    qmlRegisterUncreatableType<UserEffortStatsWebChartBackendData>(
        OrvoClient, 1, 0, "UserEffortStatsWebChartBackendData",
        QStringLiteral("UserEffortStatsWebChartBackendData not creatable"));
    qmlRegisterUncreatableType<TimeEffortChartBackendData>(OrvoClient, 1, 0, "TimeEffortChartBackendData",
                                                           QStringLiteral("TimeEffortChartBackendData not creatable"));
    creatable<RecentActivityBackend>(OrvoClient, "RecentActivityBackend");
    creatable<RecentActivityDay>(OrvoClient, "RecentActivityDay");
    creatable<RecentActivityItem>(OrvoClient, "RecentActivityItem");
    creatable<UserActivityBackend>(OrvoClient, "UserActivityBackend");
}

void registerProjectTypes()
{
    uncreatable<ProjectSemantics>(OrvoClient, "ProjectSemantics");
    creatable<ProjectListBackend>(OrvoClient, "ProjectListBackend");
    creatable<ProjectListDataItem>(OrvoClient, "ProjectListDataItem");
    creatable<ProjectOverviewBackend>(OrvoClient, "ProjectOverviewBackend");
    creatable<OpenProject>(OrvoClient, "OpenProject");
    creatable<ProjectFinderConfig>(OrvoClient, "ProjectFinderConfig");
    creatable<OpenProjectsBackend>(OrvoClient, "OpenProjectsBackend");
    // The tree and three node classes can be declared as elements. WbsLineTreeNode gets a pointer
    // meta-type only, so QML can pass such a node on but has no element name for it.
    creatable<WbsLineTree>(OrvoClient, "WbsLineTree");
    creatable<WbsLineTreeTaskNode>(OrvoClient, "WbsLineTreeTaskNode");
    creatable<WbsLineTreeBranchNode>(OrvoClient, "WbsLineTreeBranchNode");
    creatable<WbsLineTreeProjectNode>(OrvoClient, "WbsLineTreeProjectNode");
    // The tree's setBranchName takes the common node class, which QML hands over as any node.
    qRegisterMetaType<WbsLineTreeNode*>("WbsLineTreeNode*");
    // The calendar views of the control library take a project's calendar as they take any other.
    for (const char* module : {OrvoClient, OrvoClientMaterial})
        creatable<ProjectCalendarBackend>(module, "ProjectCalendarBackend");
}

// CalendarEvent is registered by value, so Qt copies it whenever a QVariant or a queued signal
// holds one. The class therefore has to keep a public default constructor, copy constructor and
// destructor.
void registerCalendarTypes()
{
    // The edit signals carry events by value.
    qRegisterMetaType<AppServer::CalendarEvent>("AppServer::CalendarEvent");
    // Two rows over two modules make four registrations. CalendarSemantics below goes to
    // OrvoClient only, so a document that imports just OrvoClientMaterial can declare these
    // backends but cannot name the vocabulary's values.
    for (const char* module : {OrvoClient, OrvoClientMaterial}) {
        creatable<CalendarController>(module, "CalendarController");
        creatable<CalendarBackend>(module, "CalendarBackend");
    }
    uncreatable<CalendarSemantics>(OrvoClient, "CalendarSemantics");
    // Unlike the other calendar rows this one is for OrvoClientMaterial alone, so declaring it
    // takes that import even in a document that gets its other calendar backends from OrvoClient.
    creatable<CompactCalendarBackend>(OrvoClientMaterial, "CompactCalendarBackend");
    creatable<DateEventListBackend>(OrvoClient, "DateEventListBackend");
    creatable<AgendaBackend>(OrvoClient, "AgendaBackend");
}

void registerInvoiceTypes()
{
    // Two rows do here what the loops do elsewhere. The vocabulary is known in both modules, while
    // the invoice objects and backends that follow are in OrvoClient alone.
    uncreatable<InvoiceSemantics>(OrvoClient, "InvoiceSemantics");
    uncreatable<InvoiceSemantics>(OrvoClientMaterial, "InvoiceSemantics");
    creatable<LineItem>(OrvoClient, "LineItem");
    uncreatable<TemplatingSemantics>(OrvoClient, "TemplatingSemantics");
    creatable<NumberTemplate>(OrvoClient, "NumberTemplate");
    creatable<NumberTemplateListBackend>(OrvoClient, "NumberTemplateListBackend");
    creatable<InvoiceFinderConfig>(OrvoClient, "InvoiceFinderConfig");
    creatable<InvoiceListBackend>(OrvoClient, "InvoiceListBackend");
    creatable<InvoiceListItem>(OrvoClient, "InvoiceListItem");
    creatable<OfferListBackend>(OrvoClient, "OfferListBackend");
    creatable<OpenInvoice>(OrvoClient, "OpenInvoice");
    creatable<OpenInvoicesBackend>(OrvoClient, "OpenInvoicesBackend");
    creatable<Tax>(OrvoClient, "Tax");
    creatable<TaxListBackend>(OrvoClient, "TaxListBackend");
    creatable<InvoicePdfBackend>(OrvoClient, "InvoicePdfBackend");
    // Called directly for the same reason as the chart data types: the message ends in "not
    // creatable" instead of "is not a creatable type".
    qmlRegisterUncreatableType<InvoicePdfBackendData>(OrvoClient, 1, 0, "InvoicePdfBackendData",
                                                      QStringLiteral("InvoicePdfBackendData not creatable"));
}

// Documents of both modules can name LocaleSemantics, but the country list can be declared only
// with the OrvoClient import.
void registerLocaleTypes()
{
    creatable<CountryListBackend>(OrvoClient, "CountryListBackend");
    creatable<CountryListItem>(OrvoClient, "CountryListItem");
    uncreatable<LocaleSemantics>(OrvoClient, "LocaleSemantics");
    uncreatable<LocaleSemantics>(OrvoClientMaterial, "LocaleSemantics");
}

// FileSemantics is not here but in registerFrameworkTypes(). FileTransferManager gets a pointer
// meta-type without a QML name, so views can hold the object and use its properties but cannot
// create another one.
void registerFileTypes()
{
    creatable<LocalFileStorage>(OrvoClient, "LocalFileStorage");
    creatable<OrvoFile>(OrvoClient, "OrvoFile");
    creatable<FileListBackend>(OrvoClient, "FileListBackend");
    // Read by the views through the session; not a type of its own in QML.
    qRegisterMetaType<FileTransferManager*>("FileTransferManager*");
}

void registerFeedbackTypes()
{
    creatable<FeedbackBackend>(OrvoClient, "FeedbackBackend");
}

void registerSpellcheckTypes()
{
    // The two rows share the class, not an instance: each element declared in QML constructs its
    // own SpellcheckBackend, whichever module the name came from.
    creatable<SpellcheckBackend>(OrvoClient, "SpellcheckBackend");
    creatable<SpellcheckBackend>(OrvoClientMaterial, "SpellcheckBackend");
}

void registerUpdateTypes()
{
    // An ordinary creatable type, not a singleton, so each UpdateService element in QML is a
    // further object.
    creatable<UpdateService>(OrvoClient, "UpdateService");
}

// MailSemantics is registered here and not in registerMailListTypes(). Dropping this function's
// call would thus also take the vocabulary away from documents that otherwise use just the mail
// list types.
void registerMessagingTypes()
{
    creatable<MailTextBackend>(OrvoClient, "MailTextBackend");
    uncreatable<MailSemantics>(OrvoClient, "MailSemantics");
}

void registerMailListTypes()
{
    creatable<MailConvoBackend>(OrvoClient, "MailConvoBackend");
    creatable<MailConvo>(OrvoClient, "MailConvo");
    creatable<MailConvoItem>(OrvoClient, "MailConvoItem");
    creatable<MailListBackend>(OrvoClient, "MailListBackend");
    creatable<MailItem>(OrvoClient, "MailItem");
    creatable<MailListConfig>(OrvoClient, "MailListConfig");
    creatable<MailProjectRef>(OrvoClient, "MailProjectRef");
    // newIncomingMail carries the item.
    qRegisterMetaType<MailItem*>("MailItem*");
}

void registerNoteTypes()
{
    creatable<NoteListBackend>(OrvoClient, "NoteListBackend");
    creatable<NoteObject>(OrvoClient, "NoteObject");
    creatable<PublishBackend>(OrvoClient, "PublishBackend");
}

// The vocabulary BoardSemantics is registered in registerFrameworkTypes(), so this function holds
// only the backend and the object classes.
void registerBoardTypes()
{
    creatable<BoardListBackend>(OrvoClient, "BoardListBackend");
    creatable<BoardListItem>(OrvoClient, "BoardListItem");
    creatable<OpenBoard>(OrvoClient, "OpenBoard");
    creatable<BoardColumn>(OrvoClient, "BoardColumn");
    creatable<BoardItem>(OrvoClient, "BoardItem");
    // The board's drag and drop hands columns and items back to the editor.
    qRegisterMetaType<BoardColumn*>("BoardColumn*");
    // A pointer meta-type copies the address and not the object, so the receiver works on the same
    // BoardItem that QML held. Where qmlRegisterType has already registered the pointer under this
    // name, Qt just returns the existing id.
    qRegisterMetaType<BoardItem*>("BoardItem*");
}

// These classes are in OrvoClient alone, while BusinessSemantics and CustomerSemantics reach both
// modules through registerFrameworkTypes(). A document with only the OrvoClientMaterial import can
// read those vocabularies but cannot declare the backends.
void registerBusinessTypes()
{
    creatable<OpenBusinessesBackend>(OrvoClient, "OpenBusinessesBackend");
    creatable<OpenBusiness>(OrvoClient, "OpenBusiness");
    creatable<BusinessListBackend>(OrvoClient, "BusinessListBackend");
    creatable<BusinessListItem>(OrvoClient, "BusinessListItem");
    creatable<BusinessStatsBackend>(OrvoClient, "BusinessStatsBackend");
    creatable<OpenCustomersBackend>(OrvoClient, "OpenCustomersBackend");
    creatable<OpenCustomer>(OrvoClient, "OpenCustomer");
    creatable<CustomerListBackend>(OrvoClient, "CustomerListBackend");
    creatable<CustomerListItem>(OrvoClient, "CustomerListItem");
}

} // namespace

// The subsystem functions sit in an unnamed namespace, so this is the only way to reach them, and
// a new one has no effect until it is called here. A missing registration does not stop the build;
// it shows when a QML document names the type.
void registerObjectTypes()
{
    registerSessionTypes();
    registerFrameworkTypes();
    registerCloudTypes();
    registerUserTypes();
    registerTaskTypes();
    registerLinkTypes();
    registerTimeTrackingTypes();
    registerProjectTypes();
    registerCalendarTypes();
    registerInvoiceTypes();
    registerLocaleTypes();
    registerFileTypes();
    registerSpellcheckTypes();
    registerFeedbackTypes();
    registerUpdateTypes();
    registerMessagingTypes();
    registerMailListTypes();
    registerNoteTypes();
    registerBoardTypes();
    registerBusinessTypes();
}

void registerSemanticTypes()
{
    // The string has to match the type name that moc records from a signal or slot. A parameter
    // declared as plain EntityType is recorded that way and is not found under the qualified name.
    // Nothing compares the string with the template argument, so renaming an enumeration means
    // changing both.
    qRegisterMetaType<EntitySemantics::EntityType>("EntitySemantics::EntityType");
    qRegisterMetaType<AccessRightsSemantics::Access>("AccessRightsSemantics::Access");
    qRegisterMetaType<GroupSemantics::GroupType>("GroupSemantics::GroupType");
    // The class prefix keeps the names apart: eight of the enumerations registered here are called
    // Status, two are called Priority and two Type. Without it they would all claim the same few
    // names in Qt's single registry.
    qRegisterMetaType<GroupSemantics::Status>("GroupSemantics::Status");
    qRegisterMetaType<ActionObjectSemantics::Status>("ActionObjectSemantics::Status");
    qRegisterMetaType<FileSemantics::Status>("FileSemantics::Status");
    qRegisterMetaType<InvoiceSemantics::Status>("InvoiceSemantics::Status");
    qRegisterMetaType<LineTreeSemantics::Status>("LineTreeSemantics::Status");
    qRegisterMetaType<TaskSemantics::Status>("TaskSemantics::Status");
    qRegisterMetaType<TaskSemantics::Priority>("TaskSemantics::Priority");
    qRegisterMetaType<ProjectSemantics::Status>("ProjectSemantics::Status");
    qRegisterMetaType<ProjectSemantics::Priority>("ProjectSemantics::Priority");
    qRegisterMetaType<LinkSemantics::Status>("LinkSemantics::Status");
    qRegisterMetaType<LinkSemantics::LinkType>("LinkSemantics::LinkType");
    qRegisterMetaType<TimelineSemantics::RelatedType>("TimelineSemantics::RelatedType");
    qRegisterMetaType<CalendarSemantics::Type>("CalendarSemantics::Type");
    qRegisterMetaType<MailSemantics::Type>("MailSemantics::Type");
    qRegisterMetaType<MailSemantics::SortRole>("MailSemantics::SortRole");
    // A queued connection that finds its argument types by name can copy a value into its event
    // only if the name is known. Registering the enclosing class for QML does not enter its
    // enumerations under these names, so a new enumeration needs a line here besides the class's
    // own row.
    qRegisterMetaType<MailSemantics::DelegateState>("MailSemantics::DelegateState");
}
