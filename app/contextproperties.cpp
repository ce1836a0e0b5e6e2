/*
 * Gives QML its way into the C++ side by binding names to object pointers in the engine's root
 * context, from where the components the engine loads can look them up. The settings, the session
 * and the update service come from the caller, the shared objects from their instance() functions,
 * and one timer object is made here for the engine. ClientRun calls this between making the engine
 * and loading the window, and destroys the engine before the session and the update service.
 */
#include "contextproperties.h"

#include "app/applicationinfo.h"
#include "app/clipboardadapter.h"
#include "app/devoptions.h"
#include "app/fileutils.h"
#include "calendar/calendarsemantics.h"
#include "core/statistics.h"
#include "foundation/logger.h"
#include "foundation/palette.h"
#include "framework/accessrightssemantics.h"
#include "framework/asyncsemantics.h"
#include "framework/boardsemantics.h"
#include "framework/businesssemantics.h"
#include "framework/relativetimetick.h"
#include "framework/customersemantics.h"
#include "framework/entitysemantics.h"
#include "framework/filesemantics.h"
#include "framework/groupsemantics.h"
#include "framework/linetreesemantics.h"
#include "framework/nativeutils.h"
#include "framework/invoicesemantics.h"
#include "invoicing/templatingsemantics.h"
#include "links/linksemantics.h"
#include "locale/localesemantics.h"
#include "messaging/mailsemantics.h"
#include "framework/projectsemantics.h"
#include "session/orvosession.h"
#include "settings/orvosettings.h"
#include "tasks/actionobjectsemantics.h"
#include "framework/tasksemantics.h"
#include "update/updateservice.h"
#include "users/usersemantics.h"

#include <QJSValue>
#include <QQmlContext>
#include <QQmlEngine>

// Call it before the engine loads its QML: bindings are evaluated during the load, and one that
// reads a name not yet set fails with a ReferenceError.
void setContextProperties(QQmlEngine& engine, OrvoSettings& settings, OrvoSession& session, UpdateService* updateService)
{
    QQmlContext* context = engine.rootContext();
    // The context keeps a pointer and takes no ownership, so the object has to outlive the engine.
    // Changes made to it later, such as the version ClientRun sets on the update service after
    // this call, reach QML through the same object.
    context->setContextProperty(QStringLiteral("orvoSettings"), &settings);
    context->setContextProperty(QStringLiteral("orvoSession"), &session);
    context->setContextProperty(QStringLiteral("orvoStatistics"), AppServer::Statistics::instance());
    context->setContextProperty(QStringLiteral("orvoFileSemantics"), FileSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoEntitySemantics"), EntitySemantics::instance());
    context->setContextProperty(QStringLiteral("orvoGroupSemantics"), GroupSemantics::instance());
    // The vocabularies read the registries of the application definition, installed by now.
    context->setContextProperty(QStringLiteral("orvoTaskSemantics"), TaskSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoProjectSemantics"), ProjectSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoCalendarSemantics"), CalendarSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoAccessRightsSemantics"), AccessRightsSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoActionObjectSemantics"), ActionObjectSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoInvoiceSemantics"), InvoiceSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoTemplatingSemantics"), TemplatingSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoLocaleSemantics"), LocaleSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoPalette"), Palette::instance());
    // Skipping the call leaves the name undeclared, which differs from a null value: a view has to
    // test typeof orvoUpdateService before it reads the name.
    if (updateService)
        context->setContextProperty(QStringLiteral("orvoUpdateService"), updateService);
    context->setContextProperty(QStringLiteral("orvoAsync"), AsyncSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoClipboard"), ClipboardAdapter::instance());
    context->setContextProperty(QStringLiteral("orvoCustomerSemantics"), CustomerSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoBusinessSemantics"), BusinessSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoBoardSemantics"), BoardSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoLineTreeSemantics"), LineTreeSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoLinkSemantics"), LinkSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoMailSemantics"), MailSemantics::instance());
    context->setContextProperty(QStringLiteral("orvoUserSemantics"), UserSemantics::instance());
    // QML finds these names by their exact text at run time, so a renamed string still compiles
    // here and breaks the views that use the old one.
    context->setContextProperty(QStringLiteral("applicationLogger"), Logger::instance());
    context->setContextProperty(QStringLiteral("applicationInfo"), ApplicationInfo::instance());
    context->setContextProperty(QStringLiteral("fileUtils"), FileUtils::instance());
    context->setContextProperty(QStringLiteral("devOptions"), DevOptions::instance());
    context->setContextProperty(QStringLiteral("nativeUtils"), NativeUtils::instance());
    // Owned by the engine: its timer goes with the views that read it.
    context->setContextProperty(QStringLiteral("relativeTimeTick"), new RelativeTimeTick(&engine));

    // A QJSValue that holds an object refers to it rather than copying it, so the property set
    // through this handle lands on the engine's real global object.
    QJSValue global = engine.globalObject();
    // Script can then look up a global by a computed name, as in globalObject["parseInt"]. The
    // context properties above are not members of the global object, so globalObject.orvoSession
    // is undefined.
    global.setProperty(QStringLiteral("globalObject"), global);
}
