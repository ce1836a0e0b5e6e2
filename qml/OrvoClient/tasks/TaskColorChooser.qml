import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15

// A task's colour, picked from a row of swatches; "Keine" takes it away. The task colour is the
// user's data, so the swatches are the palette's named colours, the same in both schemes.
// Controls are named "<name>.<colour key>" ("task.color.red", "task.color.none").
RowLayout {
    id: chooser

    // The colour shown as picked.
    property color color: "transparent"

    // The picked colour; transparent for none.
    signal picked(color color)

    objectName: "color"
    spacing: 2

    Repeater {
        model: [
            { key: "red", name: qsTr("Rot"), color: Material.color(Material.Red) },
            { key: "orange", name: qsTr("Orange"), color: Material.color(Material.Orange) },
            { key: "yellow", name: qsTr("Gelb"), color: Material.color(Material.Amber) },
            { key: "green", name: qsTr("Grün"), color: Material.color(Material.Green) },
            { key: "blue", name: qsTr("Blau"), color: Material.color(Material.Blue) },
            { key: "purple", name: qsTr("Lila"), color: Material.color(Material.Purple) }
        ]

        AbstractButton {
            required property var modelData
            readonly property bool current: Qt.colorEqual(chooser.color, modelData.color)

            objectName: chooser.objectName + "." + modelData.key
            Accessible.name: modelData.name
            Accessible.role: Accessible.RadioButton
            Accessible.checked: current
            implicitWidth: 24
            implicitHeight: 24
            onClicked: chooser.picked(modelData.color)

            contentItem: Rectangle {
                radius: width / 2
                color: parent.modelData.color
                border.width: parent.current ? 3 : 0
                border.color: Material.foreground
            }
        }
    }

    ToolButton {
        objectName: chooser.objectName + ".none"
        Accessible.name: text
        text: qsTr("Keine")
        checked: chooser.color.a === 0
        onClicked: chooser.picked("transparent")
    }
}
