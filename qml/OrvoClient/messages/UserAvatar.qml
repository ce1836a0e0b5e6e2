import QtQuick 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0

// A writer's round portrait, or the initials of the name on a disc in the accent colour while
// the user has no photo (and for a task or project that wrote a message).
Item {
    id: avatar

    property UserListDataItem user: null
    // The name whose initials show without a photo.
    property string fallbackName
    property real size: 32

    readonly property bool hasPhoto: user !== null && user.hasPhoto

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Foto von %1").arg(fallbackName)

    Loader {
        anchors.fill: parent
        active: avatar.hasPhoto
        sourceComponent: ImagePainter {
            image: avatar.user.photo
            round: true
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: !avatar.hasPhoto
        radius: width / 2
        color: avatar.Material.accent

        Text {
            anchors.centerIn: parent
            color: avatar.Material.background
            font.pixelSize: avatar.size * 0.4
            font.bold: true
            textFormat: Text.PlainText
            text: avatar.fallbackName.split(/\s+/).filter(function (part) { return part.length > 0 })
                                      .slice(0, 2).map(function (part) { return part.charAt(0).toUpperCase() })
                                      .join("")
        }
    }
}
