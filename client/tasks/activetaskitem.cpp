/*
 * Keeps one task row up to date from server answers. load requests the task's properties and its
 * referenced content separately; the property answer ends in refreshPropertiesFromObject, which
 * the list backend also calls with data it has already fetched. Tags take a second path: the tags
 * backend signals modified, and syncTagModel then brings the tag rows in line with it. No load
 * goes out while the session or the guid is missing, so both have to be set first.
 */
#include "activetaskitem.h"

#include "foundation/asyncresult.h"
#include "foundation/colortext.h"
#include "framework/requestoutcome.h"
#include "protocol/eventdata.h"
#include "tasks/actionlistbackend.h"
#include "tags/activetagsbackend.h"
#include "tags/tagobject.h"
#include "session/taskstatuswrite.h"
#include "tasks/taskclient.h"
#include "timetracking/timeeffortbackend.h"

#include <QHash>
#include <QSet>

#include <limits>

ActiveTaskItem::ActiveTaskItem(QObject* parent)
    : SessionObject(parent)
    , m_tagModel(new GenericModel<ActiveTaskTagItem>(this))
    , m_timeEfforts(new TimeEffortBackend(this))
    , m_actionList(new ActionListBackend(this))
    , m_tagsBackend(new ActiveTagsBackend(this))
{
    // Tag loading is not among the busy sources; its result arrives through the modified signal
    // below.
    busyObject()->connectBusyObjects({m_timeEfforts->busyObject(), m_actionList->busyObject()});
    connect(m_tagsBackend, &ActiveTagsBackend::modified, this, &ActiveTaskItem::syncTagModel);
}

const QStringList& ActiveTaskItem::propertyNames()
{
    // The list's request uses the same names; lastModifiedTimePrivate is read by its sorting, the
    // others by refreshPropertiesFromObject.
    static const QStringList names{
        QStringLiteral("displayId"),       QStringLiteral("name"),
        QStringLiteral("priority"),        QStringLiteral("status"),
        QStringLiteral("color"),           QStringLiteral("rootProject"),
        QStringLiteral("rootProjectName"), QStringLiteral("responsibleUser"),
        QStringLiteral("ancestry"),        QStringLiteral("lastModifiedTimePrivate")};
    return names;
}

void ActiveTaskItem::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    // The backends get the new guid before guidChanged, so a slot of that signal can already load
    // through them.
    m_timeEfforts->setSourceObjectGuid(guid);
    m_actionList->setParentObjectGuid(guid);
    Q_EMIT guidChanged();
}

void ActiveTaskItem::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void ActiveTaskItem::setId(int id)
{
    if (id == m_id)
        return;
    m_id = id;
    Q_EMIT idChanged();
}

void ActiveTaskItem::setPriority(TaskSemantics::Priority priority)
{
    if (priority == m_priority)
        return;
    m_priority = priority;
    Q_EMIT priorityChanged();
}

void ActiveTaskItem::setStatus(TaskSemantics::Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void ActiveTaskItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
}

void ActiveTaskItem::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    Q_EMIT collapsedChanged();
}

void ActiveTaskItem::setRootProjectName(const QString& name)
{
    if (name == m_rootProjectName)
        return;
    m_rootProjectName = name;
    Q_EMIT rootProjectNameChanged();
}

void ActiveTaskItem::setRootProjectGuid(const QString& guid)
{
    // No comparison with the old guid: the list empties its set of root projects at each load and
    // would miss this one if an unchanged guid stayed silent.
    m_rootProjectGuid = guid;
    Q_EMIT rootProjectGuidChanged();
}

void ActiveTaskItem::setResponsibleUserGuid(const QString& guid)
{
    if (guid == m_responsibleUserGuid)
        return;
    m_responsibleUserGuid = guid;
    Q_EMIT responsibleUserGuidChanged();
}

QString ActiveTaskItem::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}

void ActiveTaskItem::setColorFromString(const QString& text)
{
    setColor(colorFromHexString(text));
}

void ActiveTaskItem::onSessionChanged()
{
    m_timeEfforts->setUserGuid(session()->loggedInUserGuid());
}

void ActiveTaskItem::load()
{
    loadProperties();
    loadReferencedContent();
}

void ActiveTaskItem::loadProperties()
{
    if (!session() || m_guid.isEmpty())
        return;
    auto* client = session()->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return;
    // The client lives for this one request, so its lifetime marks the item busy; the answer's
    // slot is connected before the request goes out.
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::TaskClient::sigGetTaskProperties, this, &ActiveTaskItem::onGetTaskProperties);
    client->getTaskProperties({m_guid}, propertyNames());
    client->setDone();
}

void ActiveTaskItem::onGetTaskProperties(const QJsonArray& objects)
{
    // One guid was asked for, so only the first entry matters; an empty answer leaves the row's
    // fields as they are.
    if (objects.isEmpty())
        return;
    refreshPropertiesFromObject(objects.first().toObject());
}

void ActiveTaskItem::refreshPropertiesFromObject(const QJsonObject& object)
{
    TaskSemantics* semantics = TaskSemantics::instance();
    setId(object.value(QStringLiteral("displayId")).toInt());
    setName(object.value(QStringLiteral("name")).toString());
    setPriority(semantics->priorityFromValue(object.value(QStringLiteral("priority")).toString()));
    setStatus(semantics->statusFromValue(object.value(QStringLiteral("status")).toString()));
    setColorFromString(object.value(QStringLiteral("color")).toString());
    setResponsibleUserGuid(object.value(QStringLiteral("responsibleUser")).toString());
    const QString rootName = object.value(QStringLiteral("rootProjectName")).toString();
    setRootProjectName(rootName.isEmpty() ? QStringLiteral(" ") : rootName);
    setRootProjectGuid(object.value(QStringLiteral("rootProject")).toString());
    setAncestry(object.value(QStringLiteral("ancestry")).toObject());
}

// Walks from the outer JSON level inwards through "parent", so guid A with parent B gives A, B. A
// level without a guid adds nothing, but its parent is still followed; a missing or empty parent
// ends the walk.
void ActiveTaskItem::setAncestry(const QJsonObject& ancestry)
{
    QStringList guids;
    QJsonObject level = ancestry;
    while (true) {
        const QString guid = level.value(QStringLiteral("guid")).toString();
        if (!guid.isEmpty())
            guids.append(guid);
        const QJsonObject parent = level.value(QStringLiteral("parent")).toObject();
        if (parent.isEmpty())
            break;
        level = parent;
    }
    // The old list is copied first because the signal carries both; the list backend takes the old
    // ancestors out of its watched set before adding the new ones.
    const QStringList previous = m_ancestry;
    m_ancestry = guids;
    Q_EMIT ancestryChanged(m_guid, previous, m_ancestry);
}

void ActiveTaskItem::loadReferencedContent()
{
    if (!session() || m_guid.isEmpty())
        return;
    // Only requests start here; tag rows appear later, when the tags backend reports modified.
    if (m_loadTags)
        m_tagsBackend->load(m_guid);
    if (m_loadActions)
        m_actionList->load(m_guid);
    m_timeEfforts->load();
}

AsyncResult* ActiveTaskItem::setTaskStatus(TaskSemantics::Status status)
{
    return TaskStatusWrite::send(this, m_guid, status);
}

ActiveTaskTagItem* ActiveTaskItem::makeTagItem()
{
    auto* item = new ActiveTaskTagItem(this);
    item->setSession(session());
    item->setTaskGuid(m_guid);
    return item;
}

// Works in three passes: drop rows whose tag is gone, append rows for new tags, then move rows
// into tag order. pending holds the guids that have no row yet, so what the first pass leaves in
// it is what the second must create.
void ActiveTaskItem::syncTagModel()
{
    QHash<QString, TagObject*> tagsByGuid;
    QHash<QString, int> position;
    QStringList order;
    GenericModelBase* tags = m_tagsBackend->model();
    for (int row = 0; row < tags->rowCount(); ++row) {
        auto* tag = qobject_cast<TagObject*>(tags->at(row));
        if (!tag)
            continue;
        tagsByGuid.insert(tag->guid(), tag);
        position.insert(tag->guid(), position.size());
        order.append(tag->guid());
    }
    QSet<QString> pending(position.keyBegin(), position.keyEnd());

    Q_EMIT m_tagModel->beforeSync();

    // Iterates over a copy because removeAt changes the model. row counts surviving rows only:
    // with A, B, C and B gone, A moves it to 1, B is removed at 1, and C, now at 1, moves it to 2.
    const QVector<ActiveTaskTagItem*> snapshot = m_tagModel->items();
    int row = 0;
    for (ActiveTaskTagItem* item : snapshot) {
        TagObject* tag = item->tagObject();
        if (tag && pending.remove(tag->guid())) {
            item->refresh();
            ++row;
        } else {
            m_tagModel->removeAt(row);
        }
    }

    for (const QString& guid : qAsConst(order)) {
        // Removing the guid here as well keeps a tag listed twice from getting two rows.
        if (!pending.remove(guid))
            continue;
        ActiveTaskTagItem* item = makeTagItem();
        item->setTagObject(tagsByGuid.value(guid));
        item->refresh();
        m_tagModel->append(item);
    }

    // Selection by position with moves, so views keep their delegates.
    const auto positionOf = [&position](ActiveTaskTagItem* item) {
        // Rows without a tag or with an unknown one sort behind all others.
        TagObject* tag = item->tagObject();
        return tag ? position.value(tag->guid(), std::numeric_limits<int>::max()) : std::numeric_limits<int>::max();
    };
    const int count = m_tagModel->rowCount();
    for (int target = 0; target < count; ++target) {
        // Takes the smallest remaining position for each target. Positions 2, 0, 1 become 0, 2, 1
        // after the first move and 0, 1, 2 after the second.
        int best = target;
        for (int candidate = target + 1; candidate < count; ++candidate) {
            if (positionOf(m_tagModel->item(candidate)) < positionOf(m_tagModel->item(best)))
                best = candidate;
        }
        m_tagModel->moveRow(best, target);
    }
    // Kept rows were refreshed in place; an empty role list tells views that every role may have
    // changed.
    for (int i = 0; i < count; ++i)
        Q_EMIT m_tagModel->dataChanged(m_tagModel->index(i), m_tagModel->index(i), {});

    Q_EMIT m_tagModel->afterSync();
}

ActiveTaskTagItem* ActiveTaskItem::findTagByName(const QString& name) const
{
    for (ActiveTaskTagItem* item : m_tagModel->items()) {
        if (item->tagObject() && item->tagObject()->name() == name)
            return item;
    }
    return nullptr;
}

ActiveTaskTagItem* ActiveTaskItem::findActiveTagItem() const
{
    for (ActiveTaskTagItem* item : m_tagModel->items()) {
        if (item->timeEfforts()->active())
            return item;
    }
    return nullptr;
}
