#pragma once

#include <QJsonObject>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

class BoardItem;
class GenericModelBase;

// The items of one board column that pass the board's filter bar: a name containing the text
// (any letter case), a responsible user and a root project among the enabled ones, and every
// selected tag. An empty text or set does not filter.
//
// GUI thread only.
class BoardColumnFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit BoardColumnFilter(QObject* parent = nullptr);

    // "text", "tags" (tag names), "users" and "projects" (guids); then every row is evaluated again.
    void setFilter(const QJsonObject& filter);
    // The item at proxy row; null for a row that does not exist.
    Q_INVOKABLE QObject* get(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool accepts(const BoardItem* item) const;

    mutable GenericModelBase* m_source = nullptr;
    QString m_text;
    QSet<QString> m_tags;
    QSet<QString> m_users;
    QSet<QString> m_projects;
};
