import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../invoicing"

// The figures of one business: the open, overdue and billed invoices and the draft and pending
// offers (gross and net), and the sums of its invoices in a chosen period, counted by the day
// they were finished, paid or issued ("statMode"), with discounts and taxes by name. Every
// invoice or offer created or changed anywhere renews them. Below, the business's invoices
// changed last, as cards; a card opens its invoice in the invoice area (openInvoiceRequested).
//
// Controls: "businessStats.business", "businessStats.mode", "businessStats.scale",
// "businessStats.previous", "businessStats.next"; figures "businessStats.<figure>" with
// ".gross"/".net", period sums "businessStats.sumExcl", ".sumIncl", ".sumDiscount", taxes
// "businessStats.tax.<n>", the cards "businessStats.invoice.<n>".
Pane {
    id: view

    signal openInvoiceRequested(string guid, bool offer)

    // The period: "statMode", the scale and its offset from the present one.
    readonly property string statMode: modeBox.currentValue !== undefined ? modeBox.currentValue : "finished"
    readonly property string scale: scaleBox.currentValue !== undefined ? scaleBox.currentValue : "year"
    property int offset: 0
    readonly property var filter: {
        const values = { statMode: statMode, scale: scale }
        values[scale] = String(offset)
        return values
    }

    function money(value) {
        return orvoLocaleSemantics.currencyString(value === undefined ? 0 : value)
    }
    function loadStatistics() {
        if (stats.business.guid.length > 0)
            stats.commitAsyncStatistics(stats.loadStatistics(filter))
    }
    // The business's invoices of every status, the last changed first.
    function loadRecentInvoices() {
        const config = recentInvoices.config
        config.businessGuid = stats.business.guid
        config.sortRole = "lastModifiedTime"
        config.sortAscending = false
        config.statusFilter = [InvoiceSemantics.Unsent, InvoiceSemantics.Sent, InvoiceSemantics.InRevision,
                               InvoiceSemantics.Overdue, InvoiceSemantics.Uncollectable, InvoiceSemantics.Paid,
                               InvoiceSemantics.Deprecated].map(function (status) {
            return orvoInvoiceSemantics.valueFromStatus(status)
        })
        if (stats.business.guid.length > 0)
            recentInvoices.load()
    }

    objectName: "businessStats"
    padding: 16
    onFilterChanged: loadStatistics()

    BusinessListBackend {
        id: businesses
        session: orvoSession
        Component.onCompleted: load()
    }

    BusinessStatsBackend {
        id: stats
        objectName: "businessStats.backend"
        session: orvoSession
    }
    Connections {
        target: stats.business
        function onGuidChanged() {
            view.loadStatistics()
            view.loadRecentInvoices()
        }
    }

    // Its options are set here, not stored: the list follows the chosen business.
    InvoiceListBackend {
        id: recentInvoices
        Component.onCompleted: session = orvoSession
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            ComboBox {
                objectName: "businessStats.business"
                Accessible.name: qsTr("Unternehmen")
                Layout.preferredWidth: 320
                model: businesses.model
                textRole: "name"
                valueRole: "guid"
                onCurrentValueChanged: stats.business.guid = currentValue !== undefined ? currentValue : ""
                // The first business until the user picks another.
                Connections {
                    target: businesses.model
                    function onCountChanged() {
                        if (businesses.model.count > 0 && stats.business.guid.length === 0)
                            stats.business.guid = businesses.model.get(0).guid
                    }
                }
            }

            Label { text: qsTr("Kennzahlen"); font.bold: true }
            RowLayout {
                spacing: 24
                Item { Layout.preferredWidth: 220 }
                Label { text: qsTr("Brutto"); font.bold: true; Layout.preferredWidth: 120; horizontalAlignment: Text.AlignRight }
                Label { text: qsTr("Netto"); font.bold: true; Layout.preferredWidth: 120; horizontalAlignment: Text.AlignRight }
            }
            // One row per figure: its label, gross and net.
            Repeater {
                model: [
                    { key: "invoices.draft", label: qsTr("Offene Rechnungen") },
                    { key: "invoices.overdue", label: qsTr("Überfällige Rechnungen") },
                    { key: "invoices.billed", label: qsTr("Abgerechnete Rechnungen") },
                    { key: "offers.draft", label: qsTr("Angebotsentwürfe") },
                    { key: "offers.pending", label: qsTr("Ausstehende Angebote") }
                ]
                delegate: RowLayout {
                    required property var modelData
                    readonly property var figure: {
                        const parts = modelData.key.split(".")
                        const group = stats.keyData[parts[0]]
                        return group ? group[parts[1]] : undefined
                    }
                    spacing: 24
                    Label { text: modelData.label; Layout.preferredWidth: 220 }
                    Label {
                        objectName: "businessStats." + modelData.key + ".gross"
                        text: view.money(figure ? figure.gross : 0)
                        Layout.preferredWidth: 120
                        horizontalAlignment: Text.AlignRight
                    }
                    Label {
                        objectName: "businessStats." + modelData.key + ".net"
                        text: view.money(figure ? figure.net : 0)
                        Layout.preferredWidth: 120
                        horizontalAlignment: Text.AlignRight
                    }
                }
            }

            Label { text: qsTr("Zeitraum"); font.bold: true }
            RowLayout {
                spacing: 8
                ComboBox {
                    id: modeBox
                    objectName: "businessStats.mode"
                    Accessible.name: qsTr("Rechnungen zählen nach")
                    textRole: "text"
                    valueRole: "value"
                    model: [
                        { value: "finished", text: qsTr("Abgeschlossen") },
                        { value: "paid", text: qsTr("Bezahlt") },
                        { value: "issued", text: qsTr("Ausgestellt") }
                    ]
                }
                ComboBox {
                    id: scaleBox
                    objectName: "businessStats.scale"
                    Accessible.name: qsTr("Zeitraum")
                    textRole: "text"
                    valueRole: "value"
                    currentIndex: 2
                    model: [
                        { value: "week", text: qsTr("Woche") },
                        { value: "month", text: qsTr("Monat") },
                        { value: "year", text: qsTr("Jahr") }
                    ]
                    // Each scale starts at the present period.
                    onCurrentValueChanged: view.offset = 0
                }
                Button {
                    objectName: "businessStats.previous"
                    text: "‹"
                    Accessible.name: qsTr("Vorheriger Zeitraum")
                    onClicked: view.offset -= 1
                }
                Label {
                    objectName: "businessStats.offset"
                    text: view.offset === 0 ? qsTr("Aktuell") : (view.offset > 0 ? "+" : "") + view.offset
                }
                Button {
                    objectName: "businessStats.next"
                    text: "›"
                    Accessible.name: qsTr("Nächster Zeitraum")
                    onClicked: view.offset += 1
                }
            }

            GridLayout {
                columns: 2
                columnSpacing: 24
                Label { text: qsTr("Summe netto") }
                Label {
                    objectName: "businessStats.sumExcl"
                    text: view.money(stats.statistics.sumExcl)
                }
                Label { text: qsTr("Summe brutto") }
                Label {
                    objectName: "businessStats.sumIncl"
                    text: view.money(stats.statistics.sumIncl)
                }
                Label { text: qsTr("Rabatte") }
                Label {
                    objectName: "businessStats.sumDiscount"
                    text: view.money(stats.statistics.sumDiscount)
                }
                Label {
                    text: qsTr("Rechnungen")
                }
                Label {
                    objectName: "businessStats.invoiceCount"
                    text: stats.statistics.invoiceGuids ? stats.statistics.invoiceGuids.length : 0
                }
            }

            Label { text: qsTr("Letzte Rechnungen"); font.bold: true }
            ListView {
                objectName: "businessStats.invoices"
                Accessible.name: qsTr("Letzte Rechnungen")
                Accessible.role: Accessible.List
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                Layout.fillWidth: true
                Layout.preferredHeight: 100
                model: recentInvoices.model
                delegate: InvoiceCard {
                    required property int index
                    required property var object
                    objectName: "businessStats.invoice." + index
                    item: object
                    onActivated: view.openInvoiceRequested(guid, offer)
                }
            }

            Label { text: qsTr("Steuern"); font.bold: true }
            Repeater {
                model: stats.statistics.taxes ? stats.statistics.taxes : []
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    spacing: 24
                    Label { text: modelData.name; Layout.preferredWidth: 220 }
                    Label {
                        objectName: "businessStats.tax." + index
                        text: view.money(modelData.value)
                    }
                }
            }
        }
    }
}
