#pragma once

#include "framework/genericmodel.h"
#include "session/sessionobject.h"
#include "tags/tagobject.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

class AsyncResult;
class DirtyObject;

namespace AppServer {
class TagClient;
}

// The tags of one object (a task) for editing: loads them, lets the user add and remove tags by
// name (typed names are cleaned to a tag name first), and writes the whole set back in one
// request. The dirty state is the owner's to clean after its save or reload.
//
// Each request keeps the backend busy while its client module lives, a save while its result
// lives.
//
// GUI thread only.
class ActiveTagsBackend : public SessionObject
{
    Q_OBJECT
    /// Dirty after an add or a removal; a load leaves it as it is.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT FINAL)
    /// The tags in the order save writes; roles are TagObject's properties.
    Q_PROPERTY(GenericModelBase* model READ model CONSTANT FINAL)
    /// The tags as the last load found them on the server, in modelToJsonArray's form.
    Q_PROPERTY(QJsonArray currentlyActiveTags READ currentlyActiveTags NOTIFY currentlyActiveTagsChanged FINAL)
    /// The names of the tags in row order; a tag chooser hides these.
    Q_PROPERTY(QStringList tagNames READ tagNames NOTIFY modified FINAL)

public:
    explicit ActiveTagsBackend(QObject* parent = nullptr);

    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    GenericModelBase* model() const { return m_model; }
    GenericModel<TagObject>* tags() const { return m_model; }
    QJsonArray currentlyActiveTags() const { return m_currentlyActiveTags; }
    QStringList tagNames() const;
    QString srcObjGuid() const { return m_srcObjGuid; }
    // The object save() stores the tags under, without loading; an editor sets it once it has
    // created its object.
    void setSrcObjGuid(const QString& guid) { m_srcObjGuid = guid; }

    // Empties the list unless a request is under way; dirty state and the loaded tags stay.
    Q_INVOKABLE void clear();
    // Adds the cleaned name unless it is empty or already carried (names compare exactly).
    Q_INVOKABLE void addTag(const QString& name);
    // Removes the first tag named name as given or as cleaned.
    Q_INVOKABLE void removeTag(const QString& name);
    // The first tag named exactly name, its row in index; null (index untouched) when none.
    TagObject* findTagByName(const QString& name, int* index) const;
    Q_INVOKABLE TagObject* findTagByName(const QString& name) const;

    // One {"guid", "name", "color": "#" + colour text} per tag, in row order.
    QJsonArray modelToJsonArray() const;

public Q_SLOTS:
    void load(const QString& srcObjGuid);
    // Writes the tags for the loaded object; the server makes the object's tags equal to the
    // names sent, creating the ones it lacks. Succeeds only on the server's confirmation; it
    // finishes at once without success while no object is loaded.
    AsyncResult* save();

Q_SIGNALS:
    void modified();
    void cleared();
    void currentlyActiveTagsChanged();

private:
    // A request module; null without session or connection.
    AppServer::TagClient* createTagClient() const;
    void onTagsLoaded(const QJsonArray& tags);

    DirtyObject* m_dirtyObject = nullptr;
    GenericModel<TagObject>* m_model = nullptr;
    QJsonArray m_currentlyActiveTags;
    QString m_srcObjGuid;
};
