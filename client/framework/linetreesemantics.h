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
    // Fixed to int: QML hands iconSourceFromStatus() any number, and only an enumeration of a
    // fixed type holds a value outside its enumerators without undefined behaviour.
    enum Status : int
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
