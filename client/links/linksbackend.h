#pragma once

#include "framework/entitysemantics.h"
#include "framework/genericmodel.h"
#include "links/linksemantics.h"
#include "links/linksitem.h"
#include "session/sessionobject.h"

#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QString>
#include <QStringList>

class AsyncResult;
class DirtyObject;

namespace AppServer {
class LinkClient;
}

// The links of one type that go out from one object (the tasks blocking a task, its parents,
// its subscribers, ...), as a list the user edits: additions are tested by the server first
// (cycles, fitting type) and kept pending, existing links are flagged for removal, and save()
// writes every pending row at once. Link pushes that touch the object reload the list.
//
// Pending rows are the user's until saved: a reload other than the one ending a successful
// save keeps an addition until the server lists it and a removal flag while the link exists,
// and a change by another user shows the other-modify notice while rows are pending. A refused
// or timed-out save sets hasError and keeps the rows pending for a retry.
//
// Every request keeps the backend busy while its client module lives; the module kept for the
// pushes does not. GUI thread only.
class LinksBackend : public SessionObject
{
    Q_OBJECT
    /// LinksItem rows; roles are LinksItem's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    Q_PROPERTY(LinkSemantics::LinkType linkType READ linkType WRITE setLinkType NOTIFY linkTypeChanged FINAL)
    /// When not 0, only links to objects of this type are listed.
    Q_PROPERTY(EntitySemantics::EntityType filterEntityType READ filterEntityType WRITE setFilterEntityType NOTIFY
                   filterEntityTypeChanged FINAL)
    /// The object whose links are edited; null while none is.
    Q_PROPERTY(QString loadedGuid READ loadedGuid NOTIFY loadedGuidChanged FINAL)
    /// Dirty while any row is pending; untouched while no object is loaded.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The list answer names each linked object's entity type (not with a type filter); read at
    /// the next load. Views that show the type set it.
    Q_PROPERTY(bool resolveEntityTypes READ resolveEntityTypes WRITE setResolveEntityTypes FINAL)
    /// The last save was refused or timed out; the next successful save, another loaded
    /// object or clearError() ends it. Pushes and reloads leave it.
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged FINAL)

public:
    explicit LinksBackend(QObject* parent = nullptr);
    ~LinksBackend() override;

    GenericModelBase* model() const { return m_model; }
    GenericModel<LinksItem>* items() const { return m_model; }
    LinkSemantics::LinkType linkType() const { return m_linkType; }
    EntitySemantics::EntityType filterEntityType() const { return m_filterEntityType; }
    QString loadedGuid() const { return m_loadedGuid; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    bool hasError() const { return m_hasError; }
    // Why the last save failed: the server's response code (ResponseText::Timeout for no answer
    // in time); DispatchResult::OK while hasError is false.
    int errorCode() const { return m_errorCode; }
    bool resolveEntityTypes() const { return m_resolveEntityTypes; }

    void setLinkType(LinkSemantics::LinkType linkType);
    void setFilterEntityType(EntitySemantics::EntityType entityType);
    void setResolveEntityTypes(bool resolve) { m_resolveEntityTypes = resolve; }
    // Loads nothing.
    void setLoadedGuid(const QString& guid);
    LinksItem* itemByGuid(const QString& guid) const;
    // A pending addition without asking the server; appended as the last row.
    LinksItem* uncheckedAddLink(const QString& guid, bool setDirty);

    // For a list the server keeps as a property of its object (the subscribers) rather than as
    // links: nothing is tested or saved here, the object's editor stores keptGuids().
    // The rows become these guids, stored and clean.
    void showStoredGuids(const QJsonArray& guids);
    // The guids of the stored rows and the pending additions, in row order; not the rows
    // flagged for removal.
    QJsonArray keptGuids() const;
    // A pending addition, appended; a row flagged for removal is kept instead. Nothing for an
    // empty guid or one already listed.
    void addUntestedLink(const QString& guid);
    // An item wired to the indexes and the dirty state, not yet a row.
    LinksItem* makeLinkItem();

public Q_SLOTS:
    void load(const QString& guid);
    void load();
    void refresh();
    void clearError();
    // Writes every pending row. The result succeeds once the server stored them all; it fails
    // at once while busy or without an object, and with the response code (as hasError) when a
    // request was refused or had no answer.
    AsyncResult* save();
    // Tested by the server first; the answer comes as addLinkSucceeded or addLinkFailed.
    void addLink(const QString& guid);
    // Takes the row out of the list only (a pending addition taken back); an existing link is
    // flagged for removal through its item's status instead.
    void removeLink(const QString& guid, bool setDirty = true);
    void clear();

Q_SIGNALS:
    void loadedGuidChanged();
    void hasErrorChanged();
    void linkTypeChanged();
    void filterEntityTypeChanged();
    void loaded();
    void addLinkFailed(QString error);
    void removeLinkFailed(QString error);
    void addLinkSucceeded();
    void removeLinkSucceeded();

protected Q_SLOTS:
    void onLinkList(const QString& srcGuid, int linkType, const QJsonArray& links);
    void onLinkTested(const QString& srcGuid, const QString& tgtGuid, int linkType, const QString& conflictingGuid);
    void updateLinkItem();
    void subscribePushEvents();
    void onLinksChanged(const QString& srcGuid, const QStringList& tgtGuids, const QString& requestUserGuid);

protected:
    void onSessionChanged() override;

private:
    // A request module on the main connection that keeps the backend busy while it lives.
    AppServer::LinkClient* requestClient(const char* operation);
    void sendList(bool dropsPending);
    // Takes the item out of both indexes.
    void forgetItem(LinksItem* item);
    void onLoadEnded();
    void onSaveEnded(int errorCode);
    bool hasPendingRows() const;
    // Reads the names of the rows that have none yet.
    void resolveNames();
    void setHasError(bool hasError);
    void releasePushClient();

    GenericModel<LinksItem>* m_model = nullptr;
    QHash<LinksItem*, QString> m_itemIndex;
    QHash<QString, LinksItem*> m_guidIndex;
    QPointer<AppServer::LinkClient> m_pushClient;
    LinkSemantics::LinkType m_linkType = LinkSemantics::TypeInvalid;
    EntitySemantics::EntityType m_filterEntityType = EntitySemantics::EntityType(0);
    QString m_loadedGuid;
    DirtyObject* m_dirtyObject = nullptr;
    bool m_hasError = false;
    int m_errorCode = 0;
    bool m_resolveEntityTypes = false;
    // The list request that ends a successful save drops pending rows; any other keeps them.
    quint64 m_listSerial = 0;
    quint64 m_dropsPendingSerial = 0;
    bool m_answerDropsPending = false;
};
