#pragma once

// "RaisePush" of a test module: raises the push named by the request's "module", "function" and
// "event", with the map "data" as its data, to every session that subscribed to it, as if that
// module's function had raised it; answers OK without data. Lets a test send a client module
// pushes the real module never raises. Header-only and without Q_OBJECT.

#include "functions/serverfunction.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "protocol/requestevent.h"

#include <QList>
#include <QVariantMap>

class RaisePushFunction : public AppServer::ServerFunction
{
public:
    QString signature() const override { return QStringLiteral("RaisePush"); }

    void onDoStuff(AppServer::ProtocolEvent* event) override
    {
        auto* request = qobject_cast<AppServer::RequestEvent*>(event);
        if (!request)
            return;
        const auto text = [request](const char* name) { return request->param(QLatin1String(name)).value.toString(); };
        QList<AppServer::EventData> data;
        const QVariantMap values = request->param(QStringLiteral("data")).value.toMap();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            data.append(AppServer::EventData(it.key(), it.value()));
        {
            PushBatch pushes(this);
            queuePush(AppServer::PushFactory::build(text("event"), AppServer::EventTarget(text("module"), text("function")),
                                                    data),
                      PushToSubscribers);
            pushes.send();
        }
        Q_EMIT sigDone(event, new AppServer::DispatchResult(event, AppServer::DispatchResult::OK));
    }
};
