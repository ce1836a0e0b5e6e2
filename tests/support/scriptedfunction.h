#pragma once

// One function of a stand-in module: records each request in a StandInScript and answers as the
// script says, also what the real function never answers (missing data, other codes, no answer
// at all). Put into a TestModule named after the real module, such functions take its place in
// a session. Header-only and without Q_OBJECT.

#include "functions/serverfunction.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/requestevent.h"
#include "support/standinscript.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class ScriptedFunction : public AppServer::ServerFunction
{
public:
    ScriptedFunction(const QString& name, std::shared_ptr<StandInScript> script)
        : m_name(name)
        , m_script(std::move(script))
    {
    }

    ~ScriptedFunction() override
    {
        // Events have no parent; the session would have deleted them after the answer.
        for (const QPointer<AppServer::ProtocolEvent>& event : qAsConst(m_unanswered))
            delete event.data();
    }

    // One function of each name, all answering from script.
    static QList<AppServer::ServerFunction*> make(const QStringList& names, const std::shared_ptr<StandInScript>& script)
    {
        QList<AppServer::ServerFunction*> functions;
        for (const QString& name : names)
            functions.append(new ScriptedFunction(name, script));
        return functions;
    }

    QString signature() const override { return m_name; }

    void onDoStuff(AppServer::ProtocolEvent* event) override
    {
        auto* request = qobject_cast<AppServer::RequestEvent*>(event);
        if (!request)
            return;
        StandInScript::Request received{m_name, {}, {}, request->id()};
        for (const AppServer::EventData& param : request->params()) {
            received.names << param.name;
            received.values.insert(param.name, param.value);
        }
        received.names.sort();
        int code = AppServer::DispatchResult::OK;
        QVariantMap answer;
        if (!m_script->receive(received, &code, &answer)) {
            m_unanswered.append(event);
            return;
        }
        auto* result = new AppServer::DispatchResult(event, AppServer::DispatchResult::ResponseCode(code));
        for (auto it = answer.cbegin(); it != answer.cend(); ++it)
            result->createData(it.key()).setValue(it.value());
        Q_EMIT sigDone(event, result);
    }

private:
    QString m_name;
    std::shared_ptr<StandInScript> m_script;
    QList<QPointer<AppServer::ProtocolEvent>> m_unanswered;
};
