import QtQuick 2.15
import QtGraphicalEffects 1.15

// One icon of the control library's set, by name ("community/account" shows
// icons/community/account.svg), drawn in one colour at the given size. The set's pictures are
// black shapes; the colour replaces their black and keeps their edges' transparency.
Item {
    id: icon

    // The icon's path below icons/, without ".svg"; empty shows nothing.
    property string name
    property color color: "black"
    // Width and height in pixels; the picture is rendered at this size, so it stays sharp.
    property real size: 24
    // Image.Ready once the picture is loaded, Image.Error for a name the set does not have.
    readonly property int status: picture.status

    implicitWidth: size
    implicitHeight: size

    Image {
        id: picture
        objectName: "icon.picture"
        anchors.fill: parent
        source: icon.name.length > 0 ? Qt.resolvedUrl("icons/%1.svg".arg(icon.name)) : ""
        sourceSize: Qt.size(Math.ceil(icon.width), Math.ceil(icon.height))
        fillMode: Image.PreserveAspectFit
        smooth: true
        visible: false
    }

    ColorOverlay {
        anchors.fill: picture
        source: picture
        color: icon.color
        visible: picture.status === Image.Ready
    }
}
