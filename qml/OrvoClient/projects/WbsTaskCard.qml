import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A task of the work breakdown: number and name, status, responsible user, coverage and
// planned dates; highlighted while time is tracked on it.
WbsNodeFrame {
    id: card

    readonly property var task: node ? node.dataItem : null
    readonly property bool running: node !== null && node.running

    objectName: "wbs.card." + (node ? node.guid : "")
    title: task ? task.name : ""
    titleElided: nameLabel.truncated

    Rectangle {
        width: 220
        // The column's laid-out height: its implicit height, read here, laid the wrapped name out again.
        height: column.height + 16
        radius: 6
        // Opaque, without smoothed edges: the renderer draws all cards' backgrounds in one call
        // and the texts of many cards together, where blended backgrounds between them would
        // split the texts into a draw call per card. The running task's strong border would show
        // its corners' steps: that one card keeps them smooth.
        antialiasing: card.running
        color: card.running ? Qt.lighter(Material.accent, 1.7) : Material.background
        border.color: card.running ? Material.accent : Qt.tint(Material.background, Material.dividerColor)
        border.width: card.running ? 2 : 1

        ColumnLayout {
            id: column
            x: 10
            y: 8
            width: parent.width - 20
            spacing: 2

            RowLayout {
                spacing: 6
                Rectangle {
                    width: 10
                    height: 10
                    radius: 5
                    visible: card.task !== null && card.task.color.a > 0
                    color: card.task ? card.task.color : "transparent"
                }
                Label {
                    id: nameLabel
                    objectName: card.objectName + ".name"
                    text: card.task ? "#" + card.task.id + " " + card.task.name : ""
                    // Two lines before a long name is cut; the card's tooltip has it whole.
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                spacing: 6
                Label {
                    objectName: card.objectName + ".status"
                    text: card.task ? orvoTaskSemantics.statusText(card.task.status) : ""
                    font.pixelSize: 12
                }
                Label {
                    objectName: card.objectName + ".running"
                    text: qsTr("Läuft")
                    visible: card.running
                    font.pixelSize: 12
                    font.bold: true
                    color: Material.accent
                }
            }
            WbsCardDetails {
                namePrefix: card.objectName
                responsibleUser: card.task ? card.task.responsibleUser : ""
                invoiced: card.node ? card.node.invoiced : false
                offered: card.node ? card.node.offered : false
                planned: card.node ? card.node.additionalProperties : ({})
            }
        }
    }
}
