import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0

// The business that issues the invoice, picked from all businesses. The editor takes the new
// business's taxes and fills its empty texts from it.
ComboBox {
    id: picker

    property var invoice: null
    // Prefix of the objectNames: a dialog's picker must not share them with the page's.
    property string name: "invoice.business"
    readonly property string businessGuid: invoice ? invoice.businessItem.guid : ""

    function showCurrent() {
        currentIndex = businesses.businessIndex(picker.businessGuid)
    }

    objectName: picker.name
    Accessible.name: qsTr("Unternehmen")
    displayText: currentIndex < 0 ? qsTr("Unternehmen wählen") : currentText
    model: businesses.model
    textRole: "name"
    valueRole: "guid"
    delegate: ItemDelegate {
        required property var object
        required property int index
        objectName: picker.name + "." + index
        text: object.name
        Accessible.name: text
        width: picker.width
        highlighted: picker.highlightedIndex === index
    }
    popup.objectName: picker.name + ".popup"
    onBusinessGuidChanged: showCurrent()
    onActivated: {
        if (!picker.invoice || currentValue === picker.businessGuid)
            return
        picker.invoice.businessItem.guid = currentValue
        picker.invoice.invoiceItem.businessGuid = currentValue
    }

    BusinessListBackend {
        id: businesses
        session: orvoSession
        Component.onCompleted: load()
        onLoaded: picker.showCurrent()
    }
}
