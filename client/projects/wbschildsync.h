#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class LineTreeNode;

// Brings one child list of a work-breakdown node into the state a document gives it, keeping
// the node objects (and with them the views' delegates) of the children that stay.
namespace WbsChildSync {

enum class List
{
    Vertical,
    Horizontal
};

// Refills a kept child from its object.
using Update = std::function<void(LineTreeNode* child, const QJsonObject& object)>;
// A new child made with the holder as parent and read from its object; null adds nothing.
using Make = std::function<LineTreeNode*(const QString& guid, const QJsonObject& object)>;

// Children whose guid is not in guids leave (deleted later), the others are updated, missing
// guids are made and appended, and the list then ends in the order of guids (the first
// occurrence of a repeated guid counts). beforeSync and afterSync bracket the whole change.
void sync(LineTreeNode* holder, List list, const QStringList& guids, const QHash<QString, QJsonObject>& objects,
          const Update& update, const Make& make);

// Puts the list into the stable order of rank by single row moves, so views keep every row's
// delegate; then announces a data change of every row.
void order(LineTreeNode* holder, List list, const std::function<int(const LineTreeNode*)>& rank);

} // namespace WbsChildSync
