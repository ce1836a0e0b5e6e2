#pragma once

#include "framework/genericmodel.h"
#include "messaging/boarditem.h"
#include "messaging/boardcolumnfilter.h"
#include "session/sessionobject.h"
#include "framework/tasksemantics.h"

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class AsyncResult;

// One column of a kanban board: its own properties, its items in order (itemModel) and those
// passing the board's filter (filteredItemModel). taskStatus is the status that the column's
// tasks should have; syncTaskStatus brings one task in line after it was put into the column.
//
// The column is busy while a request of it or of one of its items runs.
//
// GUI thread only.
class BoardColumn : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(BoardColumn* object READ object CONSTANT)
    /// Empty for a column the server has not created yet.
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString responsibleUser READ responsibleUser WRITE setResponsibleUser NOTIFY responsibleUserChanged)
    Q_PROPERTY(QStringList subscribedUsers READ subscribedUsers WRITE setSubscribedUsers NOTIFY subscribedUsersChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    /// Whether the column has a colour to show (an invalid colour would be drawn black).
    Q_PROPERTY(bool hasColor READ hasColor NOTIFY colorChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(GenericModelBase* itemModel READ itemModelBase CONSTANT)
    Q_PROPERTY(BoardColumnFilter* filteredItemModel READ filteredItemModel CONSTANT)
    Q_PROPERTY(TaskSemantics::Status taskStatus READ taskStatus WRITE setTaskStatus NOTIFY taskStatusChanged)
    Q_PROPERTY(QString taskStatusString READ taskStatusString WRITE setTaskStatusString NOTIFY taskStatusChanged)

public:
    explicit BoardColumn(QObject* parent = nullptr);

    BoardColumn* object() { return this; }
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString responsibleUser() const { return m_responsibleUser; }
    void setResponsibleUser(const QString& userGuid);
    QStringList subscribedUsers() const { return m_subscribedUsers; }
    void setSubscribedUsers(const QStringList& userGuids);
    QString icon() const { return m_icon; }
    void setIcon(const QString& icon);
    QColor color() const { return m_color; }
    bool hasColor() const { return m_color.isValid() && m_color.alpha() > 0; }
    void setColor(const QColor& color);
    QString colorAsString() const;
    void setColorFromString(const QString& text);
    QString description() const { return m_description; }
    void setDescription(const QString& description);
    GenericModel<BoardItem>* itemModel() const { return m_itemModel; }
    GenericModelBase* itemModelBase() const { return m_itemModel; }
    BoardColumnFilter* filteredItemModel() const { return m_filter; }
    TaskSemantics::Status taskStatus() const { return m_taskStatus; }
    void setTaskStatus(TaskSemantics::Status status);
    QString taskStatusString() const;
    void setTaskStatusString(const QString& value);

    void setFilter(const QJsonObject& filter);
    // A new item of this column, not yet in any list.
    BoardItem* makeItem(const QString& guid);
    // Takes over a column object of the board's "boardColumns"; items are merged by guid.
    void fromJson(const QJsonObject& object);
    // The row of the first item with guid in the unfiltered list; -1 when none.
    int indexOf(const QString& guid) const;
    // The column as the board's save sends it: own values and the items' guids and types.
    QVariantMap toSaveMap() const;

    // Sets the task's status to the column's, unless it has it already or the column has none.
    // Succeeds when the task ends with the column's status (or the column has none).
    Q_INVOKABLE AsyncResult* syncTaskStatus(const QString& taskGuid);

Q_SIGNALS:
    void guidChanged();
    void nameChanged();
    void responsibleUserChanged();
    void subscribedUsersChanged();
    void iconChanged();
    void colorChanged();
    void descriptionChanged();
    void taskStatusChanged();

private:
    QString m_guid;
    QString m_name;
    QString m_responsibleUser;
    QStringList m_subscribedUsers;
    QString m_icon;
    QColor m_color;
    QString m_description;
    GenericModel<BoardItem>* m_itemModel;
    BoardColumnFilter* m_filter;
    TaskSemantics::Status m_taskStatus = TaskSemantics::InProgress;
};
