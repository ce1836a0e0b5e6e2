/*
 * Binds an object to one settings record at a time and passes reads, writes and the record's
 * signals through. Each rebinding, whether from a new filename, a new session, a login or a
 * logout, runs through aquireSharedData(), which swaps the record together with its connections.
 * save() sends the values through a client module created for that call and reports the result by
 * signal.
 */
#include "abstractsettings.h"

#include "session/settingscache.h"
#include "settings/settingsclient.h"
#include "foundation/asyncresult.h"
#include "framework/requestoutcome.h"
#include "framework/responsetext.h"

#include <QDebug>

#include <utility>

AbstractSettings::AbstractSettings(QObject* parent)
    : SessionObject(parent)
    , m_data(QSharedPointer<SharedSettingsData>::create())
{
}

void AbstractSettings::setFilename(const QString& name)
{
    if (name == m_filename)
        return;
    m_filename = name;
    // The record is bound before the signal, so a slot on filenameChanged() already reads the new
    // one. Without a session this call does nothing, and onSessionChanged() binds the stored name
    // later.
    aquireSharedData(name);
    Q_EMIT filenameChanged();
}

QJsonObject AbstractSettings::defaultProperties() const
{
    return m_data->defaultProperties();
}

void AbstractSettings::setDefaultProperties(const QJsonObject& defaults)
{
    m_data->setDefaultProperties(defaults);
}

QJsonObject AbstractSettings::propertyValues() const
{
    return m_data->propertyValues();
}

void AbstractSettings::setPropertyValues(const QJsonObject& values)
{
    m_data->setPropertyValues(values);
}

QJsonValue AbstractSettings::value(const QString& key) const
{
    return m_data->value(key);
}

bool AbstractSettings::setValue(const QString& key, const QJsonValue& value)
{
    return m_data->setValue(key, value);
}

bool AbstractSettings::initialLoaded() const
{
    return m_data->initialLoaded();
}

void AbstractSettings::save()
{
    if (!m_data->initialLoaded()) {
        // A change made while the first load is on its way (a page used before its stored
        // choice came, or a record made anew after a reconnect) is saved once the load has laid
        // it over the stored document. Without one a save would only overwrite that document
        // with defaults.
        if (m_data->hasChangesBeforeLoad() && m_data->busyObject()->isBusy()) {
            // Repeated calls during the load set the same flag, so a single save follows the
            // answer.
            m_saveAfterLoad = true;
            return;
        }
        qDebug().noquote() << Q_FUNC_INFO << "Prevented save before first load" << m_filename;
        Q_EMIT saveFailed(ResponseText::Timeout);
        return;
    }
    if (!session()) {
        qDebug().noquote() << Q_FUNC_INFO << "Session nullptr";
        Q_EMIT saveFailed(ResponseText::Timeout);
        return;
    }
    auto* client = session()->createClient<AppServer::SettingsClient>(OrvoSession::Main);
    if (!client) {
        Q_EMIT saveFailed(ResponseText::Timeout);
        return;
    }
    busyObject()->busyDuringObjectLifetime(client);
    // Refusal and confirmation both end in this one result, so a single handler chooses the
    // signal. A failure without a valid error code is reported as ResponseText::Timeout.
    auto* outcome = new AsyncResult(this);
    RequestOutcome::failOnRefusal(client, outcome);
    connect(client, &AppServer::SettingsClient::sigSettingsSaved, outcome, [outcome] {
        outcome->setSuccess();
        outcome->setFinished();
    });
    connect(outcome, &AsyncResult::finished, this, [this, outcome] {
        if (outcome->isSuccess())
            Q_EMIT saved();
        else
            Q_EMIT saveFailed(outcome->error().isValid() ? outcome->error().toInt() : ResponseText::Timeout);
    });
    // Sent only once the connections above are in place, so that no answer can be missed.
    client->save(m_filename, QJsonDocument(m_data->propertyValues()));
    client->setDone();
}

void AbstractSettings::onSessionChanged()
{
    aquireSharedData(m_filename);
    connect(session(), &OrvoSession::sigLoggedOut, this, &AbstractSettings::bindToPrivateRecord);
    connect(session(), &OrvoSession::sigLoggedIn, this, &AbstractSettings::bindToFilename);
}

void AbstractSettings::bindToFilename()
{
    aquireSharedData(m_filename);
}

void AbstractSettings::bindToPrivateRecord()
{
    // Only the record changes here; m_filename is kept, so bindToFilename() finds the document
    // again at the next login.
    aquireSharedData(QString());
}

void AbstractSettings::aquireSharedData(const QString& name)
{
    SettingsCache* cache = settingsCache();
    if (!cache)
        return;
    QSharedPointer<SharedSettingsData> record = cache->aquire(name);
    // Returning for the record already held keeps the connections below from being made twice.
    if (record == m_data)
        return;
    // Copied before m_data is replaced, because letting go of the last reference destroys the old
    // record.
    const QJsonObject oldValues = m_data->propertyValues();
    const QJsonObject oldDefaults = m_data->defaultProperties();

    // Other objects may still hold the old record, which would otherwise go on signalling through
    // this one.
    disconnect(m_data.data(), nullptr, this, nullptr);
    disconnect(this, nullptr, m_data.data(), nullptr);
    busyObject()->disconnectBusyObject(m_data->busyObject());
    m_data = record;
    connect(m_data.data(), &SharedSettingsData::defaultPropertiesChanged, this,
            &AbstractSettings::defaultPropertiesChanged);
    connect(m_data.data(), &SharedSettingsData::propertyValuesChanged, this, &AbstractSettings::propertyValuesChanged);
    connect(m_data.data(), &SharedSettingsData::loaded, this, &AbstractSettings::loaded);
    // A save still waiting was meant for the old record and must not send the new one's values.
    m_saveAfterLoad = false;
    // Connected after the forwarding of loaded(), so slots that signal calls directly run first
    // and their changes go into the save. The flag is cleared before save() runs, so a new wait
    // set by that call is not lost.
    connect(m_data.data(), &SharedSettingsData::loaded, this, [this] {
        if (std::exchange(m_saveAfterLoad, false))
            save();
    });
    busyObject()->connectBusyObject(m_data->busyObject());

    if (oldValues != m_data->propertyValues())
        Q_EMIT propertyValuesChanged();
    // Only declared defaults travel: an object that declared none would otherwise wipe those
    // another object bound to the same document declared.
    if (!oldDefaults.isEmpty() && oldDefaults != m_data->defaultProperties())
        m_data->setDefaultProperties(oldDefaults);
    // A record that is not loading has no answer on its way, so an object that binds second to a
    // loaded document would otherwise wait for loaded() in vain.
    if (m_data->busyObject()->count() <= 0)
        Q_EMIT loaded(QJsonDocument(m_data->propertyValues()));
}

SettingsCache* AbstractSettings::settingsCache() const
{
    return session() ? session()->settingsCache() : nullptr;
}
