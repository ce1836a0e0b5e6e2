import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0

// A named branch of a project as a label; the project's default branch draws nothing, and its
// children's lines start at its top.
WbsNodeFrame {
    id: label

    objectName: "wbs.branch." + (node ? node.guid + "." + node.branchName : "")
    title: node ? node.branchName : ""
    visible: node !== null && !node.emptyNode

    Rectangle {
        visible: label.visible
        width: visible ? text.implicitWidth + 20 : 0
        height: visible ? text.implicitHeight + 10 : 0
        radius: height / 2
        color: Material.background
        border.color: Material.accent

        Label {
            id: text
            objectName: label.objectName + ".name"
            anchors.centerIn: parent
            text: label.title
            font.italic: true
        }
    }
}
