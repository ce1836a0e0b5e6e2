import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A project of the work breakdown: its colour, number and name, status, priority, responsible
// user, invoice and offer coverage and planned dates.
WbsNodeFrame {
    id: card

    readonly property var project: node ? node.dataItem : null
    readonly property var planned: node ? node.additionalProperties : ({})

    objectName: "wbs.card." + (node ? node.guid : "")
    title: project ? project.name : ""

    Rectangle {
        width: 240
        height: column.implicitHeight + 16
        radius: 6
        // Opaque, without smoothed edges: the renderer draws all cards' backgrounds in one call
        // and the texts of many cards together, where blended backgrounds between them would
        // split the texts into a draw call per card.
        antialiasing: false
        color: Material.background
        border.color: Qt.tint(Material.background, Material.dividerColor)

        Rectangle {
            width: 6
            height: parent.height
            radius: 3
            color: card.project && card.project.color.a > 0 ? card.project.color : Material.accent
        }

        ColumnLayout {
            id: column
            x: 14
            y: 8
            width: parent.width - 22
            spacing: 2

            RowLayout {
                spacing: 6
                OrvoIcon {
                    name: orvoProjectSemantics.projectIcon
                    size: 16
                    color: Material.foreground
                }
                Label {
                    objectName: card.objectName + ".name"
                    text: card.project ? "#" + card.project.id + " " + card.project.name : ""
                    font.bold: true
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
            RowLayout {
                spacing: 6
                OrvoIcon {
                    name: card.project ? orvoProjectSemantics.iconSourceFromStatus(card.project.status) : ""
                    visible: name !== ""
                    size: 14
                    color: Material.foreground
                }
                Label {
                    objectName: card.objectName + ".status"
                    text: card.project ? orvoProjectSemantics.statusText(card.project.status) : ""
                    font.pixelSize: 12
                }
                Label {
                    objectName: card.objectName + ".priority"
                    text: card.project ? orvoProjectSemantics.priorityText(card.project.priority) : ""
                    visible: text !== ""
                    font.pixelSize: 12
                    color: Material.hintTextColor
                }
            }
            WbsCardDetails {
                namePrefix: card.objectName
                responsibleUser: card.project ? card.project.responsibleUser : ""
                invoiced: card.node ? card.node.invoiced : false
                offered: card.node ? card.node.offered : false
                planned: card.planned
            }
        }
    }
}
