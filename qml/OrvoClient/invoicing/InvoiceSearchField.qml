import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The finder's search: free text plus customers picked as chips. "Kunde hinzufügen" opens a
// customer search; a picked customer becomes a chip, and its remove button takes it away again.
// changed() follows every change of the text or the chips.
//
// Controls: "<objectName>" (a TokenizedTextField: "<objectName>.input",
// "<objectName>.token.<i>.remove"), "<objectName>.addCustomer", the search popup
// "<objectName>.customers" with its field "<objectName>.customers.field" and rows
// "<objectName>.customers.row.<n>".
ColumnLayout {
    id: search

    // The typed text, without the picked customers.
    readonly property string text: field.text.trim()
    readonly property var customerGuids: field.pickedTokens.map(function (token) { return token.guid })

    signal changed()

    spacing: 0

    RowLayout {
        Layout.fillWidth: true

        TokenizedTextField {
            id: field
            objectName: search.objectName
            Layout.fillWidth: true
            label: qsTr("Suchen")
            placeholder: qsTr("Suchen")
            submitOnEnter: true
            onTextChanged: search.changed()
            onPickedTokensChanged: search.changed()
        }

        ToolButton {
            id: addButton
            objectName: search.objectName + ".addCustomer"
            text: qsTr("Kunde hinzufügen")
            Accessible.name: text
            display: AbstractButton.TextOnly
            onClicked: customerPopup.open()
        }
    }

    CustomerListBackend {
        id: customers
    }

    Popup {
        id: customerPopup
        objectName: search.objectName + ".customers"
        y: addButton.y + addButton.height
        x: Math.max(0, search.width - width)
        width: 300
        height: 360
        focus: true
        onAboutToShow: {
            if (!customers.session)
                customers.session = orvoSession
            customerField.clear()
            customers.filter = ""
            customers.load()
            customerField.forceActiveFocus()
        }

        ColumnLayout {
            anchors.fill: parent

            TextField {
                id: customerField
                objectName: customerPopup.objectName + ".field"
                Layout.fillWidth: true
                placeholderText: qsTr("Kunde suchen")
                Accessible.name: placeholderText
                selectByMouse: true
                onTextChanged: customerTimer.restart()
            }

            // Typing settles before the server is asked.
            Timer {
                id: customerTimer
                interval: 200
                onTriggered: {
                    customers.filter = customerField.text.trim()
                    customers.load()
                }
            }

            ListViewLight {
                id: customerList
                objectName: customerPopup.objectName + ".list"
                Accessible.name: qsTr("Kunden")
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: customers.model
                onAtYEndChanged: if (atYEnd && count > 0 && contentHeight > height) customers.load(false)
                delegate: ItemDelegate {
                    required property int index
                    required property var object
                    objectName: customerPopup.objectName + ".row." + index
                    width: ListView.view.width
                    text: object.name.length > 0 ? object.name : qsTr("Kunde ohne Namen")
                    Accessible.name: text
                    onClicked: {
                        field.pick("customer", object.guid, text)
                        customerPopup.close()
                    }
                }
            }
        }
    }
}
