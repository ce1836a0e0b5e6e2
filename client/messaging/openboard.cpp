/*
 * Shows one board and keeps it in step with the server through loads and saves that take turns,
 * steered by m_loading, m_saving and m_loadAgain. An edit is shown at once, queued with its result
 * and notice, and covered by the next save, which sends the whole board with the revision last
 * read. A save that ends is followed by a reload, and edits waiting meanwhile are put onto the
 * freshly read columns before they are saved. When the server reports a changed board, the refused
 * edits return to the queue and take that path again, up to a limit.
 */
#include "openboard.h"

#include "boards/boardclient.h"
#include "boards/boarddelete.h"
#include "boards/boardsetproperties.h"
#include "foundation/asyncresult.h"
#include "framework/accessrightssemantics.h"
#include "protocol/eventdata.h"
#include "protocol/pushevent.h"
#include "tasks/taskclient.h"
#include "users/accessrightsclient.h"

#include <QJsonArray>
#include <QMetaProperty>

#include <memory>
#include <utility>

using AppServer::BoardClient;
using AppServer::EventData;

OpenBoard::OpenBoard(QObject* parent)
    : SessionObject(parent)
    , m_boardItem(new BoardListItem(this, false))
    , m_columnModel(new GenericModel<BoardColumn>(this))
{
    busyObject()->connectBusyObject(m_boardItem->busyObject());
    connect(m_boardItem, &BoardListItem::guidChanged, this, &OpenBoard::guidChanged);
}

OpenBoard::~OpenBoard()
{
    releasePushClient();
}

void OpenBoard::setFilter(const QJsonObject& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
}

// Loading ------------------------------------------------------------------------------------

AsyncResult* OpenBoard::load(const QString& guid)
{
    auto* result = new AsyncResult(this);
    if (!session()) {
        connect(result, &AsyncResult::finished, this, &OpenBoard::loaded);
        result->setFinished();
        return result;
    }
    if (guid != m_boardItem->guid()) {
        // Edits of the board shown until now must not be saved into another one.
        failWaitingSaves();
        m_boardItem->setGuid(guid);
    }
    requestLoad(result);
    return result;
}

// result is null for reloads that nobody waits for, such as those after a push or a save.
// m_loadAgain is a single flag, so three pushes during one load lead to one further load.
void OpenBoard::requestLoad(AsyncResult* result)
{
    if (result)
        m_loadResults.append(result);
    // A save under way reloads when it ends; a load under way is followed by one more, so that
    // a push that came meanwhile is not lost.
    if (m_loading || m_saving)
        m_loadAgain = true;
    else
        startLoad();
}

void OpenBoard::startLoad()
{
    m_loading = true;
    m_loadAgain = false;
    // A load asked for while this one runs is answered by the next one.
    const QList<QPointer<AsyncResult>> results = std::exchange(m_loadResults, {});
    // Shared with the callbacks below, which run after this function has returned. It stays false
    // when no properties arrive, and the load then ends unsuccessful.
    auto answered = std::make_shared<bool>(false);
    auto* client = session() ? session()->createClient<BoardClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        endLoad(results, false);
        return;
    }
    busyObject()->busyDuringObjectLifetime(client);

    if (auto* access = session()->createClient<AppServer::AccessRightsClient>(OrvoSession::Main)) {
        busyObject()->busyDuringObjectLifetime(access);
        connect(access, &AppServer::AccessRightsClient::sigContextFilter, this, [this](const QStringList& filtered) {
            // The request passes this board's guid through a filter for write access; an empty
            // list coming back means there is none. Without an answer the earlier value stays.
            m_writeAccess = !filtered.isEmpty();
            Q_EMIT writeAccessChanged();
        });
        access->contextFilter({guid()}, AccessRightsSemantics::idFromEnum(AccessRightsSemantics::WriteContext));
        access->setDone();
    }

    connect(client, &BoardClient::sigGetBoardProperties, this, [this, answered](const QJsonArray& objects) {
        *answered = true;
        applyColumns(objects);
    });
    m_boardItem->load();
    // The values and the revision of one reading: a save that names this revision carries them.
    client->getBoardProperties({guid()}, {QStringLiteral("name"), QStringLiteral("annotation"), QStringLiteral("icon"),
                                          QStringLiteral("color"), QStringLiteral("archived"),
                                          QStringLiteral("boardColumns"), QStringLiteral("boardRevision")});
    client->setDone();
    // Ends the load once the clients above are gone and the rest is idle, whether or not an answer
    // came, so that m_loading is not left set after a failure.
    busyObject()->runWhenIdle([this, results, answered] { endLoad(results, *answered); });
}

// Results are held by QPointer because whoever asked may have deleted them. A further load goes
// before waiting saves, since it may bring a newer revision; its own end then starts them.
void OpenBoard::endLoad(const QList<QPointer<AsyncResult>>& results, bool answered)
{
    m_loading = false;
    for (const QPointer<AsyncResult>& result : results) {
        if (!result)
            continue;
        if (answered)
            result->setSuccess();
        result->setFinished();
    }
    Q_EMIT loaded();
    if (m_loadAgain)
        startLoad();
    else if (!m_pendingResults.isEmpty())
        startSave();
}

void OpenBoard::applyColumns(const QJsonArray& objects)
{
    const QJsonObject board = objects.isEmpty() ? QJsonObject() : objects.first().toObject();
    // Read from the same answer as the columns. An empty answer leaves the revision empty but
    // keeps the board's own values as they were.
    m_revision = board.value(QStringLiteral("boardRevision")).toString();
    if (!board.isEmpty()) {
        m_boardItem->setName(board.value(QStringLiteral("name")).toString());
        m_boardItem->setDescription(board.value(QStringLiteral("annotation")).toString());
        m_boardItem->setIcon(board.value(QStringLiteral("icon")).toString());
        m_boardItem->setColorFromString(board.value(QStringLiteral("color")).toString());
        m_boardItem->setArchived(board.value(QStringLiteral("archived")).toBool());
    }
    m_referencedGuids.clear();
    QStringList guids;
    QHash<QString, QJsonObject> elements;
    for (const QJsonValue& value : board.value(QStringLiteral("boardColumns")).toArray()) {
        const QJsonObject element = value.toObject();
        const QString guid = element.value(QStringLiteral("guid")).toString();
        elements.insert(guid, element);
        guids.append(guid);
    }
    m_columnModel->syncByKey(
        guids, elements,
        [this](BoardColumn* column, const QJsonObject& element) {
            column->fromJson(element);
            for (const BoardItem* item : column->itemModel()->items())
                m_referencedGuids.insert(item->guid());
        },
        [this](const QString& guid) { return makeColumn(guid); });

    // Edits not sent yet stay on the board the server now holds.
    const QList<Edit> edits = std::exchange(m_pendingEdits, {});
    // Replayed in the order they were made, since a later edit can build on an earlier one. An
    // edit whose column or item has vanished is dropped; its result stays queued and is answered
    // by the next save.
    for (const Edit& edit : edits) {
        if (apply(edit))
            m_pendingEdits.append(edit);
    }
    gatherChoices();
}

// Collects the tags, users and projects that occur on the board's items, each once. Users and
// projects keep the order of first appearance: responsible users B, A, B give [B, A]. Empty values
// are left out.
void OpenBoard::gatherChoices()
{
    QSet<QString> tags;
    QStringList users;
    QStringList projects;
    QSet<QString> usersSeen;
    QSet<QString> projectsSeen;
    const auto addOnce = [](QStringList& list, QSet<QString>& seen, const QString& guid) {
        if (!guid.isEmpty() && !seen.contains(guid)) {
            seen.insert(guid);
            list.append(guid);
        }
    };
    for (const BoardColumn* column : m_columnModel->items()) {
        for (const BoardItem* item : column->itemModel()->items()) {
            const QJsonObject props = item->refProps();
            for (const QJsonValue& tag : props.value(QStringLiteral("tags")).toArray()) {
                const QString name = tag.toObject().value(QStringLiteral("name")).toString();
                if (!name.isEmpty())
                    tags.insert(name);
            }
            addOnce(users, usersSeen, props.value(QStringLiteral("responsibleUser")).toString());
            addOnce(projects, projectsSeen, props.value(QStringLiteral("rootProject")).toString());
        }
    }
    // A QSet has no fixed order; once sorted, the same tags compare equal below and choicesChanged
    // is not emitted for nothing.
    QStringList sortedTags(tags.cbegin(), tags.cend());
    sortedTags.sort();
    if (sortedTags == m_tagChoices && users == m_userChoices && projects == m_projectChoices)
        return;
    m_tagChoices = sortedTags;
    m_userChoices = users;
    m_projectChoices = projects;
    Q_EMIT choicesChanged();
}

// The filter is set here as well as through the signal, because a new column has missed the
// earlier changes. The connection has the column as its context and ends with it.
BoardColumn* OpenBoard::makeColumn(const QString& guid)
{
    auto* column = new BoardColumn(this);
    busyObject()->connectBusyObject(column->busyObject());
    connect(this, &OpenBoard::filterChanged, column, [this, column] { column->setFilter(m_filter); });
    column->setSession(session());
    column->setGuid(guid);
    column->setFilter(m_filter);
    return column;
}

// Saving -------------------------------------------------------------------------------------

AsyncResult* OpenBoard::save()
{
    // Values may have been changed directly on the board and its columns; taking all of them as
    // one edit lets them survive a reload that comes before the save. With no notice given, a
    // failure shows only in the result.
    return commit(valuesNow(), QString());
}

// Expects the edit to be shown already; it only queues it for the save and for a replay after a
// reload.
AsyncResult* OpenBoard::commit(const Edit& edit, const QString& notice)
{
    m_pendingEdits.append(edit);
    return commitNotice(notice);
}

// Also called without an edit, when a request turns out to change nothing: the board is then saved
// as it stands and the result ends with that save. Equal notices are queued once, so three failed
// moves in one save give one message.
AsyncResult* OpenBoard::commitNotice(const QString& notice)
{
    auto* result = new AsyncResult(this);
    m_pendingResults.append(result);
    if (!notice.isEmpty() && !m_pendingNotices.contains(notice))
        m_pendingNotices.append(notice);
    if (!m_saving && !m_loading)
        startSave();
    return result;
}

// For calls whose arguments name nothing that could be edited: the result is finished without
// success, and neither a save nor a notice follows.
AsyncResult* OpenBoard::failedAtOnce()
{
    auto* result = new AsyncResult(this);
    result->setFinished();
    return result;
}

// Takes over everything that waits, so one save can answer many edits; what is queued from here on
// belongs to the next. The edits themselves are not sent, only the state they led to.
void OpenBoard::startSave()
{
    const QList<QPointer<AsyncResult>> results = std::exchange(m_pendingResults, {});
    const QStringList notices = std::exchange(m_pendingNotices, {});
    // Shown already; kept to be applied again should the board have changed meanwhile.
    const QList<Edit> edits = std::exchange(m_pendingEdits, {});
    auto* client = session() ? session()->createClient<BoardClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        endSave(results, notices, false);
        return;
    }
    m_saving = true;
    auto confirmed = std::make_shared<bool>(false);
    auto changed = std::make_shared<bool>(false);
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &BoardClient::sigSetBoardProperties, this, [confirmed] { *confirmed = true; });
    connect(client, &BoardClient::sigBoardChanged, this, [changed] { *changed = true; });
    // Decided when the client goes, so that a refusal or a missing answer ends the save too. Only
    // a changed board is tried again, at most MaxChangedRetries times in a row; after that the
    // save ends like any other.
    connect(client, &QObject::destroyed, this, [this, edits, results, notices, confirmed, changed] {
        if (*changed && m_changedRetries < MaxChangedRetries)
            saveAgainOnTheNewBoard(edits, results, notices);
        else
            endSave(results, notices, *confirmed);
    });
    // The revision names the board state these values were built on, by which the server can tell
    // that the board has changed since.
    client->setBoardProperties(guid(), saveValues(), m_revision);
    client->setDone();
}

void OpenBoard::saveAgainOnTheNewBoard(const QList<Edit>& edits, const QList<QPointer<AsyncResult>>& results,
                                       const QStringList& notices)
{
    // Cleared first, since requestLoad would otherwise only set m_loadAgain and wait for the end
    // of a save that is already over.
    m_saving = false;
    ++m_changedRetries;
    // Before the edits made while the refused save was under way, as they were made.
    m_pendingEdits = edits + m_pendingEdits;
    // With E1 refused and E2 made meanwhile, the edits queue up as E1, E2, and the results line up
    // the same way.
    m_pendingResults = results + m_pendingResults;
    for (const QString& notice : notices) {
        if (!m_pendingNotices.contains(notice))
            m_pendingNotices.append(notice);
    }
    // The reload applies the edits onto the server's board, and its end saves them.
    requestLoad(nullptr);
}

// Notices go out only on failure, and before the results finish. Resetting m_changedRetries gives
// the next save its full number of tries.
void OpenBoard::endSave(const QList<QPointer<AsyncResult>>& results, const QStringList& notices, bool success)
{
    m_saving = false;
    m_changedRetries = 0;
    if (!success) {
        for (const QString& notice : notices)
            Q_EMIT editFailed(notice);
    }
    for (const QPointer<AsyncResult>& result : results) {
        if (!result)
            continue;
        if (success)
            result->setSuccess();
        result->setFinished();
    }
    // New columns take their guids from the reload, and a refused edit disappears with it.
    requestLoad(nullptr);
}

// Drops the edits that wait, finishing their results without success and giving no notice. A save
// already under way holds its own lists and is not touched.
void OpenBoard::failWaitingSaves()
{
    m_pendingEdits.clear();
    m_pendingNotices.clear();
    const QList<QPointer<AsyncResult>> results = std::exchange(m_pendingResults, {});
    for (const QPointer<AsyncResult>& result : results) {
        if (result)
            result->setFinished();
    }
}

QList<EventData> OpenBoard::saveValues() const
{
    QVariantList columns;
    for (const BoardColumn* column : m_columnModel->items())
        columns.append(column->toSaveMap());
    QList<EventData> values{EventData(QStringLiteral("name"), m_boardItem->name()),
                            EventData(QStringLiteral("annotation"), m_boardItem->description()),
                            EventData(QStringLiteral("icon"), m_boardItem->icon()),
                            EventData(QStringLiteral("archived"), m_boardItem->archived()),
                            EventData(QStringLiteral("boardColumns"), columns)};
    // A board without a colour keeps none: an invalid colour's text is opaque black.
    if (m_boardItem->color().isValid())
        values.append(EventData(QStringLiteral("color"), m_boardItem->colorAsString()));
    return values;
}

// Edits --------------------------------------------------------------------------------------

OpenBoard::ColumnRef OpenBoard::refOf(BoardColumn* column) const
{
    // Has to be taken before the edit is applied, because the place is the only handle on a column
    // without a guid.
    return {column->guid(), m_columnModel->items().indexOf(column)};
}

// Say a column is added at place 2 and then renamed: the rename refers to an empty guid and place
// 2. On replay the column is made again at 2 first, and the rename finds it there. A column with a
// guid is found wherever it stands now.
BoardColumn* OpenBoard::resolve(const ColumnRef& ref) const
{
    if (ref.guid.isEmpty())
        return m_columnModel->item(ref.place);
    for (BoardColumn* column : m_columnModel->items()) {
        if (column->guid() == ref.guid)
            return column;
    }
    return nullptr;
}

// Puts one edit onto the columns as they are now, both when it is made and when it is replayed
// after a reload. False means that its column or item is gone, and applyColumns then forgets the
// edit.
bool OpenBoard::apply(const Edit& edit)
{
    switch (edit.kind) {
    case Edit::MoveColumn: {
        BoardColumn* column = resolve(edit.column);
        const int row = m_columnModel->items().indexOf(column);
        if (row < 0)
            return false;
        m_columnModel->moveRow(row, edit.index);
        return true;
    }
    case Edit::AddColumn: {
        BoardColumn* column = makeColumn(QString());
        for (auto it = edit.properties.constBegin(); it != edit.properties.constEnd(); ++it) {
            const QByteArray name = it.key().toLatin1();
            // Keys are matched to the column's Qt properties; an unknown name gives -1 and is
            // skipped, as is a read-only property.
            const int index = column->metaObject()->indexOfProperty(name.constData());
            const QMetaProperty property = column->metaObject()->property(index);
            if (index >= 0 && property.isWritable())
                property.write(column, it.value().toVariant());
        }
        const int count = m_columnModel->rowCount();
        // An index outside the columns appends: with three columns, both -1 and 7 put the new one
        // at 3.
        m_columnModel->insert(edit.index >= 0 && edit.index <= count ? edit.index : count, column);
        return true;
    }
    case Edit::RemoveColumn: {
        const int row = m_columnModel->items().indexOf(resolve(edit.column));
        if (row < 0)
            return false;
        m_columnModel->removeAt(row);
        return true;
    }
    case Edit::MoveItem:
    case Edit::AddItem: {
        BoardColumn* target = resolve(edit.column);
        if (!target)
            return false;
        // The item is looked up on the whole board, so adding one that already stands there moves
        // it instead of making a second row. A move of an item that is gone is dropped.
        const Found found = findItem(edit.itemGuid);
        if (!found.item && edit.kind == Edit::MoveItem)
            return false;
        if (!found.item) {
            insertItem(target, target->makeItem(edit.itemGuid), edit.index);
        } else if (found.column == target) {
            target->itemModel()->moveRow(found.row, edit.index);
        } else {
            // Items are made by the column that holds them, so a change of column needs a new
            // object, filled while the old row still exists.
            BoardItem* moved = target->makeItem(edit.itemGuid);
            *moved = *found.item;
            found.column->itemModel()->removeAt(found.row);
            insertItem(target, moved, edit.index);
        }
        return true;
    }
    case Edit::RemoveItem: {
        BoardColumn* column = resolve(edit.column);
        // Looked for only in the named column: an item that was moved elsewhere in the meantime
        // stays there.
        const int row = column ? column->indexOf(edit.itemGuid) : -1;
        if (row < 0)
            return false;
        column->itemModel()->removeAt(row);
        return true;
    }
    case Edit::KeepValues:
        applyValues(edit);
        return true;
    }
    return false;
}

// Appends when index is negative or beyond the end, which can happen on replay if the column has
// become shorter.
void OpenBoard::insertItem(BoardColumn* column, BoardItem* item, int index)
{
    const int count = column->itemModel()->rowCount();
    column->itemModel()->insert(index >= 0 && index <= count ? index : count, item);
}

OpenBoard::Edit OpenBoard::valuesNow() const
{
    // The keys have to match those read by applyBoardValues and applyColumnValues; a key unknown
    // there would be lost on replay without notice.
    Edit edit{Edit::KeepValues};
    edit.boardValues = {{QStringLiteral("name"), m_boardItem->name()},
                        {QStringLiteral("description"), m_boardItem->description()},
                        {QStringLiteral("icon"), m_boardItem->icon()},
                        {QStringLiteral("color"), m_boardItem->colorAsString()},
                        {QStringLiteral("archived"), m_boardItem->archived()}};
    for (BoardColumn* column : m_columnModel->items()) {
        edit.columnValues.append({refOf(column),
                                  {{QStringLiteral("name"), column->name()},
                                   {QStringLiteral("responsibleUser"), column->responsibleUser()},
                                   {QStringLiteral("subscribedUsers"), column->subscribedUsers()},
                                   {QStringLiteral("icon"), column->icon()},
                                   {QStringLiteral("color"), column->colorAsString()},
                                   {QStringLiteral("description"), column->description()},
                                   {QStringLiteral("taskStatusString"), column->taskStatusString()}}});
    }
    return edit;
}

void OpenBoard::applyValues(const Edit& edit)
{
    applyBoardValues(edit.boardValues);
    for (const auto& [ref, values] : edit.columnValues) {
        if (BoardColumn* column = resolve(ref))
            applyColumnValues(column, values);
    }
}

// Absent keys leave their values alone, so a map holding just the name renames the board and
// changes nothing else. Unknown keys are ignored.
void OpenBoard::applyBoardValues(const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == QLatin1String("name"))
            m_boardItem->setName(it.value().toString());
        else if (it.key() == QLatin1String("description"))
            m_boardItem->setDescription(it.value().toString());
        else if (it.key() == QLatin1String("icon"))
            m_boardItem->setIcon(it.value().toString());
        else if (it.key() == QLatin1String("color"))
            m_boardItem->setColorFromString(it.value().toString());
        else if (it.key() == QLatin1String("archived"))
            m_boardItem->setArchived(it.value().toBool());
    }
}

void OpenBoard::applyColumnValues(BoardColumn* column, const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == QLatin1String("name"))
            column->setName(it.value().toString());
        else if (it.key() == QLatin1String("responsibleUser"))
            column->setResponsibleUser(it.value().toString());
        else if (it.key() == QLatin1String("subscribedUsers"))
            column->setSubscribedUsers(it.value().toStringList());
        else if (it.key() == QLatin1String("icon"))
            column->setIcon(it.value().toString());
        else if (it.key() == QLatin1String("color"))
            column->setColorFromString(it.value().toString());
        else if (it.key() == QLatin1String("description"))
            column->setDescription(it.value().toString());
        else if (it.key() == QLatin1String("taskStatusString"))
            column->setTaskStatusString(it.value().toString());
    }
}

AsyncResult* OpenBoard::setBoardValues(const QJsonObject& values)
{
    Edit edit{Edit::KeepValues};
    edit.boardValues = values.toVariantMap();
    apply(edit);
    return commit(edit, tr("Speichern fehlgeschlagen"));
}

AsyncResult* OpenBoard::setColumnValues(BoardColumn* column, const QJsonObject& values)
{
    if (!column || !m_columnModel->items().contains(column))
        return failedAtOnce();
    Edit edit{Edit::KeepValues};
    edit.columnValues.append({refOf(column), values.toVariantMap()});
    apply(edit);
    return commit(edit, tr("Speichern fehlgeschlagen"));
}

AsyncResult* OpenBoard::moveBoardColumn(int from, int to)
{
    const QString notice = tr("Verschieben fehlgeschlagen");
    BoardColumn* column = m_columnModel->item(from);
    if (!column || from == to || !m_columnModel->item(to))
        return commitNotice(notice);
    const Edit edit{Edit::MoveColumn, refOf(column), QString(), to};
    apply(edit);
    return commit(edit, notice);
}

AsyncResult* OpenBoard::addBoardColumn(const QJsonObject& properties, int index)
{
    Edit edit{Edit::AddColumn, ColumnRef(), QString(), index};
    edit.properties = properties;
    apply(edit);
    return commit(edit, tr("Hinzufügen fehlgeschlagen"));
}

AsyncResult* OpenBoard::removeBoardColumn(BoardColumn* column)
{
    const QString notice = tr("Entfernen fehlgeschlagen");
    if (!column || !m_columnModel->items().contains(column))
        return commitNotice(notice);
    const Edit edit{Edit::RemoveColumn, refOf(column)};
    apply(edit);
    return commit(edit, notice);
}

AsyncResult* OpenBoard::moveBoardItem(BoardColumn* source, BoardColumn* target, int from, int to)
{
    if (!source || !target)
        return failedAtOnce();
    const QString notice = tr("Verschieben fehlgeschlagen");
    BoardItem* item = source->itemModel()->item(from);
    if (source == target && (!item || from == to || !source->itemModel()->item(to)))
        return commitNotice(notice);
    if (!item)
        return failedAtOnce();
    // Names the item by guid and only the target column, so that a replay finds the item even if
    // it has been moved to a third column meanwhile.
    const Edit edit{Edit::MoveItem, refOf(target), item->guid(), to};
    if (source == target) {
        source->itemModel()->moveRow(from, to);
    } else {
        BoardItem* moved = target->makeItem(item->guid());
        *moved = *item;
        source->itemModel()->removeAt(from);
        insertItem(target, moved, to);
    }
    return commit(edit, notice);
}

AsyncResult* OpenBoard::addBoardItem(BoardColumn* column, const QString& guid, int index)
{
    if (!column)
        return failedAtOnce();
    const Edit edit{Edit::AddItem, refOf(column), guid, index};
    apply(edit);
    return commit(edit, tr("Hinzufügen fehlgeschlagen"));
}

AsyncResult* OpenBoard::removeBoardItem(BoardColumn* column, BoardItem* item)
{
    if (!column)
        return failedAtOnce();
    const QString notice = tr("Entfernen fehlgeschlagen");
    const int row = column->itemModel()->items().indexOf(item);
    if (row < 0)
        return commitNotice(notice);
    // The guid is read before removeAt, after which the item may no longer exist.
    const Edit edit{Edit::RemoveItem, refOf(column), item->guid()};
    column->itemModel()->removeAt(row);
    return commit(edit, notice);
}

AsyncResult* OpenBoard::closeTask(const QString& guid)
{
    auto* result = new AsyncResult(this);
    auto* client = session() ? session()->createClient<AppServer::TaskClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        result->setFinished();
        return result;
    }
    busyObject()->busyDuringObjectLifetime(client);
    // The answer marks success and the client's end finishes the result, so a refused request
    // finishes it unsuccessful. The board's save queue has no part in this.
    connect(client, &AppServer::TaskClient::sigSetTaskProperties, result, &AsyncResult::setSuccess);
    connect(client, &QObject::destroyed, result, &AsyncResult::setFinished);
    client->setTaskProperties(guid, {EventData(QStringLiteral("status"),
                                               TaskSemantics::valueFromStatus(TaskSemantics::Closed))});
    client->setDone();
    return result;
}

// Edits still waiting belong to the board shown until now, so they are given up before the guid
// goes. gatherChoices then finds no columns and empties the choices.
void OpenBoard::clear()
{
    failWaitingSaves();
    m_boardItem->setGuid(QString());
    m_columnModel->clear();
    m_referencedGuids.clear();
    gatherChoices();
}

int OpenBoard::indexOfReferencedGuid(BoardColumn* column, const QString& guid) const
{
    return column ? column->indexOf(guid) : -1;
}

OpenBoard::Found OpenBoard::findItem(const QString& guid) const
{
    for (BoardColumn* column : m_columnModel->items()) {
        const int row = column->indexOf(guid);
        if (row >= 0)
            return {column, column->itemModel()->item(row), row};
    }
    return {};
}

// Pushes and session ---------------------------------------------------------------------------

void OpenBoard::onPushBoardModified(QString guid, QString)
{
    // While no board is shown guid() is empty, and the first test keeps an empty guid in a push
    // from matching it.
    if (!guid.isEmpty() && guid == this->guid())
        requestLoad(nullptr);
}

void OpenBoard::onPushBoardDeleted(QString guid)
{
    // Only reported; the columns stay as they are until the board is cleared or another one is
    // loaded.
    if (!guid.isEmpty() && guid == this->guid())
        Q_EMIT wasDeleted();
}

void OpenBoard::onSessionChanged()
{
    connect(session(), &OrvoSession::sigLoggedIn, this, &OpenBoard::subscribe);
    connect(session(), &OrvoSession::sigLoggedOut, this, &OpenBoard::onLoggedOut);
    // Pushes sent while the connection was down may have been missed, so the open board is read
    // again.
    connect(session(), &OrvoSession::sigReconnected, this, [this] {
        if (!guid().isEmpty())
            requestLoad(nullptr);
    });
    if (session()->isLoggedIn())
        subscribe();
}

void OpenBoard::subscribe()
{
    // Without this a second login would leave the old client listening too, and each push would be
    // handled twice.
    releasePushClient();
    // Not tied to the busy object: it lives as long as the subscription, and a load, which waits
    // for idle to end, would hang on it.
    m_pushClient = session()->createClient<BoardClient>(OrvoSession::Main);
    if (!m_pushClient)
        return;
    const QString module = QStringLiteral("BoardServer");
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        module, AppServer::BoardSetProperties::staticSignature(),
        AppServer::BoardSetProperties::eventName(AppServer::BoardSetProperties::BoardModified)));
    m_pushClient->listenToPushEvent(AppServer::PushEvent::makeId(
        module, AppServer::BoardDelete::staticSignature(),
        AppServer::BoardDelete::eventName(AppServer::BoardDelete::BoardDeleted)));
    connect(m_pushClient.data(), &BoardClient::sigPushBoardModified, this, &OpenBoard::onPushBoardModified);
    connect(m_pushClient.data(), &BoardClient::sigPushBoardDeleted, this, &OpenBoard::onPushBoardDeleted);
}

void OpenBoard::onLoggedOut()
{
    // Edits still waiting must not be saved in a later session.
    failWaitingSaves();
    m_columnModel->clear();
    m_boardItem->setGuid(QString());
    releasePushClient();
}

void OpenBoard::releasePushClient()
{
    if (m_pushClient)
        m_pushClient->setDone();
    m_pushClient.clear();
}
