/*
 * Holds one board column: its own properties, its cards in m_itemModel and a filter over those
 * cards. fromJson fills the properties and cards from one object, toSaveMap writes them back under
 * the same keys, and syncTaskStatus carries the column's status over to a task through the
 * session. The filter is only a view on the model, so searching and saving work on the cards it
 * hides as well.
 */
#include "boardcolumn.h"

#include "foundation/asyncresult.h"
#include "foundation/colortext.h"
#include "protocol/eventdata.h"
#include "tasks/taskclient.h"

#include <QJsonArray>

namespace {

// Shared body of the property setters: an equal value is dropped, and the field is written before
// the signal goes out, so a slot reading the property sees the new value. T is deduced from both
// field and value, so the two must have exactly the same type.
template<class T, class Signal>
void assign(BoardColumn* column, T& field, const T& value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(column->*changed)();
}

} // namespace

BoardColumn::BoardColumn(QObject* parent)
    : SessionObject(parent)
    , m_itemModel(new GenericModel<BoardItem>(this))
    , m_filter(new BoardColumnFilter(this))
{
    m_filter->setSourceModel(m_itemModel);
}

void BoardColumn::setGuid(const QString& guid) { assign(this, m_guid, guid, &BoardColumn::guidChanged); }
void BoardColumn::setName(const QString& name) { assign(this, m_name, name, &BoardColumn::nameChanged); }
void BoardColumn::setResponsibleUser(const QString& userGuid)
{
    assign(this, m_responsibleUser, userGuid, &BoardColumn::responsibleUserChanged);
}
void BoardColumn::setSubscribedUsers(const QStringList& userGuids)
{
    assign(this, m_subscribedUsers, userGuids, &BoardColumn::subscribedUsersChanged);
}
void BoardColumn::setIcon(const QString& icon) { assign(this, m_icon, icon, &BoardColumn::iconChanged); }
void BoardColumn::setColor(const QColor& color) { assign(this, m_color, color, &BoardColumn::colorChanged); }
void BoardColumn::setDescription(const QString& description)
{
    assign(this, m_description, description, &BoardColumn::descriptionChanged);
}
void BoardColumn::setTaskStatus(TaskSemantics::Status status)
{
    assign(this, m_taskStatus, status, &BoardColumn::taskStatusChanged);
}

QString BoardColumn::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}

void BoardColumn::setColorFromString(const QString& text)
{
    setColor(colorFromHexString(text));
}

QString BoardColumn::taskStatusString() const
{
    return TaskSemantics::valueFromStatus(m_taskStatus);
}

void BoardColumn::setTaskStatusString(const QString& value)
{
    setTaskStatus(TaskSemantics::instance()->statusFromValue(value));
}

void BoardColumn::setFilter(const QJsonObject& filter)
{
    m_filter->setFilter(filter);
}

// The item's busy state is joined to the column's before the item gets its session and guid, so
// work started by either would already count as the column's. The item is a child of the column
// and is not yet a row.
BoardItem* BoardColumn::makeItem(const QString& guid)
{
    auto* item = new BoardItem(this);
    busyObject()->connectBusyObject(item->busyObject());
    item->setSession(session());
    item->setGuid(guid);
    return item;
}

// Expects a complete object: a missing key reads as an empty value, so a partial object would
// empty the name, the users or the icon instead of leaving them as they are.
void BoardColumn::fromJson(const QJsonObject& object)
{
    setName(object.value(QStringLiteral("name")).toString());
    setResponsibleUser(object.value(QStringLiteral("responsibleUser")).toString());
    QStringList subscribed;
    for (const QJsonValue& user : object.value(QStringLiteral("subscribedUsers")).toArray())
        subscribed.append(user.toString());
    setSubscribedUsers(subscribed);
    setColorFromString(object.value(QStringLiteral("color")).toString());
    setIcon(object.value(QStringLiteral("icon")).toString());
    setDescription(object.value(QStringLiteral("annotation")).toString());
    setTaskStatusString(object.value(QStringLiteral("status")).toString());

    // The list carries the order of the cards, which the hash does not keep; the hash only finds a
    // card's element by guid. If a guid came twice, it would be listed twice and the later element
    // would win.
    QStringList guids;
    QHash<QString, QJsonObject> elements;
    for (const QJsonValue& value : object.value(QStringLiteral("boardColumnItems")).toArray()) {
        const QJsonObject element = value.toObject();
        const QString guid = element.value(QStringLiteral("guid")).toString();
        elements.insert(guid, element);
        guids.append(guid);
    }
    // The first function fills an item from its element, the second makes the item for a guid.
    m_itemModel->syncByKey(guids, elements, [](BoardItem* item, const QJsonObject& element) { item->fromJson(element); },
                           [this](const QString& guid) { return makeItem(guid); });
}

// The row counts in the unfiltered model, so it must not be used as a row of the filter; -1 when
// no card has the guid.
int BoardColumn::indexOf(const QString& guid) const
{
    const QVector<BoardItem*>& items = m_itemModel->items();
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row)->guid() == guid)
            return row;
    }
    return -1;
}

// Cards are written in row order and only as guid and entity type; the rest of a card is not part
// of the column. The description goes under "annotation", the key fromJson reads it from.
QVariantMap BoardColumn::toSaveMap() const
{
    QVariantList items;
    for (const BoardItem* item : m_itemModel->items()) {
        items.append(QVariantMap{{QStringLiteral("guid"), item->guid()},
                                 {QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(item->entityType())}});
    }
    QVariantMap map{{QStringLiteral("guid"), m_guid},
                    {QStringLiteral("name"), m_name},
                    {QStringLiteral("icon"), m_icon},
                    {QStringLiteral("responsibleUser"), m_responsibleUser},
                    {QStringLiteral("subscribedUsers"), m_subscribedUsers},
                    {QStringLiteral("annotation"), m_description},
                    {QStringLiteral("status"), taskStatusString()},
                    {QStringLiteral("boardColumnItems"), items}};
    // A column without a colour keeps none: an invalid colour's text is opaque black.
    if (m_color.isValid())
        map.insert(QStringLiteral("color"), colorAsString());
    return map;
}

// Reads the task's status first and writes only when it differs from the column's. The result is a
// child of the column and succeeds when the status already fits or the write is confirmed.
AsyncResult* BoardColumn::syncTaskStatus(const QString& taskGuid)
{
    auto* result = new AsyncResult(this);
    auto* client = session() ? session()->createClient<AppServer::TaskClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        // Without a session there is nobody to ask, so the result finishes without success.
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(client);
    // Ties the end of the result to the end of the client, so an exit that ends the client
    // finishes the result too, without a call of its own. A refused request takes this way through
    // setDone and never reaches setSuccess.
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    connect(client, &AppServer::ClientModule::sigAnyRequestError, client, &AppServer::ClientModule::setDone);
    // Copied now, so a column status edited while the read is under way does not change what this
    // call compares and writes.
    const TaskSemantics::Status wanted = m_taskStatus;
    // With the result as context the function is not called once the result is gone, for instance
    // when the column was deleted before the answer came.
    connect(client, &AppServer::TaskClient::sigGetTaskProperties, result,
            [result, client, taskGuid, wanted](const QJsonArray& objects) {
                // No object came back for the guid, so there is no status to compare; the client
                // ends without success, and first() below is never called on an empty array.
                if (objects.isEmpty()) {
                    client->setDone();
                    return;
                }
                const QString current = objects.first().toObject().value(QStringLiteral("status")).toString();
                // A column whose status is None asks nothing of its tasks, so any current status
                // counts as fitting and nothing is written. Otherwise the answer's text is turned
                // into a status before comparing.
                if (wanted == TaskSemantics::None || TaskSemantics::instance()->statusFromValue(current) == wanted) {
                    result->setSuccess();
                } else {
                    // Connected only on this branch and before the write is sent, so success here
                    // means the server answered the write, not merely the read.
                    connect(client, &AppServer::TaskClient::sigSetTaskProperties, result, &AsyncResult::setSuccess);
                    client->setTaskProperties(
                        taskGuid, {AppServer::EventData(QStringLiteral("status"), TaskSemantics::valueFromStatus(wanted))});
                }
                client->setDone();
            });
    // Sent last, when the handlers for the answer, for errors and for the client's end are all in
    // place.
    client->getTaskProperties({taskGuid}, {QStringLiteral("status")});
    return result;
}
