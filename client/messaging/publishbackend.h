#pragma once

#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class AsyncResult;

namespace AppServer {
class PublishClient;
}

// Publishes an object under a public link for the views: loads publish records, makes a new one,
// stores it and asks the server for the link. Each operation runs on a publish module of its
// own and hands its outcome to QML as an AsyncResult, which finishes when the module is gone
// (answer, refusal or time-out) and is successful only when the answer came.
//
// The token opens the published content to anyone holding the link, so neither the token, the
// link nor the content is ever logged.
//
// GUI thread only.
class PublishBackend : public SessionObject
{
    Q_OBJECT
    /// The records of the last load, each as Publish JSON ("guid", "creator", "publishToken").
    Q_PROPERTY(QJsonArray publishers READ publishers NOTIFY publishersChanged)

public:
    explicit PublishBackend(QObject* parent = nullptr);

    QJsonArray publishers() const { return m_publishers; }
    void setPublishers(const QJsonArray& publishers);
    void clear();

    // Result: the loaded records (a JSON array), also in publishers.
    Q_INVOKABLE AsyncResult* load(const QJsonArray& guids);
    // Result: the stored record as the server holds it, with the server's guid and token.
    Q_INVOKABLE AsyncResult* save(const QJsonObject& jpublish);
    // The error of buildUrl's result when the account is a local one that no one else reaches:
    // the server makes no link for it.
    static constexpr const char* LocalAccountError = "local_account";

    // Result: the link text; without success, the German text to show in its place, and for an
    // account without link the error LocalAccountError.
    Q_INVOKABLE AsyncResult* buildUrl(const QString& type, const QString& token);
    // A record not stored yet, with a new guid and token and no creator.
    Q_INVOKABLE QJsonObject makePublish() const;

Q_SIGNALS:
    void publishersChanged();

protected:
    void onSessionChanged() override;

private:
    // The frame of every operation: a result, and a module whose end finishes it; null module
    // (and a finished result) when none can be made.
    AppServer::PublishClient* startRequest(AsyncResult* result);
    void onLoaded(const QJsonArray& objects, AsyncResult* result);

    QJsonArray m_publishers;
};
