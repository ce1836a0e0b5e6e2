import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The customer the invoice goes to: the field shows the chosen customer; typing searches the
// customers by name or firm (200 ms after the last key) and a click on a match takes it. The
// editor takes the customer's rate for new lines.
ColumnLayout {
    id: picker

    property var invoice: null
    // Prefix of the objectNames: a dialog's picker must not share them with the page's.
    property string name: "invoice.customer"
    readonly property var customer: invoice ? invoice.customerItem : null

    function pick(guid) {
        picker.invoice.customerItem.guid = guid
        picker.invoice.invoiceItem.customerGuid = guid
        matches.close()
    }

    spacing: 0

    OrvoTextField {
        id: field
        objectName: picker.name
        label: qsTr("Kunde")
        placeholder: qsTr("Kunden suchen")
        Layout.fillWidth: true
        text: picker.customer ? picker.customer.name : ""
        onTextEdited: searchTimer.restart()
    }

    Timer {
        id: searchTimer
        interval: 200
        onTriggered: {
            customers.filter = field.text.trim()
            customers.load()
            matches.open()
        }
    }

    CustomerListBackend {
        id: customers
        session: orvoSession
    }

    Popup {
        id: matches
        objectName: picker.name + ".matches"
        y: field.y + field.height
        width: field.width
        height: Math.min(list.contentHeight, 240) + topPadding + bottomPadding
        padding: 0
        // Left without a pick, the field shows the chosen customer again.
        onClosed: field.text = Qt.binding(function () { return picker.customer ? picker.customer.name : "" })

        ListView {
            id: list
            objectName: picker.name + ".list"
            anchors.fill: parent
            clip: true
            model: customers.model
            delegate: ItemDelegate {
                required property var object
                required property int index
                objectName: picker.name + ".match." + index
                width: ListView.view.width
                text: object.firm && object.firm.length > 0 ? object.name + ", " + object.firm : object.name
                Accessible.name: text
                onClicked: picker.pick(object.guid)
            }
        }
    }
}
