#pragma once

#include "session/sessionobject.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The one in-memory record of a settings document (a per-user JSON object stored on the server
// under a name) within a session. Every AbstractSettings bound to that name shares it, so a value
// changed through one of them shows in all.
//
// Until defaults are declared, new values replace the whole object; once they are, the record
// keeps its set of keys: new values only replace those it holds, and a load fills in the defaults
// the stored document lacks.
//
// Owned by shared pointers (the SettingsCache's table and the AbstractSettings bound to it),
// never by a QObject parent. GUI thread only; the load answer arrives queued from the
// connection's thread. The busy object is busy while a load is under way.
class SharedSettingsData : public SessionObject
{
    Q_OBJECT

public:
    explicit SharedSettingsData(QObject* parent = nullptr);

    QJsonObject propertyValues() const { return m_propertyValues; }
    QJsonObject defaultProperties() const { return m_defaultProperties; }
    bool acceptAnyKeys() const { return m_acceptAnyKeys; }
    // True from the first load answer on; never reset.
    bool initialLoaded() const { return m_initialLoaded; }
    // Whether a value was changed before the first load answer; such changes are newer than the
    // stored document and are kept over it when it comes.
    bool hasChangesBeforeLoad() const { return !m_changedBeforeLoad.isEmpty(); }

    // Asks the server for the document name over the session's main connection. Nothing happens
    // without a session, with an empty name or while the main connection is down; an error
    // answer or a time-out leaves the record as it was.
    void load(const QString& name);

    // Nothing for the current defaults. Otherwise ends acceptAnyKeys, stores the defaults and
    // fills in each default key the values lack; emits defaultPropertiesChanged() only, although
    // the values may have gained keys.
    void setDefaultProperties(const QJsonObject& defaults);
    // With acceptAnyKeys the values become the object; otherwise each key the values hold takes
    // the object's value or goes when the object lacks it, and other keys of the object are
    // ignored. Emits propertyValuesChanged() in both cases, also when nothing changed.
    void setPropertyValues(const QJsonObject& values);
    // Undefined when the key is absent.
    QJsonValue value(const QString& key) const;
    // Stores a differing value (undefined removes the key) and emits propertyValuesChanged();
    // false, and nothing emitted, when the value is already stored. Before the first load answer
    // the change is also remembered, to be laid over the loaded document.
    bool setValue(const QString& key, const QJsonValue& value);

Q_SIGNALS:
    void defaultPropertiesChanged();
    void propertyValuesChanged();
    // The document as the server sent it, without the defaults.
    void loaded(QJsonDocument doc);

private:
    void onLoaded(const QJsonDocument& doc);

    QJsonObject m_propertyValues;
    QJsonObject m_defaultProperties;
    bool m_acceptAnyKeys = true;
    bool m_initialLoaded = false;
    // Key -> value (undefined: removed) of the changes made before the first load answer.
    QHash<QString, QJsonValue> m_changedBeforeLoad;
};
