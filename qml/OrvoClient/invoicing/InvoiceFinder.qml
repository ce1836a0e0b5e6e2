import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The finder of invoices or offers over a list backend: text and picked customers narrow the
// server's list 200 ms after the last change, "Suchoptionen" choose the statuses and the
// sorting, scrolling to the end loads the next page. Above the list, the invoices overdue since
// a day or more ("In Zahlungsverzug"); clicking one opens it when the list holds it. Rows of
// open invoices are marked (openGuids). The button "Neue Rechnung" / "Neues Angebot" asks for a
// new one.
//
// Controls (namePrefix "invoiceFinder" or "offerFinder"): "<prefix>.field" (InvoiceSearchField),
// "<prefix>.settings" with the mark "<prefix>.settingsModified", "<prefix>.settingsDialog",
// "<prefix>.new", "<prefix>.list" with rows "<prefix>.row.<n>", "<prefix>.overdue" with rows
// "<prefix>.overdue.<n>".
Pane {
    id: finder

    property InvoiceListBackend backend: null
    property bool offerStyle: false
    property string namePrefix: offerStyle ? "offerFinder" : "invoiceFinder"
    // Guids of the invoices with an open editor.
    property var openGuids: []

    signal openRequested(string guid)
    signal newRequested()

    objectName: namePrefix
    padding: 4

    function openOverdue(guid) {
        const row = backend.invoiceIndex(guid)
        if (row < 0)
            return
        list.currentIndex = row
        list.positionViewAtIndex(row, ListView.Contain)
        openRequested(guid)
    }

    // Typing and picking settle before the server is asked.
    Timer {
        id: searchTimer
        interval: 200
        onTriggered: {
            finder.backend.filterCustomerGuids = search.customerGuids
            finder.backend.filter = search.text
            finder.backend.load()
        }
    }

    InvoiceFinderSettingsDialog {
        id: settingsDialog
        objectName: finder.namePrefix + ".settingsDialog"
        backend: finder.backend
        offerStyle: finder.offerStyle
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: finder.namePrefix + ".new"
                text: finder.offerStyle ? qsTr("Neues Angebot") : qsTr("Neue Rechnung")
                Accessible.name: text
                icon.source: "qrc:/OrvoClientMaterial/icons/" + (finder.offerStyle ? orvoInvoiceSemantics.createOfferIcon
                                                                                     : orvoInvoiceSemantics.createInvoiceIcon) + ".svg"
                Layout.fillWidth: true
                onClicked: finder.newRequested()
            }

            ToolButton {
                objectName: finder.namePrefix + ".settings"
                text: qsTr("Suchoptionen")
                Accessible.name: text
                onClicked: settingsDialog.open()

                Rectangle {
                    objectName: finder.namePrefix + ".settingsModified"
                    Accessible.name: qsTr("Sucheinstellungen geändert")
                    visible: finder.backend !== null && !finder.backend.config.isDefault
                    width: 8
                    height: 8
                    radius: 4
                    color: Material.accent
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 6
                }
            }
        }

        InvoiceSearchField {
            id: search
            objectName: finder.namePrefix + ".field"
            Layout.fillWidth: true
            onChanged: searchTimer.restart()
        }

        ColumnLayout {
            objectName: finder.namePrefix + ".overdue"
            visible: overdueRows.count > 0
            spacing: 0
            Layout.fillWidth: true

            Label {
                text: qsTr("In Zahlungsverzug")
                font.bold: true
                color: TextColors.error(Material.theme)
                padding: 4
            }

            ListViewLight {
                id: overdueRows
                objectName: finder.namePrefix + ".overdueList"
                Accessible.name: qsTr("In Zahlungsverzug")
                model: finder.backend ? finder.backend.overdueModel : null
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 160)

                delegate: ItemDelegate {
                    id: overdueRow

                    required property var object
                    required property int index
                    readonly property string title: object.number.length > 0 ? object.number : object.name

                    objectName: finder.namePrefix + ".overdue." + index
                    Accessible.name: title + ", " + since.text
                    width: ListView.view.width
                    onClicked: finder.openOverdue(object.guid)

                    contentItem: RowLayout {
                        Label {
                            text: overdueRow.title
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            id: since
                            objectName: overdueRow.objectName + ".since"
                            text: qsTr("Seit ") + overdueRow.object.overdueText
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListViewLight {
                id: list
                objectName: finder.namePrefix + ".list"
                Accessible.name: finder.offerStyle ? qsTr("Angebote") : qsTr("Rechnungen")
                anchors.fill: parent
                model: finder.backend ? finder.backend.model : null
                onAtYEndChanged: {
                    if (atYEnd && count > 0 && contentHeight > height)
                        finder.backend.load(false)
                }
                delegate: InvoiceFinderRow {
                    namePrefix: finder.namePrefix
                    open: finder.openGuids.indexOf(guid) >= 0
                    onActivated: finder.openRequested(guid)
                }
            }

            BusyIndicator {
                objectName: finder.namePrefix + ".busy"
                anchors.centerIn: parent
                running: finder.backend !== null && finder.backend.busyObject.isBusy && list.count === 0
                Accessible.name: finder.offerStyle ? qsTr("Angebote werden geladen") : qsTr("Rechnungen werden geladen")
            }
        }
    }
}
