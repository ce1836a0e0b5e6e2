#include "qmlregistration.h"

#include "app/applicationinfo.h"
#include "app/devoptions.h"
#include "app/fileutils.h"
#include "app/mainwndmover.h"
#include "cloud/cloudinterface.h"
#include "feedback/feedbackbackend.h"
#include "files/localfilestorage.h"
#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "foundation/palette.h"
#include "framework/accessrightssemantics.h"
#include "framework/imagepainter.h"
#include "framework/imageptr.h"
#include "invoicing/invoicesemantics.h"
#include "projects/projectsemantics.h"
#include "session/orvosession.h"
#include "settings/abstractsettings.h"
#include "settings/connectionmode.h"
#include "settings/orvosettings.h"
#include "spellcheck/spellcheckbackend.h"
#include "tasks/tasksemantics.h"
#include "update/updateservice.h"
#include "users/userlistdataitem.h"
#include "users/userreference.h"

#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml>

namespace {

const char* const OrvoClient = "OrvoClient";
const char* const OrvoClientMaterial = "OrvoClientMaterial";

// The message QML gives for an uncreatable vocabulary or singleton: "<name> is not a creatable type".
QString notCreatable(const char* name)
{
    return QStringLiteral("%1 is not a creatable type").arg(QLatin1String(name));
}

template<class T>
void creatable(const char* module, const char* name)
{
    qmlRegisterType<T>(module, 1, 0, name);
}

template<class T>
void uncreatable(const char* module, const char* name)
{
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
    creatable<AbstractSettings>(OrvoClient, "AbstractSettings");
    creatable<FileUtils>(OrvoClient, "FileUtils");
    uncreatable<DevOptions>(OrvoClient, "DevOptions");
    uncreatable<DevOptions>(OrvoClientMaterial, "DevOptions");
}

void registerFrameworkTypes()
{
    creatable<QSortFilterProxyModel>(OrvoClient, "QSortFilterProxyModel");
    creatable<BusyObject>(OrvoClient, "BusyObject");
    creatable<AsyncResult>(OrvoClient, "AsyncResult");
    creatable<AsyncResult>(OrvoClientMaterial, "AsyncResult");
    uncreatable<AccessRightsSemantics>(OrvoClient, "AccessRightsSemantics");
    uncreatable<Palette>(OrvoClientMaterial, "MaterialPalette");
    // Pictures travel between backends and QML as values.
    qRegisterMetaType<ImagePtr>("ImagePtr");
    for (const char* module : {OrvoClient, OrvoClientMaterial}) {
        creatable<ImagePainter>(module, "ImagePainter");
        creatable<ImagePtr>(module, "ImagePtr");
    }
}

void registerCloudTypes()
{
    creatable<CloudInterface>(OrvoClient, "CloudInterface");
}

void registerUserTypes()
{
    creatable<UserListDataItem>(OrvoClient, "UserListDataItem");
    creatable<UserReference>(OrvoClient, "UserReference");
}

void registerTaskTypes()
{
    uncreatable<TaskSemantics>(OrvoClient, "TaskSemantics");
}

void registerProjectTypes()
{
    uncreatable<ProjectSemantics>(OrvoClient, "ProjectSemantics");
}

void registerInvoiceTypes()
{
    uncreatable<InvoiceSemantics>(OrvoClient, "InvoiceSemantics");
    uncreatable<InvoiceSemantics>(OrvoClientMaterial, "InvoiceSemantics");
}

void registerFileTypes()
{
    creatable<LocalFileStorage>(OrvoClient, "LocalFileStorage");
}

void registerFeedbackTypes()
{
    creatable<FeedbackBackend>(OrvoClient, "FeedbackBackend");
}

void registerSpellcheckTypes()
{
    creatable<SpellcheckBackend>(OrvoClient, "SpellcheckBackend");
    creatable<SpellcheckBackend>(OrvoClientMaterial, "SpellcheckBackend");
}

void registerUpdateTypes()
{
    creatable<UpdateService>(OrvoClient, "UpdateService");
}

} // namespace

void registerObjectTypes()
{
    registerSessionTypes();
    registerFrameworkTypes();
    registerCloudTypes();
    registerUserTypes();
    registerTaskTypes();
    registerProjectTypes();
    registerInvoiceTypes();
    registerFileTypes();
    registerSpellcheckTypes();
    registerFeedbackTypes();
    registerUpdateTypes();
}

void registerSemanticTypes()
{
    qRegisterMetaType<AccessRightsSemantics::Access>("AccessRightsSemantics::Access");
    qRegisterMetaType<InvoiceSemantics::Status>("InvoiceSemantics::Status");
}
