import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// One subscribed task or project: its name (and status, where the page gives one), a button that
// opens it and one that ends the subscription. The row only asks; the page decides what opening and unsubscribing do.
Item {
    id: row

    // The entity's guid.
    property string guid
    property string title
    // Empty: no status shown.
    property string statusText
    // The accessible names of the buttons read "<what> öffnen".
    property string kindText

    signal openRequested(string guid)
    signal unsubscribeRequested(string guid)

    implicitHeight: layout.implicitHeight + 8

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16

        Label {
            objectName: row.objectName + ".name"
            Accessible.name: text
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: row.title
        }

        Label {
            objectName: row.objectName + ".status"
            Accessible.name: text
            visible: text.length > 0
            text: row.statusText
            opacity: 0.7
        }

        Button {
            objectName: row.objectName + ".open"
            Accessible.name: qsTr("%1 öffnen").arg(row.kindText)
            text: qsTr("Öffnen")
            flat: true
            onClicked: row.openRequested(row.guid)
        }

        Button {
            objectName: row.objectName + ".unsubscribe"
            Accessible.name: qsTr("Abonnement beenden")
            text: Accessible.name
            flat: true
            onClicked: row.unsubscribeRequested(row.guid)
        }
    }
}
