#pragma once

#include <QObject>
#include <QString>

// The states of a line-tree node between two saves, and the icon a view shows for each.
//
// GUI thread only.
class LineTreeSemantics : public QObject
{
    Q_OBJECT

public:
    enum Status
    {
        // No state: tree searches never find such a node by default.
        StatusUndefined = 0,
        // Part of the stored tree.
        StatusAttached = 1,
        // Attached in an editor, not saved yet.
        StatusAdd = 2,
        // Detached in an editor; removed at the next save.
        StatusRemove = 3
    };
    Q_ENUM(Status)

    LineTreeSemantics();

    static LineTreeSemantics* instance();

    // An icon name ("content/add_circle") for pending changes; empty for the stored states and
    // values outside the enumeration.
    Q_INVOKABLE static QString iconSourceFromStatus(LineTreeSemantics::Status status);
};
