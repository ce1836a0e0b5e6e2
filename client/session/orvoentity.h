#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class OrvoSession;

// A few named properties of any entity, known only by its guid, for QML pages that need one or
// two values without a domain backend (a project's "branches", the "entityType" of a parent).
// Setting guid or propertyNames loads; the session alone does not.
//
// Only the answer to the latest request counts: after a quick change of guid an older answer
// that arrives late is dropped, so values never show the previous object in place of the
// current one. When the latest request fails while values still belong to another guid, values
// become empty (and updated is emitted); values of the same guid stay.
//
// GUI thread only.
class OrvoEntity : public QObject
{
    Q_OBJECT
    /// The client session; null until set.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged)
    /// The properties to read, by name.
    Q_PROPERTY(QStringList propertyNames READ propertyNames WRITE setPropertyNames NOTIFY propertyNamesChanged)
    /// The entity; empty for none.
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    /// The requested properties by name, values in their wire form (dates as UTC texts).
    Q_PROPERTY(QJsonObject values READ values NOTIFY updated)

public:
    explicit OrvoEntity(QObject* parent = nullptr);

    OrvoSession* session() const { return m_session; }
    QStringList propertyNames() const { return m_propertyNames; }
    QString guid() const { return m_guid; }
    QJsonObject values() const { return m_values; }

    void setSession(OrvoSession* session);
    // Names are compared in order: the same names in another order load again.
    void setPropertyNames(const QStringList& propertyNames);
    void setGuid(const QString& guid);

    // The value of propName; invalid when values lack it.
    Q_INVOKABLE QVariant propertyValue(const QString& propName) const;

Q_SIGNALS:
    void updated();
    void sessionChanged();
    void guidChanged();
    void propertyNamesChanged();

public Q_SLOTS:
    // Without session or guid values become empty at once, without a signal; otherwise one
    // request for the guid (none when the session is not connected).
    void load();

protected Q_SLOTS:
    // An empty answer (no such object, or not readable) keeps the values.
    void onGetGenericProperties(const QJsonArray& objects);

private:
    void onLatestFailed();

    QPointer<OrvoSession> m_session;
    QStringList m_propertyNames;
    QString m_guid;
    QJsonObject m_values;
    // The guid the values were read for; empty while they are empty.
    QString m_valuesGuid;
    // Numbers the requests; only the answer to the latest one is taken.
    quint64 m_latestRequest = 0;
};
