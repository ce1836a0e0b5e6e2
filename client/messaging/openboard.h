#pragma once

#include "framework/genericmodel.h"
#include "messaging/boardcolumn.h"
#include "messaging/boardlistitem.h"
#include "session/sessionobject.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <utility>

class AsyncResult;

namespace AppServer {
class BoardClient;
}

// The kanban board page's editor: the board's own properties (a private board record), its
// columns and their items. Every edit shows at once and is saved with the whole board; every
// change of the board, this editor's saves included, reloads it.
//
// One board save at a time: saves never overlap and none leaves while a reload is under way,
// and a new column goes to the server (with an empty guid) exactly once. Edits made while a save
// or reload runs are kept as a list of steps that name columns and items by guid (a column the
// server has not created yet by its place) and values by name; each reload replays them onto the
// server's board, and they leave together in the next save. Every save names the board's revision
// as last read: a board changed by someone else meanwhile (whose push may still be on its way)
// is not overwritten, the server refuses the save, and the editor reads the board again, applies
// its edits onto it and saves once more (up to MaxChangedRetries times in a row). A save the
// server refuses otherwise or does not answer reports the edit's German notice (editFailed) and
// reloads, so the board shows what the server holds.
//
// After a reconnect the open board reloads once; pushes sent meanwhile are lost.
//
// GUI thread only.
class OpenBoard : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(OpenBoard* object READ object CONSTANT)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(BoardListItem* boardItem READ boardItem CONSTANT)
    Q_PROPERTY(GenericModelBase* columnModel READ columnModelBase CONSTANT)
    Q_PROPERTY(QJsonObject filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool writeAccess READ writeAccess NOTIFY writeAccessChanged)
    /// The tag names the cards carry, sorted: what the filter bar offers, gathered with each load.
    Q_PROPERTY(QStringList tagChoices READ tagChoices NOTIFY choicesChanged)
    /// The cards' responsible users (guids), in the order the columns first name them.
    Q_PROPERTY(QStringList userChoices READ userChoices NOTIFY choicesChanged)
    /// The cards' root projects (guids), in the order the columns first name them.
    Q_PROPERTY(QStringList projectChoices READ projectChoices NOTIFY choicesChanged)

public:
    struct Found
    {
        BoardColumn* column = nullptr;
        BoardItem* item = nullptr;
        int row = -1;
    };

    explicit OpenBoard(QObject* parent = nullptr);
    ~OpenBoard() override;

    OpenBoard* object() { return this; }
    QString guid() const { return m_boardItem->guid(); }
    BoardListItem* boardItem() const { return m_boardItem; }
    GenericModel<BoardColumn>* columnModel() const { return m_columnModel; }
    GenericModelBase* columnModelBase() const { return m_columnModel; }
    QJsonObject filter() const { return m_filter; }
    void setFilter(const QJsonObject& filter);
    bool writeAccess() const { return m_writeAccess; }
    QStringList tagChoices() const { return m_tagChoices; }
    QStringList userChoices() const { return m_userChoices; }
    QStringList projectChoices() const { return m_projectChoices; }

    Q_INVOKABLE AsyncResult* load(const QString& guid);
    // Saves the board as shown, with the board's and the columns' values as they are now.
    Q_INVOKABLE AsyncResult* save();
    // Changes the board's values named ("name", "description", "icon", "color", "archived") and
    // saves the board; only these are applied again should the board change before they leave.
    Q_INVOKABLE AsyncResult* setBoardValues(const QJsonObject& values);
    // The same for a column's values: "name", "responsibleUser", "subscribedUsers", "icon",
    // "color", "description", "taskStatusString".
    Q_INVOKABLE AsyncResult* setColumnValues(BoardColumn* column, const QJsonObject& values);
    Q_INVOKABLE void clear();
    Q_INVOKABLE AsyncResult* moveBoardColumn(int from, int to);
    Q_INVOKABLE AsyncResult* addBoardColumn(const QJsonObject& properties, int index = -1);
    Q_INVOKABLE AsyncResult* removeBoardColumn(BoardColumn* column);
    Q_INVOKABLE AsyncResult* moveBoardItem(BoardColumn* source, BoardColumn* target, int from, int to);
    Q_INVOKABLE AsyncResult* addBoardItem(BoardColumn* column, const QString& guid, int index = -1);
    Q_INVOKABLE AsyncResult* removeBoardItem(BoardColumn* column, BoardItem* item);
    Q_INVOKABLE AsyncResult* closeTask(const QString& guid);
    Q_INVOKABLE int indexOfReferencedGuid(BoardColumn* column, const QString& guid) const;
    Q_INVOKABLE bool isReferencedGuidKnown(const QString& guid) const { return m_referencedGuids.contains(guid); }
    Q_INVOKABLE int referencedGuidCount() const { return m_referencedGuids.size(); }

    // The first item with guid, searching the columns and their items in order.
    Found findItem(const QString& guid) const;

public Q_SLOTS:
    void onPushBoardModified(QString guid, QString requestUserGuid);
    void onPushBoardDeleted(QString guid);

Q_SIGNALS:
    void guidChanged();
    void loaded();
    void wasDeleted();
    void filterChanged();
    void writeAccessChanged();
    void choicesChanged();
    // A save that carried an edit failed; notice is the German text for the user.
    void editFailed(QString notice);

protected:
    void onSessionChanged() override;

private:
    // A column as an edit names it: by guid, or by its place while the server has not made it.
    struct ColumnRef
    {
        QString guid;
        int place = -1;
    };
    struct Edit
    {
        enum Kind
        {
            MoveColumn,
            AddColumn,
            RemoveColumn,
            MoveItem,
            AddItem,
            RemoveItem,
            KeepValues
        };
        explicit Edit(Kind kind)
            : kind(kind)
        {
        }
        Edit(Kind kind, ColumnRef column, QString itemGuid = {}, int index = -1)
            : kind(kind), column(std::move(column)), itemGuid(std::move(itemGuid)), index(index)
        {
        }
        Kind kind;
        ColumnRef column;
        QString itemGuid;
        int index = -1;
        QJsonObject properties;
        // KeepValues: values of the board and of columns by name (all of them for save(), the
        // changed ones for setBoardValues and setColumnValues).
        QVariantMap boardValues;
        QList<std::pair<ColumnRef, QVariantMap>> columnValues;
    };

    BoardColumn* makeColumn(const QString& guid);
    ColumnRef refOf(BoardColumn* column) const;
    BoardColumn* resolve(const ColumnRef& ref) const;
    // Applies an edit to the columns shown; false when it no longer applies.
    bool apply(const Edit& edit);
    // At index, or at the end for an index outside 0 .. count.
    static void insertItem(BoardColumn* column, BoardItem* item, int index);
    // The values an edit names, and no others.
    void applyValues(const Edit& edit);
    void applyBoardValues(const QVariantMap& values);
    static void applyColumnValues(BoardColumn* column, const QVariantMap& values);
    Edit valuesNow() const;

    // Records an applied edit and returns the result of the save that will carry it.
    AsyncResult* commit(const Edit& edit, const QString& notice);
    // A save with nothing new to record (it still carries the whole board).
    AsyncResult* commitNotice(const QString& notice);
    AsyncResult* failedAtOnce();
    void startSave();
    // The save was refused as the board had changed: the edits go back to the front of the
    // waiting ones, and the reload applies them to the new board before they leave again.
    void saveAgainOnTheNewBoard(const QList<Edit>& edits, const QList<QPointer<AsyncResult>>& results,
                                const QStringList& notices);
    void endSave(const QList<QPointer<AsyncResult>>& results, const QStringList& notices, bool success);
    QList<AppServer::EventData> saveValues() const;

    void requestLoad(AsyncResult* result);
    void startLoad();
    void endLoad(const QList<QPointer<AsyncResult>>& results, bool answered);
    void applyColumns(const QJsonArray& objects);
    // The filter's choices from the cards now shown.
    void gatherChoices();
    void failWaitingSaves();

    void subscribe();
    void onLoggedOut();
    void releasePushClient();

    BoardListItem* m_boardItem;
    QPointer<AppServer::BoardClient> m_pushClient;
    GenericModel<BoardColumn>* m_columnModel;
    QSet<QString> m_referencedGuids;
    QJsonObject m_filter;
    bool m_writeAccess = true;
    QStringList m_tagChoices;
    QStringList m_userChoices;
    QStringList m_projectChoices;

    // Edits shown but not sent, and the results waiting for the save that carries them.
    QList<Edit> m_pendingEdits;
    QList<QPointer<AsyncResult>> m_pendingResults;
    // The German notices of the waiting edits, each once.
    QStringList m_pendingNotices;
    bool m_saving = false;
    // The board's revision as last read, named by every save.
    QString m_revision;
    // Saves refused in a row as the board had changed; past the limit a refusal fails the edits.
    static constexpr int MaxChangedRetries = 5;
    int m_changedRetries = 0;
    bool m_loading = false;
    bool m_loadAgain = false;
    QList<QPointer<AsyncResult>> m_loadResults;
};
