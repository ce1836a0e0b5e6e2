#pragma once

#include <QObject>
#include <QString>

namespace AppServer {

class DispatchResult;
class ProtocolEvent;

// One operation of a server module, such as "TaskList". A module creates one object per
// function and session, becomes its parent and files it under signature(). For every request
// naming it the module clears the error state and calls onDoStuff; the function answers
// exactly once with sigDone, synchronously or later, with a DispatchResult it created for the
// event. Lives in its session's thread only.
class ServerFunction : public QObject
{
    Q_OBJECT

public:
    // usrdata, when given, becomes the function's child.
    explicit ServerFunction(QObject* usrdata = nullptr);

    QObject* usrdata() const { return m_usrdata; }

    // The function name that requests carry in their target; compared exactly.
    virtual QString signature() const = 0;
    // Called once when the module registers the function; the base registers nothing.
    virtual void registerPushAuthenticators();

    void resetErrorState() { m_error = false; }
    bool hasError() const { return m_error; }

public Q_SLOTS:
    // Runs the function for one event; must end in exactly one sigDone for that event.
    virtual void onDoStuff(AppServer::ProtocolEvent* event) = 0;
    // Connected to the module's sigSendError; sets the error state.
    virtual void onSendError();

Q_SIGNALS:
    // The result is handed over with the signal.
    void sigDone(AppServer::ProtocolEvent* event, AppServer::DispatchResult* result);

private:
    QObject* m_usrdata = nullptr;
    bool m_error = false;
};

} // namespace AppServer
