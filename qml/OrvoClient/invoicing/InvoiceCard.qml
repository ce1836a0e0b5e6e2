import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// An invoice or offer as a small card: its status, number (or name), customer and gross sum,
// read from an InvoiceListItem (item), so a change made anywhere shows at once. Activating it
// asks for the invoice's editor.
//
// Controls: "<objectName>" with ".title", ".customer", ".sum".
ItemDelegate {
    id: card

    property var item: null
    readonly property string title: {
        if (!item)
            return ""
        if (item.number.length > 0)
            return item.number
        return item.name.length > 0 ? item.name : qsTr("Ohne Namen")
    }

    signal activated(string guid, bool offer)

    implicitWidth: 220
    implicitHeight: 96
    Accessible.name: customer.name.length > 0 ? title + ", " + customer.name : title
    onClicked: if (item) activated(item.guid, item.invoiceOfferStyle)

    background: Rectangle {
        radius: 4
        color: card.down || card.hovered ? Qt.darker(Material.background, 1.08) : Material.background
        border.color: Material.dividerColor
    }

    CustomerListItem {
        id: customer
        session: orvoSession
        guid: card.item ? card.item.customerGuid : ""
    }

    contentItem: ColumnLayout {
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            InvoiceStatusBadge {
                status: card.item ? card.item.status : 0
                size: 20
            }
            Label {
                objectName: card.objectName + ".title"
                text: card.title
                font.bold: true
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Label {
            objectName: card.objectName + ".customer"
            text: customer.name
            elide: Text.ElideRight
            opacity: 0.7
            Layout.fillWidth: true
        }
        Label {
            objectName: card.objectName + ".sum"
            text: orvoLocaleSemantics.currencyString(card.item ? card.item.sumTotalIncl : 0)
            Layout.alignment: Qt.AlignRight
        }
    }
}
