import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A role beside "Rollen": its name, a check box per right it grants, and a button that removes
// the role (a new one goes at once, a stored one stays faded until the save) or takes the removal
// back. A user dropped onto the card joins the role; one dragged from another role leaves that.
//
// Controls: "groups.role.<group guid>" with ".name", ".nameMissing", ".right.<right id>",
// ".remove", ".restore" and ".drop".
Rectangle {
    id: card

    property LineTreeNode node
    property Item view
    readonly property var group: node ? node.userObject : null
    readonly property bool removed: group !== null && group.status === GroupSemantics.StatusRemove
    readonly property string title: group ? group.name : ""

    objectName: "groups.role." + (node ? node.guid : "")
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Rolle %1").arg(title)
    width: Math.max(280, column.implicitWidth + 20)
    height: column.implicitHeight + 16
    radius: 6
    color: Material.background
    border.color: dropArea.containsDrag ? Material.accent : Material.dividerColor
    border.width: dropArea.containsDrag ? 2 : 1

    // "Neue Rolle" puts the user into the new role's name; the view hands the node in after the
    // card is made.
    onNodeChanged: {
        if (view && node && view.newRoleGuid === node.guid) {
            view.newRoleGuid = ""
            nameField.forceActiveFocus()
            // The name arrives with the group, which may bind after the node: it is selected
            // once it is there, so that typing replaces it.
            nameField.selectWhenNamed = true
            nameField.selectName()
            // Measured now: the whole card comes into view.
            Qt.callLater(view.reveal, node.guid)
        }
    }

    ColumnLayout {
        id: column
        x: 10
        y: 8
        width: parent.width - 20
        spacing: 2

        RowLayout {
            spacing: 4
            Layout.fillWidth: true

            TextField {
                id: nameField
                objectName: card.objectName + ".name"
                Accessible.name: qsTr("Name der Rolle")
                placeholderText: qsTr("Name der Rolle")
                selectByMouse: true
                enabled: !card.removed
                font.bold: true
                text: card.title
                // The name takes what the buttons leave, however long it is.
                Layout.fillWidth: true
                Layout.preferredWidth: 100
                onTextEdited: card.group.name = text
                onTextChanged: selectName()

                property bool selectWhenNamed: false
                function selectName() {
                    if (!selectWhenNamed || text.length === 0)
                        return
                    selectWhenNamed = false
                    selectAll()
                }
            }
            ToolButton {
                objectName: card.objectName + ".remove"
                Accessible.name: qsTr("Rolle %1 entfernen").arg(card.title)
                visible: !card.removed
                text: "×"
                onClicked: card.group.requestRemoval()
            }
            ToolButton {
                objectName: card.objectName + ".restore"
                Accessible.name: qsTr("Rolle %1 behalten").arg(card.title)
                visible: card.removed
                text: "↺"
                onClicked: card.group.status = GroupSemantics.StatusAttached
            }
        }
        Label {
            objectName: card.objectName + ".nameMissing"
            visible: !card.removed && card.title.trim() === ""
            text: qsTr("Die Rolle braucht einen Namen.")
            color: TextColors.error(Material.theme)
            font.pixelSize: 12
            Accessible.name: text
        }
        GroupRightsGrid {
            group: card.group
            namePrefix: card.objectName
            enabled: !card.removed
            Layout.fillWidth: true
        }
    }

    DropArea {
        id: dropArea
        objectName: card.objectName + ".drop"
        anchors.fill: parent
        enabled: card.node !== null && card.node.dropEnabled && !card.removed
        keys: card.node ? card.node.dropKeys : []
        onDropped: function (drop) {
            const source = drop.source
            const guid = source && source.dragGuid ? String(source.dragGuid) : ""
            if (guid === "")
                return
            // Only a member of this tree moves out of its role; users of other lists just join.
            const from = source.dragNode && source.dragNode.lineTreeObject === card.node.lineTreeObject
                         ? source.dragNode : null
            if (from && from.parentNodeObject === card.node)
                return
            drop.accept(Qt.MoveAction)
            card.node.dropUser(guid, from)
        }
    }
}
