import QtQuick 2.15

// The icon of a node's pending change, by icon name ("content/add_circle"); nothing for an
// empty name.
Image {
    property string name

    visible: name !== ""
    source: name ? "qrc:/icons/" + name + ".svg" : ""
    sourceSize.width: 16
    sourceSize.height: 16
}
