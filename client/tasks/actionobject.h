#pragma once

#include "tasks/actionobjectsemantics.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class DirtyObject;

// One checklist action of an object, as a row of ActionListBackend's model. A change of name,
// value or status makes its dirty object dirty; the guid is the server's and never does.
//
// GUI thread only.
class ActionObject : public QObject
{
    Q_OBJECT
    /// Empty while the action is not stored.
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged FINAL)
    /// The step as the user wrote it.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    /// One of ActionObjectSemantics' four values.
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged FINAL)
    /// Its place in the list being edited; never sent.
    Q_PROPERTY(ActionObjectSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    /// Dirty after a change of name, value or status.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The action itself, for delegates.
    Q_PROPERTY(ActionObject* object READ object CONSTANT FINAL)

public:
    explicit ActionObject(QObject* parent = nullptr);

    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    int value() const { return m_value; }
    ActionObjectSemantics::Status status() const { return m_status; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    ActionObject* object() { return this; }

    void setGuid(const QString& guid);
    void setName(const QString& name);
    void setValue(int value);
    void setStatus(ActionObjectSemantics::Status status);

    // Name and value from a server object ("value" 0 when absent); the guid stays. Clean after.
    void fromJson(const QJsonObject& object);
    // "guid", "name" and "value", as the server's save takes them.
    QJsonObject toJson() const;

public Q_SLOTS:
    // Back to a new, empty, clean action.
    void clear();

Q_SIGNALS:
    void guidChanged();
    void nameChanged();
    void valueChanged();
    void statusChanged();

private:
    QString m_guid;
    QString m_name;
    int m_value = ActionObjectSemantics::EnabledIncomplete;
    ActionObjectSemantics::Status m_status = ActionObjectSemantics::Status::Add;
    DirtyObject* m_dirtyObject = nullptr;
};
