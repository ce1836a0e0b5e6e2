import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../invoicing"

// The templates of a business's invoices and offers: its taxes and its invoice number templates.
// Both lists load from the business a turn after they are shown and whenever another business
// (or a reload of it) comes; every change of a list is written back into the business a
// millisecond later, so the editor's "Speichern" stores it with the rest.
//
// Controls: "business.taxes.<row>.*", "business.taxes.new", "business.numberTemplates.<row>.*",
// "business.numberTemplates.new".
ColumnLayout {
    id: view

    property OpenBusiness editor: null
    readonly property BusinessListItem record: editor ? editor.businessItem : null

    function load() {
        taxWriteBack.stop()
        templateWriteBack.stop()
        if (!record)
            return
        taxes.backend.fromJson(record.taxes)
        numberTemplates.backend.fromJson(record.numberTemplates, false)
    }

    spacing: 12

    onRecordChanged: Qt.callLater(load)
    onVisibleChanged: if (visible) Qt.callLater(load)

    Connections {
        target: view.editor
        function onLoaded() { Qt.callLater(view.load) }
    }

    Timer {
        id: taxWriteBack
        interval: 1
        onTriggered: if (view.record) view.record.taxes = taxes.backend.toJson()
    }
    Timer {
        id: templateWriteBack
        interval: 1
        onTriggered: if (view.record) view.record.numberTemplates = numberTemplates.backend.toJson()
    }

    Frame {
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Label { text: qsTr("Steuersätze"); font.bold: true; font.pixelSize: 16 }
            TaxList {
                id: taxes
                name: "business.taxes"
                showCheckbox: true
                Layout.fillWidth: true
                Connections {
                    target: taxes.backend
                    function onModified() { taxWriteBack.restart() }
                }
            }
            Button {
                objectName: "business.taxes.new"
                text: qsTr("Neue Steuer")
                Accessible.name: text
                onClicked: {
                    taxes.backend.newTax()
                    taxes.itemAt(taxes.backend.model.count - 1).forceActiveFocus()
                }
            }
        }
    }

    Frame {
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            Label { text: qsTr("Rechnungsnummer-Vorlagen"); font.bold: true; font.pixelSize: 16 }
            Label {
                text: qsTr("Für eindeutige und fortlaufende Rechnungsnummern")
                opacity: 0.7
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }
            NumberTemplateList {
                id: numberTemplates
                name: "business.numberTemplates"
                Layout.fillWidth: true
                Connections {
                    target: numberTemplates.backend
                    function onModified() { templateWriteBack.restart() }
                }
            }
            Label {
                text: qsTr("z.B. [[ Laufnummer ]]-INV-12345-[[ Tag ]].[[ Monat ]].[[ Jahr ]] (Laufnummer ist erforderlich)")
                opacity: 0.6
                font.pixelSize: 11
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
            }
            Button {
                objectName: "business.numberTemplates.new"
                text: qsTr("Neue Nummernvorlage")
                Accessible.name: text
                onClicked: {
                    numberTemplates.backend.newNumberTemplate()
                    numberTemplates.itemAt(numberTemplates.backend.model.count - 1).forceActiveFocus()
                }
            }
        }
    }
}
