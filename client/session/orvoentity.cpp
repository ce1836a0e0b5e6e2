/*
 * Reads a few named properties of one entity through a short-lived client and publishes them as
 * JSON. Changes of guid or names reach load through their signals, and load numbers each request;
 * the handlers for answer and failure act only while their number is still the latest. The session
 * has to be set before the guid, because setting it loads nothing by itself.
 */
#include "orvoentity.h"

#include "generic/genericclient.h"
#include "session/orvosession.h"

OrvoEntity::OrvoEntity(QObject* parent)
    : QObject(parent)
{
    connect(this, &OrvoEntity::guidChanged, this, &OrvoEntity::load);
    connect(this, &OrvoEntity::propertyNamesChanged, this, &OrvoEntity::load);
}

void OrvoEntity::setSession(OrvoSession* session)
{
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

void OrvoEntity::setPropertyNames(const QStringList& propertyNames)
{
    if (m_propertyNames == propertyNames)
        return;
    m_propertyNames = propertyNames;
    Q_EMIT propertyNamesChanged();
}

void OrvoEntity::setGuid(const QString& guid)
{
    if (m_guid == guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

QVariant OrvoEntity::propertyValue(const QString& propName) const
{
    return m_values.value(propName).toVariant();
}

void OrvoEntity::load()
{
    if (!m_session || m_guid.isEmpty()) {
        // Answers still on their way belong to a guid that is no longer shown.
        ++m_latestRequest;
        m_values = QJsonObject();
        m_valuesGuid.clear();
        return;
    }
    auto* client = m_session->createClient<AppServer::GenericClient>(OrvoSession::Main);
    if (!client)
        return;
    const quint64 request = ++m_latestRequest;
    // A copy, so that the values are filed under the guid that was asked for.
    const QString guid = m_guid;
    connect(client, &AppServer::GenericClient::sigGetGenericProperties, this,
            [this, request, guid](const QJsonArray& objects) {
                // If guid A went out as request 1 and B as request 2, A's late answer still
                // carries 1 and is dropped here.
                if (request != m_latestRequest || objects.isEmpty())
                    return;
                m_valuesGuid = guid;
                onGetGenericProperties(objects);
            });
    // Both signals below may report the same failure; the second call finds the values empty or
    // belonging to the current guid and changes nothing.
    const auto failed = [this, request] {
        if (request == m_latestRequest)
            onLatestFailed();
    };
    connect(client, &AppServer::ClientModule::sigAnyRequestError, this, failed);
    // A connection that drops leaves the request without any answer of its own.
    connect(client, &AppServer::ClientModule::clientDisconnected, this, failed);
    // Sent after the handlers are connected, so that no answer can come unheard.
    client->getGenericProperties({m_guid}, m_propertyNames);
    client->setDone();
}

void OrvoEntity::onGetGenericProperties(const QJsonArray& objects)
{
    if (objects.isEmpty())
        return;
    // One guid was asked for, so the first object is the whole answer.
    m_values = objects.first().toObject();
    Q_EMIT updated();
}

void OrvoEntity::onLatestFailed()
{
    if (m_values.isEmpty() || m_valuesGuid == m_guid)
        return;
    m_values = QJsonObject();
    m_valuesGuid.clear();
    Q_EMIT updated();
}
