import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The customers of the account: on the left "Neuer Kunde" (with write_invoice), the customers
// with unsaved changes under "Nicht gespeicherte Änderungen", and the finder, which narrows the
// list by name or firm once typing has settled for 200 ms and loads the next page as the list
// scrolls to its end; beside it the page of the open customer. The editors belong to the shell's
// OpenCustomersBackend, so unsaved customers outlive this view and the logout prompt finds them.
//
// Controls: "customers.new", "customers.modified.<row>", "customerFinder.field",
// "customerFinder.row.<row>", the page "customer.page" and the dialog "newCustomer".
Item {
    id: view

    objectName: "customersView"

    property OpenCustomersBackend openCustomers: shell.openCustomers
    readonly property alias customers: customers

    function openCustomer(guid) {
        if (openCustomers)
            openCustomers.openCustomer(guid)
    }

    CustomerListBackend {
        id: customers
        Component.onCompleted: {
            session = orvoSession
            load()
        }
    }

    CustomerCreateDialog {
        id: createDialog
        onCreated: view.openCustomer(guid)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Pane {
            Layout.fillHeight: true
            Layout.preferredWidth: 320
            padding: 0
            Material.elevation: 1

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Button {
                    objectName: "customers.new"
                    text: qsTr("Neuer Kunde")
                    Accessible.name: text
                    visible: orvoSession.accessWriteInvoice
                    Layout.margins: 4
                    onClicked: createDialog.openToCreate()
                }

                Label {
                    objectName: "customers.modifiedHeader"
                    text: qsTr("Nicht gespeicherte Änderungen")
                    visible: view.openCustomers !== null && view.openCustomers.dirtyObject.dirty
                    font.bold: true
                    Layout.margins: 8
                }
                Repeater {
                    model: view.openCustomers ? view.openCustomers.modifiedCustomersFilter : null

                    ItemDelegate {
                        required property var object
                        required property int index
                        objectName: "customers.modified." + index
                        text: object.customerItem.name.trim().length > 0 ? object.customerItem.name
                                                                         : qsTr("Kunde ohne Namen")
                        Accessible.name: text
                        highlighted: view.openCustomers.currentCustomer === object
                        Layout.fillWidth: true
                        onClicked: view.openCustomer(object.guid)
                    }
                }

                Finder {
                    id: finder
                    objectName: "customerFinder"
                    placeholderText: qsTr("Suchen")
                    raised: !list.atYBeginning
                    list: list
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    onTextChanged: searchTimer.restart()
                    onMoreRequested: customers.load(false)

                    // Typing settles before the server is asked.
                    Timer {
                        id: searchTimer
                        interval: 200
                        onTriggered: {
                            customers.filter = finder.text.trim()
                            customers.load()
                        }
                    }

                    ListViewLight {
                        id: list
                        objectName: "customerFinder.list"
                        Accessible.name: qsTr("Kunden")
                        anchors.fill: parent
                        clip: true
                        model: customers.model
                        delegate: CustomerRow {
                            current: view.openCustomers !== null && view.openCustomers.currentCustomer !== null
                                     && view.openCustomers.currentCustomer.guid === guid
                            onActivated: view.openCustomer(guid)
                        }
                    }

                    BusyIndicator {
                        objectName: "customerFinder.busy"
                        anchors.centerIn: parent
                        running: customers.busyObject.isBusy && list.count === 0
                        Accessible.name: qsTr("Kunden werden geladen")
                    }
                }
            }
        }

        CustomerPage {
            editor: view.openCustomers ? view.openCustomers.currentCustomer : null
            visible: editor !== null
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Label {
            objectName: "customers.none"
            text: qsTr("Wähle links einen Kunden aus.")
            visible: !view.openCustomers || view.openCustomers.currentCustomer === null
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            opacity: 0.7
        }
    }
}
