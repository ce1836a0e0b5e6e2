#pragma once

#include "session/sessionobject.h"
#include "session/sharedsettingsdata.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSharedPointer>
#include <QString>

class SettingsCache;

// A named per-user JSON settings document stored on the server, as QML pages and client backends
// hold it: set the session, the defaults and the filename (in any order), read propertyValues on
// loaded(), change single values with setValue() or whole objects with setPropertyValues(), then
// save(). All objects bound to one filename in a session share one record (SharedSettingsData),
// so a change through one shows in all; a save from any session of the user reloads it.
//
// Until it has both a session and a filename the object holds a private record, which keeps the
// defaults declared meanwhile (they are carried into the shared record when it binds) but does
// not announce its changes. After a logout it falls back to a private record holding only its
// defaults; saves are refused until the record's first load answer.
//
// GUI thread only.
class AbstractSettings : public SessionObject
{
    Q_OBJECT
    /// The declared defaults: keys a loaded document lacks take these values.
    Q_PROPERTY(QJsonObject defaultProperties READ defaultProperties WRITE setDefaultProperties NOTIFY
                   defaultPropertiesChanged)
    /// The document's current values, defaults filled in.
    Q_PROPERTY(QJsonObject propertyValues READ propertyValues NOTIFY propertyValuesChanged)
    /// The document's name on the server ("UserCalendar", "TaskFinder", ...); empty binds nothing.
    Q_PROPERTY(QString filename READ filename WRITE setFilename NOTIFY filenameChanged)

public:
    explicit AbstractSettings(QObject* parent = nullptr);

    QString filename() const { return m_filename; }
    void setFilename(const QString& name);

    QJsonObject defaultProperties() const;
    void setDefaultProperties(const QJsonObject& defaults);
    QJsonObject propertyValues() const;
    // Whole objects, as owning backends write them before save(); see SharedSettingsData.
    void setPropertyValues(const QJsonObject& values);

    // Undefined when absent.
    Q_INVOKABLE QJsonValue value(const QString& key) const;
    // Whether the value changed (an undefined value removes the key).
    Q_INVOKABLE bool setValue(const QString& key, const QJsonValue& value);
    Q_INVOKABLE bool initialLoaded() const;

public Q_SLOTS:
    // Sends the current values under filename; saved() follows the server's confirmation, and
    // saveFailed() a refusal or no answer. Before the record's first load answer it waits for
    // that answer when values were changed meanwhile (they are kept over the loaded document),
    // and otherwise sends nothing (saveFailed()), as without a session or while the main
    // connection is down. Does not change or reload the record.
    void save();

Q_SIGNALS:
    void defaultPropertiesChanged();
    void propertyValuesChanged();
    void filenameChanged();
    // The document as loaded (without defaults), or the current values when the object binds to
    // a record that is not loading.
    void loaded(QJsonDocument doc);
    void saved();
    // A save() that the server refused (its response code) or left unanswered, or that sent
    // nothing (ResponseText::Timeout for both).
    void saveFailed(int responseCode);

protected:
    void onSessionChanged() override;

private Q_SLOTS:
    void bindToFilename();
    void bindToPrivateRecord();

private:
    // Binds the object to the session's record of name, carrying its declared defaults along.
    void aquireSharedData(const QString& name);
    SettingsCache* settingsCache() const;

    QString m_filename;
    QSharedPointer<SharedSettingsData> m_data;
    // A save() waits for the record's first load answer.
    bool m_saveAfterLoad = false;
};
