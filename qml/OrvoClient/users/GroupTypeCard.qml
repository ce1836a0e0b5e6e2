import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The title of one kind of group: "Mitarbeiter" above the employees' own rights, "Rollen" beside
// the roles.
//
// Controls: "groups.type.implicit", "groups.type.role" (each with ".title").
Rectangle {
    id: card

    property LineTreeNode node
    readonly property var typeObject: node ? node.userObject : null

    objectName: "groups.type." + (typeObject && typeObject.groupType === GroupSemantics.Role ? "role" : "implicit")
    width: title.implicitWidth + 24
    height: title.implicitHeight + 12
    radius: height / 2
    color: Material.background
    border.color: Material.dividerColor

    Label {
        id: title
        objectName: card.objectName + ".title"
        anchors.centerIn: parent
        text: card.typeObject ? card.typeObject.text : ""
        font.bold: true
    }
}
