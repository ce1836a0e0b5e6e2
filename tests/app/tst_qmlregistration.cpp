// The client's QML types: every name of the three modules is created (or refused with its
// exact message) by a QML snippet, as the views would; the vocabulary enumerations travel as
// meta-types. Names whose classes are not built yet stay in one list, which shrinks as they come.

#include "calendar/calendarsemantics.h"
#include "contextproperties.h"
#include "framework/linetreesemantics.h"
#include "framework/nativeutils.h"
#include "framework/invoicesemantics.h"
#include "invoicing/templatingsemantics.h"
#include "links/linksemantics.h"
#include "locale/localesemantics.h"
#include "messaging/mailsemantics.h"
#include "framework/projectsemantics.h"
#include "qmlregistration.h"
#include "session/orvosession.h"
#include "settings/orvosettings.h"
#include "tasks/actionobjectsemantics.h"
#include "tasks/opentask.h"
#include "framework/tasksemantics.h"
#include "users/usersemantics.h"

#include <QMetaType>
#include <QQmlContext>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QTest>

namespace {

// Checks the QML surface of three modules, with these name lists as the single source of what must
// exist. initTestCase() registers the C++ types once. types_data() then turns the lists into one
// row per module and name, and types() compiles a small snippet for each row, sorting it by
// NotBuiltYet and the creatable flag. The remaining tests check the sizes of the lists, the
// enumerations as meta-types, enumerator values as QML reads them, the objects set as context
// properties, and the factory behind the task vocabulary.
const QStringList OrvoClientCreatable = {
    "MainWndMover", "OrvoSettings", "ConnectionMode", "OrvoSession", "GenericModelBase", "QSortFilterProxyModel",
    "ImagePainter", "OrvoBorder", "ImagePtr", "Polyline", "QuickPathElement", "QuickPathPoints", "QuickPathLine",
    "QuickPathQuad", "CloudInterface", "LocalFileStorage", "UserListBackend", "UserPersonalsBackend",
    "UserListDataItem", "OpenUsersBackend", "OpenUser", "UserFinderConfig", "TaskListBackend", "TaskListDataItem",
    "LinksBackend", "LinksItem", "FileListBackend", "TaskOverviewBackend", "OpenTasksBackend", "OpenTask",
    "TaskFinderConfig", "ActiveTasksListBackend", "ActiveTaskItem", "ProjectListBackend", "ProjectListDataItem",
    "ProjectOverviewBackend", "OpenProjectsBackend", "OpenProject", "ProjectFinderConfig", "OpenBusinessesBackend",
    "OpenBusiness", "BusinessListBackend", "BusinessListItem", "BusinessStatsBackend", "OpenCustomersBackend",
    "OpenCustomer", "CustomerListBackend", "CustomerListItem", "OpenInvoicesBackend", "OpenInvoice", "LineItem",
    "InvoiceListBackend", "InvoiceListItem", "InvoiceFinderConfig", "OfferListBackend", "Tax", "TaxListBackend",
    "NumberTemplate", "NumberTemplateListBackend", "OrvoFile", "BusyObject", "DirtyObject", "OtherModify",
    "UserReference", "TagListBackend", "ActiveTagsBackend", "TagObject", "ApplicationInfo", "OrvoEntity",
    "AbstractSettings", "MailTextBackend", "MailListBackend", "MailItem", "MailListConfig", "MailProjectRef",
    "MailConvoBackend", "MailConvo", "MailConvoItem", "TimeEffortBackend", "CountryListBackend", "CountryListItem",
    "TimelineBackend", "TimeDensityObject", "NativeUtils", "FileUtils", "RecentActivityBackend", "RecentActivityDay",
    "RecentActivityItem", "UserActivityBackend", "OrvoElapsedTime", "ActionListBackend", "ActionObject",
    "DateEventListBackend", "TimeEffortChartBackend", "UserEffortStatsChartBackend", "WbsLineTree",
    "WbsLineTreeTaskNode", "WbsLineTreeBranchNode", "WbsLineTreeProjectNode", "NoteListBackend", "NoteObject",
    "SubscriptionListBackend", "GroupListBackend", "GroupObject", "GroupMember", "AsyncResult", "CalendarController",
    "CalendarBackend", "ProjectCalendarBackend", "PublishBackend", "DateTimeEvent", "PrettyTimespan",
    "FeedbackBackend", "UpdateService", "InvoicePdfBackend", "ObjectSet", "BoardListBackend", "BoardListItem",
    "OpenBoard", "BoardColumn", "BoardItem", "AgendaBackend", "SpellcheckBackend"
};
// QML must know these names yet refuse to instantiate them. Moving a name between this list and
// the one above changes what types() demands of it: an object in one case, the exact text from
// uncreatableMessage() in the other.
const QStringList OrvoClientUncreatable = {
    "ActiveTaskTagItem", "UserEffortStatsWebChartBackendData", "TimeEffortChartBackendData", "UserSemantics",
    "TaskSemantics", "ProjectSemantics", "LinkSemantics", "FileSemantics", "MailSemantics", "TimelineSemantics",
    "ActionObjectSemantics", "TimelineEvent", "TimelineRow", "TimeEffortBlockingError", "TimeBlockingTask",
    "EntitySemantics", "GroupSemantics", "AccessRightsSemantics", "TemplatingSemantics", "CalendarSemantics",
    "BoardSemantics", "LineTreeSemantics", "LocaleSemantics", "InvoiceSemantics", "CustomerSemantics",
    "BusinessSemantics", "AsyncSemantics", "DevOptions", "InvoicePdfBackendData"
};
// A QML import brings in only the names registered for that module, so a type offered by both
// modules needs a row in each. ImagePainter therefore stands here and in the first list and is
// tested twice, while names such as LineTree and Polygon are expected in this module alone.
const QStringList MaterialCreatable = {
    "ImagePainter", "OrvoBorder", "ImagePtr", "Polyline", "QuickPathPoints", "QuickPathLine", "QuickPathQuad",
    "LineTree", "LineTreeNode", "MarkdownConverter", "AsyncResult", "Polygon", "CalendarController",
    "CalendarBackend", "ProjectCalendarBackend", "CompactCalendarBackend", "TimeTextBackend", "DateTimeEvent",
    "PrettyTimespan", "ObjectSet", "SpellcheckBackend"
};
// MaterialPalette is the only name here that the other module's refused list lacks. The shared
// ones must give the same message in both modules, because uncreatableMessage() looks at the name
// and not at the module.
const QStringList MaterialUncreatable = {
    "LineTreeSemantics", "LocaleSemantics", "InvoiceSemantics", "CustomerSemantics", "BusinessSemantics",
    "AsyncSemantics", "DevOptions", "MaterialPalette"
};
// This module has no refused names, so it has no second list, and the places that walk the tables
// use it only once.
const QStringList ModelUtilCreatable = { "CountModel", "StringListModel" };

// "module/name" of every row whose class is not built yet; each client issue removes its own.
const QSet<QString> NotBuiltYet = [] {
    // Namespace-scope objects in one source file are initialised from top to bottom. This lambda
    // runs during that phase and reads the five lists above, so it has to stay below them; placed
    // higher, it would read lists that are not constructed yet.
    QSet<QString> rows;
    // Rows whose class exists. The keys need the module prefix because one name can be built in
    // one module and not in the other. Spelling matters: a row not found here counts as not built,
    // and types() then demands that its snippet fail. An entry that matches no row in the lists
    // has no effect.
    const QSet<QString> built = { "OrvoClient/MainWndMover", "OrvoClient/OrvoSettings", "OrvoClient/ConnectionMode",
                                  "OrvoClient/OrvoSession", "OrvoClient/QSortFilterProxyModel",
                                  "OrvoClient/LocalFileStorage", "OrvoClient/UserListDataItem", "OrvoClient/UserReference",
                                  "OrvoClient/UserListBackend", "OrvoClient/SubscriptionListBackend",
                                  "OrvoClient/GroupListBackend", "OrvoClient/GroupObject", "OrvoClient/GroupMember",
                                  "OrvoClient/UserFinderConfig", "OrvoClient/UserSemantics",
                                  "OrvoClient/UserPersonalsBackend", "OrvoClient/OpenUser", "OrvoClient/OpenUsersBackend",
                                  "OrvoClient/BusyObject", "OrvoClient/DirtyObject", "OrvoClient/OtherModify",
                                  "OrvoClient/ApplicationInfo", "OrvoClient/AbstractSettings",
                                  "OrvoClient/FileUtils", "OrvoClient/AsyncResult", "OrvoClient/NativeUtils",
                                  "OrvoClient/AccessRightsSemantics", "OrvoClient/DevOptions",
                                  "OrvoClientMaterial/AsyncResult", "OrvoClientMaterial/DevOptions",
                                  "OrvoClientMaterial/MaterialPalette", "OrvoClient/SpellcheckBackend",
                                  "OrvoClient/ImagePainter", "OrvoClient/ImagePtr", "OrvoClientMaterial/ImagePainter",
                                  "OrvoClientMaterial/ImagePtr", "OrvoClient/OrvoBorder",
                                  "OrvoClientMaterial/OrvoBorder", "OrvoClientMaterial/Polygon",
                                  "OrvoClientMaterial/SpellcheckBackend", "OrvoClient/CloudInterface",
                                  "OrvoClient/FeedbackBackend", "OrvoClient/UpdateService",
                                  "OrvoClient/GenericModelBase", "OrvoClient/ObjectSet",
                                  "OrvoClientMaterial/ObjectSet", "OrvoClient/OrvoEntity",
                                  "OrvoClient/OrvoElapsedTime", "ModelUtil/CountModel",
                                  "ModelUtil/StringListModel", "OrvoClient/FileSemantics",
                                  "OrvoClient/EntitySemantics", "OrvoClient/GroupSemantics",
                                  "OrvoClient/BoardSemantics", "OrvoClient/BoardListBackend", "OrvoClient/BoardListItem",
                                  "OrvoClient/OpenBoard", "OrvoClient/BoardColumn", "OrvoClient/BoardItem", "OrvoClient/CustomerSemantics",
                                  "OrvoClient/BusinessSemantics", "OrvoClient/AsyncSemantics",
                                  "OrvoClientMaterial/CustomerSemantics", "OrvoClientMaterial/BusinessSemantics",
                                  "OrvoClientMaterial/AsyncSemantics",
                                  "OrvoClient/TaskSemantics", "OrvoClient/TaskFinderConfig",
                                  "OrvoClient/ProjectSemantics",
                                  "OrvoClient/InvoiceSemantics", "OrvoClientMaterial/InvoiceSemantics",
                                  "OrvoClient/TemplatingSemantics", "OrvoClient/NumberTemplate",
                                  "OrvoClient/NumberTemplateListBackend", "OrvoClient/InvoiceFinderConfig",
                                  "OrvoClient/Tax", "OrvoClient/TaxListBackend",
                                  "OrvoClient/InvoicePdfBackend", "OrvoClient/InvoicePdfBackendData",
                                  "OrvoClient/Polyline", "OrvoClient/QuickPathElement", "OrvoClient/QuickPathPoints",
                                  "OrvoClient/QuickPathLine", "OrvoClient/QuickPathQuad",
                                  "OrvoClientMaterial/Polyline", "OrvoClientMaterial/QuickPathPoints",
                                  "OrvoClientMaterial/QuickPathLine", "OrvoClientMaterial/QuickPathQuad",
                                  "OrvoClientMaterial/LineTree", "OrvoClientMaterial/LineTreeNode",
                                  "OrvoClient/LineTreeSemantics", "OrvoClientMaterial/LineTreeSemantics",
                                  "OrvoClientMaterial/MarkdownConverter", "OrvoClientMaterial/TimeTextBackend",
                                  "OrvoClient/PrettyTimespan", "OrvoClientMaterial/PrettyTimespan",
                                  "OrvoClient/CountryListBackend", "OrvoClient/CountryListItem",
                                  "OrvoClient/LocaleSemantics", "OrvoClientMaterial/LocaleSemantics",
                                  "OrvoClient/DateTimeEvent", "OrvoClientMaterial/DateTimeEvent",
                                  "OrvoClient/CalendarController", "OrvoClientMaterial/CalendarController",
                                  "OrvoClient/CalendarBackend", "OrvoClientMaterial/CalendarBackend",
                                  "OrvoClient/CalendarSemantics", "OrvoClientMaterial/CompactCalendarBackend",
                                  "OrvoClient/DateEventListBackend", "OrvoClient/AgendaBackend",
                                  "OrvoClient/LinkSemantics", "OrvoClient/ProjectListDataItem",
                                  "OrvoClient/ProjectListBackend", "OrvoClient/ProjectOverviewBackend",
                                  "OrvoClient/OpenProject", "OrvoClient/OpenProjectsBackend",
                                  "OrvoClient/WbsLineTree", "OrvoClient/WbsLineTreeTaskNode",
                                  "OrvoClient/WbsLineTreeBranchNode", "OrvoClient/WbsLineTreeProjectNode",
                                  "OrvoClient/ProjectFinderConfig", "OrvoClient/ProjectCalendarBackend",
                                  "OrvoClientMaterial/ProjectCalendarBackend",
                                  "OrvoClient/ActionListBackend", "OrvoClient/ActionObject",
                                  "OrvoClient/ActionObjectSemantics", "OrvoClient/TagListBackend",
                                  "OrvoClient/ActiveTagsBackend", "OrvoClient/TagObject",
                                  "OrvoClient/LinksBackend", "OrvoClient/LinksItem",
                                  "OrvoClient/TimeEffortBackend", "OrvoClient/TaskOverviewBackend",
                                  "OrvoClient/TimeEffortBlockingError", "OrvoClient/TimeBlockingTask",
                                  "OrvoClient/TimeEffortChartBackend", "OrvoClient/UserEffortStatsChartBackend",
                                  "OrvoClient/TimeEffortChartBackendData",
                                  "OrvoClient/UserEffortStatsWebChartBackendData",
                                  "OrvoClient/TaskListBackend", "OrvoClient/TaskListDataItem",
                                  "OrvoClient/ActiveTasksListBackend", "OrvoClient/ActiveTaskItem",
                                  "OrvoClient/ActiveTaskTagItem", "OrvoClient/OpenTask",
                                  "OrvoClient/OpenTasksBackend", "OrvoClient/TimelineBackend",
                                  "OrvoClient/TimeDensityObject", "OrvoClient/TimelineSemantics",
                                  "OrvoClient/TimelineEvent", "OrvoClient/TimelineRow",
                                  "OrvoClient/RecentActivityBackend", "OrvoClient/RecentActivityDay",
                                  "OrvoClient/RecentActivityItem", "OrvoClient/UserActivityBackend",
                                  "OrvoClient/MailTextBackend", "OrvoClient/MailSemantics",
                                  "OrvoClient/MailConvoBackend", "OrvoClient/MailConvo", "OrvoClient/MailConvoItem",
                                  "OrvoClient/MailListBackend", "OrvoClient/MailItem", "OrvoClient/MailListConfig",
                                  "OrvoClient/MailProjectRef",
                                  "OrvoClient/NoteListBackend", "OrvoClient/NoteObject",
                                  "OrvoClient/PublishBackend",
                                  "OrvoClient/OrvoFile",
                                  "OrvoClient/OpenBusinessesBackend", "OrvoClient/OpenBusiness",
                                  "OrvoClient/BusinessListBackend", "OrvoClient/BusinessListItem",
                                  "OrvoClient/BusinessStatsBackend", "OrvoClient/OpenCustomersBackend",
                                  "OrvoClient/OpenCustomer", "OrvoClient/CustomerListBackend",
                                  "OrvoClient/CustomerListItem", "OrvoClient/FileListBackend",
                                  "OrvoClient/InvoiceListBackend", "OrvoClient/InvoiceListItem",
                                  "OrvoClient/OfferListBackend",
                                  "OrvoClient/OpenInvoicesBackend", "OrvoClient/OpenInvoice", "OrvoClient/LineItem" };
    // Keeps the difference between the tables and the built set. "OrvoClient" with "Tax" gives
    // "OrvoClient/Tax", which is in built and is therefore left out of rows. types() composes its
    // lookup key in the same form, so the separator and the order of the parts must agree in both
    // places.
    const auto add = [&](const char* module, const QStringList& names) {
        for (const QString& name : names) {
            const QString row = QLatin1String(module) + QLatin1Char('/') + name;
            if (!built.contains(row))
                rows.insert(row);
        }
    };
    // Creatable and refused names are joined here, since whether a class exists is a separate
    // question from whether QML may create it. types() asks the first question before the second.
    add("OrvoClient", OrvoClientCreatable + OrvoClientUncreatable);
    add("OrvoClientMaterial", MaterialCreatable + MaterialUncreatable);
    add("ModelUtil", ModelUtilCreatable);
    return rows;
}();

// Gives the refusal text that types() compares character for character, so the variants below must
// follow the registered wording down to the full stop. Names without a case of their own get the
// last form: "DevOptions" becomes "DevOptions is not a creatable type".
QString uncreatableMessage(const QString& name)
{
    // These two differ from the general form only by the closing full stop: "TimeBlockingTask is
    // not a creatable type."
    if (name == QLatin1String("TimeEffortBlockingError") || name == QLatin1String("TimeBlockingTask"))
        return name + QStringLiteral(" is not a creatable type.");
    // The shorter wording, without "is" and "a ... type": "TimelineRow" is not in this list and
    // gets the general form, while "ActiveTaskTagItem" gives "ActiveTaskTagItem not creatable".
    // The list is static, so it is built on the first call that gets this far and reused by later
    // rows.
    static const QStringList notCreatable = { "ActiveTaskTagItem", "UserEffortStatsWebChartBackendData",
                                              "TimeEffortChartBackendData", "InvoicePdfBackendData" };
    if (notCreatable.contains(name))
        return name + QStringLiteral(" not creatable");
    return name + QStringLiteral(" is not a creatable type");
}

} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase(), which it calls first, and
// the slots ending in _data, which supply rows to the slot of the same name without that ending.
// Renaming one of such a pair means renaming the other.
class tst_QmlRegistration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other tests, also when only one of them is selected on the command
    // line, so each test can count on the registrations.
    void initTestCase();
    void types_data();
    void types();
    void tableSizes();
    void semanticMetaTypes();
    void enumeratorsByName_data();
    void enumeratorsByName();
    void contextPropertiesHoldTheInstances();
    void taskVocabularyMakesEditors();

private:
    // Shared by types() and enumeratorsByName(), which only compile snippets in it. The test that
    // sets context properties makes its own engine, so nothing it puts into a root context can
    // reach these snippets.
    QQmlEngine m_engine;
};

// QML type registration is global to the process and not tied to an engine. It therefore serves
// m_engine, although that member was constructed earlier: names are looked up when a snippet's
// import is resolved, which happens only in the tests.
void tst_QmlRegistration::initTestCase()
{
    registerObjectTypes();
    registerSemanticTypes();
}

void tst_QmlRegistration::types_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("creatable");
    // Uses "module/name" as the row's tag, so a failure names the exact type and a single row can
    // be run by its tag. The module prefix also keeps the tags apart for names found in two
    // modules, such as "OrvoClient/AsyncResult" and "OrvoClientMaterial/AsyncResult".
    const auto rows = [](const char* module, const QStringList& names, bool creatable) {
        for (const QString& name : names) {
            const QString row = QLatin1String(module) + QLatin1Char('/') + name;
            QTest::newRow(qPrintable(row)) << QString::fromLatin1(module) << name << creatable;
        }
    };
    rows("OrvoClient", OrvoClientCreatable, true);
    rows("OrvoClient", OrvoClientUncreatable, false);
    rows("OrvoClientMaterial", MaterialCreatable, true);
    rows("OrvoClientMaterial", MaterialUncreatable, false);
    rows("ModelUtil", ModelUtilCreatable, true);
}

// Checks one row in one of three ways: a class not built yet must be unknown to QML, a creatable
// one must give an object, and a refused one must fail with its own message. The order matters,
// because a class not built yet could pass neither of the later checks, whatever its creatable
// flag says.
void tst_QmlRegistration::types()
{
    QFETCH(QString, module);
    QFETCH(QString, name);
    QFETCH(bool, creatable);

    QQmlComponent component(&m_engine);
    // For module "OrvoClient" and name "Tax" the source reads "import OrvoClient 1.0", then "Tax
    // {}". The text is given directly with an empty URL, so no file is needed and errors are there
    // to be read as soon as the call returns.
    component.setData(QStringLiteral("import %1 1.0\n%2 {}\n").arg(module, name).toUtf8(), QUrl());
    if (NotBuiltYet.contains(module + QLatin1Char('/') + name)) {
        // Unknown in a module that has other types, or the module has none yet.
        QVERIFY(component.isError());
        // An error alone is not enough: a snippet could also fail for another reason, such as a
        // refused creation. The text has to say that the name or the module is unknown, and the
        // full error string is printed when it does not.
        QVERIFY2(component.errorString().contains(QStringLiteral("is not a type"))
                     || component.errorString().contains(QStringLiteral("is not installed")),
                 qPrintable(component.errorString()));
        // Ends the row as passed. Once the class is registered, the isError() check above fails,
        // which is the sign to add the row to built.
        return;
    }
    if (creatable) {
        // create() hands the object to the caller, so the unique_ptr deletes it at the end of the
        // row. It returns null on failure, and the component's error string then explains why.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        return;
    }
    // Refusal shows up while the snippet is compiled, so create() is not called. This check also
    // has to come before the next line, since constFirst() needs a list with at least one error.
    QVERIFY(component.isError());
    // description() holds only the message. errorString() would add the location in the snippet
    // and could not equal the plain text.
    QCOMPARE(component.errors().constFirst().description(), uncreatableMessage(name));
}

// Guards the tables themselves: a name lost from a list would otherwise just mean one row fewer in
// types(), with nothing failing. The sums are 123 + 29 = 152 for the first module, 21 + 8 = 29 for
// the second and 2 for the third, 183 together. Adding or removing a name means changing these
// numbers too; exchanging one name for another leaves them as they are.
void tst_QmlRegistration::tableSizes()
{
    QCOMPARE(OrvoClientCreatable.size() + OrvoClientUncreatable.size(), 152);
    QCOMPARE(OrvoClientCreatable.size(), 123);
    QCOMPARE(MaterialCreatable.size() + MaterialUncreatable.size(), 29);
    QCOMPARE(ModelUtilCreatable.size() + OrvoClientCreatable.size() + OrvoClientUncreatable.size()
                 + MaterialCreatable.size() + MaterialUncreatable.size(),
             183);
}

// Looks each enumeration up by its text name at run time, which succeeds only if it was registered
// under exactly that spelling, class scope included. An unregistered name gives UnknownType. The
// name doubles as the failure message, and the first one missing ends the test.
void tst_QmlRegistration::semanticMetaTypes()
{
    // Built so far; each vocabulary's issue adds its enumerations here.
    for (const char* name : { "EntitySemantics::EntityType", "AccessRightsSemantics::Access",
                              "GroupSemantics::GroupType", "GroupSemantics::Status", "FileSemantics::Status",
                              "InvoiceSemantics::Status", "LineTreeSemantics::Status",
                              "LinkSemantics::Status", "LinkSemantics::LinkType", "TaskSemantics::Status",
                              "TaskSemantics::Priority", "ActionObjectSemantics::Status",
                              "ProjectSemantics::Status", "ProjectSemantics::Priority",
                              "TimelineSemantics::RelatedType", "CalendarSemantics::Type",
                              "MailSemantics::Type", "MailSemantics::SortRole", "MailSemantics::DelegateState" })
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
}

// The expected values are written as plain numbers and not taken from the C++ enumerations, so
// renumbering an enumerator fails here even if everything still compiles. None of them is 0, the
// default of a QML int property, so a value that was never assigned cannot pass as a match.
void tst_QmlRegistration::enumeratorsByName_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("enumerator");
    QTest::addColumn<int>("value");
    QTest::newRow("task status") << "OrvoClient" << "TaskSemantics.Deprecated" << 64;
    QTest::newRow("task priority") << "OrvoClient" << "TaskSemantics.Critical" << 4;
    QTest::newRow("action status") << "OrvoClient" << "ActionObjectSemantics.Remove" << 4;
    QTest::newRow("project status") << "OrvoClient" << "ProjectSemantics.Paused" << 4;
    QTest::newRow("project finder mode") << "OrvoClient" << "ProjectSemantics.RelevantFinder" << 1;
    // Unlike the vocabulary classes around it, ProjectFinderConfig is a creatable type; its
    // enumerators are still read through the type name, without an instance.
    QTest::newRow("project finder option") << "OrvoClient" << "ProjectFinderConfig.FindOnlyTop" << 2;
    QTest::newRow("invoice status") << "OrvoClient" << "InvoiceSemantics.Commissioned" << 256;
    // Reads through the second module's import, which shows that the vocabulary registered there
    // carries its enumerators as well.
    QTest::newRow("material invoice status") << "OrvoClientMaterial" << "InvoiceSemantics.Overdue" << 16;
    QTest::newRow("template type") << "OrvoClient" << "TemplatingSemantics.Invoice" << 1;
    QTest::newRow("link status") << "OrvoClient" << "LinkSemantics.StatusRemove" << 3;
    QTest::newRow("link type") << "OrvoClient" << "LinkSemantics.TypeBlocked" << 12;
    QTest::newRow("timeline event kind") << "OrvoClient" << "TimelineSemantics.DueDate" << 3;
    QTest::newRow("calendar class") << "OrvoClient" << "CalendarSemantics.AllProjects" << 2;
    QTest::newRow("message list kind") << "OrvoClient" << "MailSemantics.Related" << 6;
    QTest::newRow("message card state") << "OrvoClient" << "MailSemantics.ReplyExpanded" << 3;
}

// Reads an enumerator the way a view does, through the type name. That has to work for types QML
// refuses to create, such as TaskSemantics, since only the name is used and no instance is made.
void tst_QmlRegistration::enumeratorsByName()
{
    QFETCH(QString, module);
    QFETCH(QString, enumerator);
    QFETCH(int, value);
    QQmlComponent component(&m_engine);
    // The first row gives "QtObject { property int value: TaskSemantics.Deprecated }", and reading
    // the property back must yield 64. QtQml is imported for QtObject, which the tested modules do
    // not list among their names.
    component.setData(QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject { property int value: %2 }\n")
                          .arg(module, enumerator)
                          .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("value").toInt(), value);
}

// Compares pointers, not just types: each context property must hold the very object that
// instance() returns in C++. A second object of the same class would fail, although QML could read
// the same enumerators from it.
void tst_QmlRegistration::contextPropertiesHoldTheInstances()
{
    QQmlEngine engine;
    OrvoSettings settings;
    OrvoSession session;
    setContextProperties(engine, settings, session, nullptr);
    // Gives null when the property is unset or does not hold a QObject, so a misspelt or forgotten
    // name shows up as a failed comparison with the instance.
    const auto held = [&engine](const char* name) {
        return engine.rootContext()->contextProperty(QLatin1String(name)).value<QObject*>();
    };
    QCOMPARE(held("orvoTaskSemantics"), TaskSemantics::instance());
    QCOMPARE(held("orvoActionObjectSemantics"), ActionObjectSemantics::instance());
    QCOMPARE(held("orvoProjectSemantics"), ProjectSemantics::instance());
    QCOMPARE(held("orvoInvoiceSemantics"), InvoiceSemantics::instance());
    QCOMPARE(held("orvoTemplatingSemantics"), TemplatingSemantics::instance());
    QCOMPARE(held("orvoLocaleSemantics"), LocaleSemantics::instance());
    QCOMPARE(held("orvoLineTreeSemantics"), LineTreeSemantics::instance());
    QCOMPARE(held("orvoLinkSemantics"), LinkSemantics::instance());
    QCOMPARE(held("orvoMailSemantics"), MailSemantics::instance());
    QCOMPARE(held("orvoCalendarSemantics"), CalendarSemantics::instance());
    QCOMPARE(held("nativeUtils"), NativeUtils::instance());
    QCOMPARE(held("orvoUserSemantics"), UserSemantics::instance());
}

// Makes an editor through the vocabulary alone, relying on initTestCase() having run the
// registration first.
void tst_QmlRegistration::taskVocabularyMakesEditors()
{
    // The vocabulary lies below the editor; only the registration tells it how to make one.
    QObject parent;
    OpenTask* editor = TaskSemantics::instance()->makeOpenTask(&parent);
    QVERIFY(editor);
    // The parent has to be set, as it owns the editor: when the local parent goes out of scope it
    // deletes its child, which is why there is no delete here.
    QCOMPARE(editor->parent(), &parent);
}

// Creates the application object before the test object, and so before m_engine, which needs a
// running application. The .moc include after it is required because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(tst_QmlRegistration)
#include "tst_qmlregistration.moc"
