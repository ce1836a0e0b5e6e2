import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The account's businesses on the left, the open one beside them. Picking a business opens its
// editor in the window's set of business editors (openBusinesses), which keeps the editors with
// unsaved changes; those are listed under "Nicht gespeicherte Änderungen", a click shows one
// again. "Neues Unternehmen" (with write_invoice) creates one and opens it.
//
// Controls: "business.new", rows "business.row.<n>", the unsaved ones "business.modified.<n>",
// the editor "business.editor".
Item {
    id: view

    required property OpenBusinessesBackend openBusinesses

    objectName: "businessesView"

    BusinessListBackend {
        id: businesses
        session: orvoSession
        Component.onCompleted: load()
    }

    NewBusinessDialog {
        id: newDialog
        onCreated: view.openBusinesses.openBusiness(guid)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Pane {
            Layout.fillHeight: true
            Layout.preferredWidth: 280
            padding: 8

            ColumnLayout {
                anchors.fill: parent
                spacing: 4

                Button {
                    objectName: "business.new"
                    text: qsTr("Neues Unternehmen")
                    Accessible.name: text
                    visible: orvoSession.accessWriteInvoice
                    Layout.fillWidth: true
                    onClicked: newDialog.open()
                }

                ListViewLight {
                    id: list
                    objectName: "business.list"
                    Accessible.name: qsTr("Unternehmen")
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: businesses.model
                    delegate: ItemDelegate {
                        required property var object
                        required property int index
                        objectName: "business.row." + index
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: object.name
                        Accessible.name: object.name
                        highlighted: view.openBusinesses.currentBusiness !== null
                                     && view.openBusinesses.currentBusiness.guid === object.guid
                        onClicked: view.openBusinesses.openBusiness(object.guid)
                    }
                }

                Label {
                    objectName: "business.modified"
                    text: qsTr("Nicht gespeicherte Änderungen")
                    font.bold: true
                    visible: view.openBusinesses.dirtyObject.dirty
                }
                Repeater {
                    model: view.openBusinesses.modifiedBusinessesFilter
                    delegate: ItemDelegate {
                        required property var object
                        required property int index
                        objectName: "business.modified." + index
                        Layout.fillWidth: true
                        text: object.businessItem.name.length > 0 ? object.businessItem.name : qsTr("Neues Unternehmen")
                        Accessible.name: text
                        onClicked: view.openBusinesses.openBusiness(object.guid)
                    }
                }
            }
        }

        BusinessEditor {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: editor !== null
            editor: view.openBusinesses.currentBusiness
        }
        Label {
            objectName: "business.none"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: view.openBusinesses.currentBusiness === null
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: qsTr("Wähle ein Unternehmen aus.")
            opacity: 0.6
        }
    }
}
