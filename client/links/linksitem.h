#pragma once

#include "framework/entitysemantics.h"
#include "links/linksemantics.h"

#include <QObject>
#include <QString>

class DirtyObject;

// One linked object in a LinksBackend's list: the link's target, its type and where the link
// stands in the user's editing (attached, to be added, to be removed). A change of type or
// status makes the item dirty; a new guid makes it clean, as a fresh row is.
//
// GUI thread only.
class LinksItem : public QObject
{
    Q_OBJECT
    /// The linked object (the link's target).
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged FINAL)
    Q_PROPERTY(LinkSemantics::LinkType linkType READ linkType WRITE setLinkType NOTIFY linkTypeChanged FINAL)
    /// A write from QML makes the item dirty.
    Q_PROPERTY(LinkSemantics::Status status READ status WRITE setStatus NOTIFY statusChanged FINAL)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject NOTIFY dirtyObjectChanged FINAL)
    /// 0 until the list is loaded.
    Q_PROPERTY(EntitySemantics::EntityType entityType READ entityType NOTIFY entityTypeChanged FINAL)
    /// The linked object's name as the server reads it for the user; empty until read.
    Q_PROPERTY(QString name READ name NOTIFY nameChanged FINAL)
    /// The item itself, for delegates.
    Q_PROPERTY(LinksItem* object READ object CONSTANT FINAL)

public:
    explicit LinksItem(QObject* parent = nullptr);

    QString guid() const { return m_guid; }
    LinkSemantics::LinkType linkType() const { return m_linkType; }
    LinkSemantics::Status status() const { return m_status; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    EntitySemantics::EntityType entityType() const { return m_entityType; }
    QString name() const { return m_name; }
    LinksItem* object() { return this; }

    void setGuid(const QString& guid);
    void setLinkType(LinkSemantics::LinkType linkType);
    void setStatus(LinkSemantics::Status status, bool setDirty = true);
    void setEntityType(EntitySemantics::EntityType entityType);
    void setName(const QString& name);
    // Added or flagged for removal, not yet saved.
    bool isPending() const;

Q_SIGNALS:
    void guidChanged();
    void linkTypeChanged();
    void statusChanged();
    void dirtyObjectChanged();
    void entityTypeChanged();
    void nameChanged();

private:
    QString m_guid;
    LinkSemantics::LinkType m_linkType = LinkSemantics::TypeInvalid;
    LinkSemantics::Status m_status = LinkSemantics::StatusUndefined;
    DirtyObject* m_dirtyObject = nullptr;
    EntitySemantics::EntityType m_entityType = EntitySemantics::EntityType(0);
    QString m_name;
};
