import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The task editor's actions above its fields: "Speichern", "Verwerfen", "Aufgabe abrechnen",
// "Aufgabe anbieten" and "Schließen", with the reason of a refused save above them.
Pane {
    id: bar

    // The OpenTask shown; null shows nothing.
    property var openTask: null
    property bool readOnly: true
    // The German text of the last failed save; empty otherwise.
    property alias errorText: error.text

    signal saveRequested()
    signal discardRequested()
    signal closeRequested()
    // "Aufgabe abrechnen" (offer false) or "Aufgabe anbieten" (offer true).
    signal invoiceFromSourceRequested(string guid, bool offer)

    padding: 12
    bottomPadding: 6

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 4

        Label {
            id: error
            objectName: "task.error"
            Accessible.name: text
            visible: text.length > 0
            color: Orvo.TextColors.error(Material.theme)
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            Orvo.Button {
                objectName: "task.save"
                Accessible.name: text
                text: qsTr("Speichern")
                highlighted: true
                // While a part still loads or asks the server (an added link is tested first),
                // a save would miss it. The task is asked for itself: readOnly, a binding of its
                // own, may still tell of the task before.
                enabled: !bar.readOnly && bar.openTask !== null && bar.openTask.dirtyObject.dirty
                         && !bar.openTask.busyObject.isBusy
                onClicked: bar.saveRequested()
            }
            Button {
                objectName: "task.discard"
                Accessible.name: text
                text: qsTr("Verwerfen")
                enabled: bar.openTask !== null && bar.openTask.dirtyObject.dirty
                onClicked: bar.discardRequested()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "task.invoice"
                Accessible.name: text
                text: qsTr("Aufgabe abrechnen")
                flat: true
                visible: orvoSession.accessWriteInvoice && bar.openTask !== null && bar.openTask.taskGuid !== ""
                onClicked: bar.invoiceFromSourceRequested(bar.openTask.taskGuid, false)
            }
            Button {
                objectName: "task.offer"
                Accessible.name: text
                text: qsTr("Aufgabe anbieten")
                flat: true
                visible: orvoSession.accessWriteInvoice && bar.openTask !== null && bar.openTask.taskGuid !== ""
                onClicked: bar.invoiceFromSourceRequested(bar.openTask.taskGuid, true)
            }
            Button {
                objectName: "task.close"
                Accessible.name: text
                text: qsTr("Schließen")
                flat: true
                onClicked: bar.closeRequested()
            }
        }
    }
}
