/*
 * Merges three sources of a settings document: what the server stored, the declared defaults and
 * the values changed before the first answer. load() leads to onLoaded(), which puts the defaults
 * under the document and the early changes over it, then passes the result to setPropertyValues(),
 * where the held keys act as a filter once defaults are declared.
 */
#include "sharedsettingsdata.h"

#include "settings/settingsclient.h"

SharedSettingsData::SharedSettingsData(QObject* parent)
    : SessionObject(parent)
{
}

void SharedSettingsData::load(const QString& name)
{
    if (!session() || name.isEmpty())
        return;
    auto* client = session()->createClient<AppServer::SettingsClient>(OrvoSession::Main);
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::SettingsClient::sigSettingsLoaded, this,
            [this](const QString&, const QJsonDocument& doc) { onLoaded(doc); });
    client->load(name);
    client->setDone();
}

void SharedSettingsData::setDefaultProperties(const QJsonObject& defaults)
{
    // An empty object equals the initial defaults, so declaring it on a new record leaves any key
    // acceptable.
    if (defaults == m_defaultProperties)
        return;
    m_acceptAnyKeys = false;
    m_defaultProperties = defaults;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (!m_propertyValues.contains(it.key()))
            m_propertyValues.insert(it.key(), it.value());
    }
    Q_EMIT defaultPropertiesChanged();
}

void SharedSettingsData::setPropertyValues(const QJsonObject& values)
{
    if (m_acceptAnyKeys) {
        m_propertyValues = values;
    } else {
        // A copy of the keys, because the loop changes the object. Holding a and b, the values {b:
        // 2, c: 3} leave {b: 2}.
        const QStringList held = m_propertyValues.keys();
        for (const QString& key : held) {
            if (values.contains(key))
                m_propertyValues.insert(key, values.value(key));
            else
                m_propertyValues.remove(key);
        }
    }
    Q_EMIT propertyValuesChanged();
}

QJsonValue SharedSettingsData::value(const QString& key) const
{
    return m_propertyValues.value(key);
}

bool SharedSettingsData::setValue(const QString& key, const QJsonValue& value)
{
    if (m_propertyValues.value(key) == value)
        return false;
    if (value.isUndefined())
        m_propertyValues.remove(key);
    else
        m_propertyValues.insert(key, value);
    if (!m_initialLoaded)
        m_changedBeforeLoad.insert(key, value);
    Q_EMIT propertyValuesChanged();
    return true;
}

void SharedSettingsData::onLoaded(const QJsonDocument& doc)
{
    QJsonObject values = doc.isObject() ? doc.object() : QJsonObject();
    for (auto it = m_defaultProperties.begin(); it != m_defaultProperties.end(); ++it) {
        if (!values.contains(it.key()))
            values.insert(it.key(), it.value());
    }
    // What the user changed while this answer was on its way is newer than the document.
    for (auto it = m_changedBeforeLoad.cbegin(); it != m_changedBeforeLoad.cend(); ++it) {
        // A removal made early also beats the default inserted above.
        if (it.value().isUndefined())
            values.remove(it.key());
        else
            values.insert(it.key(), it.value());
    }
    m_changedBeforeLoad.clear();
    // Set before the signals below, so that a setValue() called by a listener is not recorded as
    // an early change.
    m_initialLoaded = true;
    setPropertyValues(values);
    Q_EMIT loaded(doc);
}
