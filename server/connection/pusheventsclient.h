#pragma once

#include "clientmodule.h"

#include <QList>
#include <QString>

namespace AppServer {

// The client side of the server module "pushEvents": asks the server to send (or stop sending)
// the pushes of one push id on this connection. The answer carries the id the server really
// subscribed, built from the three parameters rather than from the target.
//
// subscribe() and unsubscribe() may be called from any thread; the requests leave from the
// module's thread, in call order, with a time-out of 60,000 ms. Failures surface only as
// sigError and sigTimeout.
class PushEventsClient : public ClientModule
{
    Q_OBJECT

public:
    enum Function
    {
        Subscribe = 0,
        Unsubscribe = 1
    };
    Q_ENUM(Function)

    PushEventsClient(const AuthData& auth, Client* client);

    // Any thread.
    void subscribe(const QString& pushId);
    void unsubscribe(const QString& pushId);

    // Appends "moduleName", "functionName" and "eventName" from the three parts of pushId (empty
    // strings when it does not split into three). Nothing when either pointer is null.
    static void eventId2Params(const QString* pushId, QList<EventData>* params);

Q_SIGNALS:
    // The id the server reports.
    void sigSubscribed(QString pushId);
    void sigUnsubscribed(QString pushId);

public Q_SLOTS:
    // Module's thread.
    void privateSubscribe(const QString& pushId);
    void privateUnsubscribe(const QString& pushId);

protected Q_SLOTS:
    void response(AppServer::ResponseEvent* event, int functionId) override;
    void pushEvent(AppServer::PushEvent* event, QString id) override;

private:
    void sendPushRequest(const QString& functionName, const QString& pushId, Function functionId);
};

} // namespace AppServer
