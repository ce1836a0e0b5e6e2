import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClientMaterial 1.0

// The root of the group tree: a card titled "Gruppen" that the two kinds of group hang from.
Rectangle {
    id: card

    property LineTreeNode node

    objectName: "groups.root"
    width: title.implicitWidth + 32
    height: title.implicitHeight + 16
    radius: 6
    color: Material.background
    border.color: Material.accent

    Label {
        id: title
        objectName: card.objectName + ".title"
        anchors.centerIn: parent
        text: qsTr("Gruppen")
        font.bold: true
    }
}
