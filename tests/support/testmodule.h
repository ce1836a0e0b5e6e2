#pragma once

// A server module of the tests only: a name and its functions. Every session thread makes its
// own modules, so a TestServer's module factory makes one per connection. Made after the
// product's modules, a test module with a product module's name takes that one's place in the
// session (a stand-in of ScriptedFunctions, say). Header-only and without Q_OBJECT.

#include "functions/serverfunction.h"
#include "functions/servermodule.h"

#include <QList>
#include <QString>

class TestModule : public AppServer::ServerModule
{
public:
    // Takes over functions (made in the session's thread, like the module).
    TestModule(const QString& name, const QList<AppServer::ServerFunction*>& functions)
        : m_name(name)
        , m_functions(functions)
    {
        // Owned from here on, also should the module never be registered.
        for (AppServer::ServerFunction* function : m_functions)
            function->setParent(this);
    }

    QString name() const override { return m_name; }

    void createFunctions() override
    {
        for (AppServer::ServerFunction* function : qAsConst(m_functions))
            registerFunction(function);
    }

private:
    QString m_name;
    QList<AppServer::ServerFunction*> m_functions;
};
