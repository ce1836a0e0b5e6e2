#pragma once

// A client module that sends requests of any function to one server module and hands each
// answer (the request's id, its code and data) and each push it listens to to handlers in the
// thread of a context object of the test, queued in the order they came: after what the module
// queued into that thread before, such as its stream data to a receiver there. Uploads go with
// StreamUpload under a request's id. Header-only and without Q_OBJECT.

#include "protocol/dispatchresult.h"
#include "protocol/responseevent.h"
#include "support/pushlistener.h"
#include "support/variantrequests.h"

#include <QVariantMap>

#include <functional>

class ModuleRequestClient : public PushListener
{
public:
    using AnswerHandler = std::function<void(const QString& requestId, int code, const QVariantMap& data)>;

    ModuleRequestClient(const AppServer::AuthData& auth, AppServer::Client* client)
        : PushListener(auth, client)
    {
    }

    // Once, in the test thread, before the first request and before the module listens to a
    // push: the requests go to module; context as for reportPushesTo.
    void setUp(const QString& module, QObject* context, AnswerHandler onAnswer, PushHandler onPush = {})
    {
        m_module = module;
        m_onAnswer = std::move(onAnswer);
        reportPushesTo(context, std::move(onPush));
    }

    // Any thread; the request's id, which is also the id of its upload stream.
    QString request(const QString& function, const QVariantMap& params)
    {
        return VariantRequests::send(this, m_module, function, params);
    }
    // The module's thread only: unless the connection still waits for its earlier bytes to be
    // written, the request is on the wire before the call returns, even if that thread is held
    // right afterwards.
    QString requestNow(const QString& function, const QVariantMap& params)
    {
        return VariantRequests::send(this, m_module, function, params, AppServer::ClientModule::DefaultTimeout,
                                     Qt::DirectConnection);
    }

protected:
    void response(AppServer::ResponseEvent* event, int) override
    {
        answer(event->id(), event->responseCode(), VariantRequests::dataOf(event));
    }

    bool responseError(AppServer::DispatchResult* result, AppServer::ResponseEvent* event, int) override
    {
        answer(event ? event->id() : QString(), result->responseCode, {});
        return true;
    }

private:
    void answer(const QString& requestId, int code, const QVariantMap& data)
    {
        if (m_onAnswer)
            deliver([onAnswer = m_onAnswer, requestId, code, data] { onAnswer(requestId, code, data); });
    }

    QString m_module;
    AnswerHandler m_onAnswer;
};
