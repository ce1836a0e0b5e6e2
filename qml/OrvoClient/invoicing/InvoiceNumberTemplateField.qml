import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The template the invoice number is made from, shown and typed with the display words
// ("[[ Laufnummer ]]-[[ Jahr ]]"). While the field has the focus a menu offers the business's
// templates; a click takes one. A template without the running number is refused and the field
// shows the one before.
ColumnLayout {
    id: templateField

    property var invoice: null
    property bool readOnly: false
    readonly property var record: invoice ? invoice.invoiceItem : null
    // The template shows the record's; only what the user sets goes back into the record, so
    // that opening a document without a template leaves it unchanged.
    property bool showing: false

    function showRecord() {
        if (!templateField.record)
            return
        const stored = templateField.record.numberTemplate
        templateField.showing = true
        bound.string = stored !== "" ? stored : "[[ Id ]]"
        templateField.showing = false
    }

    spacing: 0
    onRecordChanged: showRecord()
    Component.onCompleted: showRecord()

    NumberTemplate {
        id: bound
        onStringChanged: {
            if (templateField.record && !templateField.showing && bound.string !== templateField.record.numberTemplate)
                templateField.record.numberTemplate = bound.string
            field.text = bound.translatedString
        }
    }
    Connections {
        target: templateField.record
        function onChanged() { templateField.showRecord() }
    }

    NumberTemplateListBackend {
        id: offered
    }

    OrvoTextField {
        id: field
        objectName: "invoice.numberTemplate"
        label: qsTr("Nummernvorlage")
        readOnly: templateField.readOnly
        Layout.fillWidth: true
        text: bound.translatedString
        onEditingFinished: bound.translatedString = text
        onActiveFocusChanged: {
            if (activeFocus && !templateField.readOnly && templateField.invoice) {
                offered.fromJson(templateField.invoice.businessItem.numberTemplates, true)
                menu.open()
            } else if (!activeFocus) {
                menu.close()
            }
        }
    }

    Popup {
        id: menu
        objectName: "invoice.numberTemplate.menu"
        y: field.y + field.height
        width: field.width
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        ColumnLayout {
            width: menu.width
            spacing: 0

            Repeater {
                model: offered.model
                delegate: ItemDelegate {
                    required property var object
                    required property int index
                    objectName: "invoice.numberTemplate.menu." + index
                    text: object.translatedString
                    Accessible.name: text
                    // The field keeps the focus, so that the menu stays while it is clicked.
                    focusPolicy: Qt.NoFocus
                    Layout.fillWidth: true
                    onClicked: {
                        bound.string = object.string
                        menu.close()
                    }
                }
            }
        }
    }
}
