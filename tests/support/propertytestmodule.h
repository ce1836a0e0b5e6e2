#pragma once

// A server module of the tests only, "PropertyTest", through which a real client reads and
// writes the properties of tasks, projects, invoices, mails, calendars and events with the
// generic property functions of one bundle each: "<bundle>GetProperties" and
// "<bundle>SetProperties" (such as "taskGetProperties"), with their rights filters and
// transactions. Add it to a TestServer with TestServer(PropertyTestModule::factory()).
//
// Header-only and without Q_OBJECT, so any test can include it without running moc over it.

#include "functions/bundlegetproperties.h"
#include "functions/bundlesetproperties.h"
#include "functions/servermodule.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class PropertyTestModule : public AppServer::ServerModule
{
public:
    static QString staticName() { return QStringLiteral("PropertyTest"); }

    // Bundle names and ids of the application.
    static QList<QPair<QString, int>> bundles()
    {
        return {{QStringLiteral("task"), 5},     {QStringLiteral("project"), 6},
                {QStringLiteral("mail"), 9},     {QStringLiteral("invoice"), 11},
                {QStringLiteral("calendar"), 16}, {QStringLiteral("event"), 17}};
    }

    // For TestServer's constructor: one module per connection.
    static std::function<void(QList<AppServer::ServerModule*>&)> factory()
    {
        return [](QList<AppServer::ServerModule*>& modules) { modules.append(new PropertyTestModule); };
    }

    QString name() const override { return staticName(); }

    void createFunctions() override
    {
        for (const auto& bundle : bundles()) {
            registerFunction(new AppServer::BundleGetProperties(bundle.first + QStringLiteral("GetProperties"),
                                                                bundle.second));
            registerFunction(new AppServer::BundleSetProperties(bundle.first + QStringLiteral("SetProperties"),
                                                                bundle.second));
        }
    }
};
