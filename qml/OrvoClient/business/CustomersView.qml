import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The customers of the account: a finder on the left narrows them by name or firm once typing
// settles and loads the next page as the list scrolls to its end.
Item {
    id: view

    objectName: "customersView"

    Finder {
        id: finder
        objectName: "customerFinder"
        width: 320
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        placeholderText: qsTr("Kunden suchen")
        raised: !list.atYBeginning
        list: list

        onTextChanged: searchTimer.restart()
        onMoreRequested: customers.load(false)

        // Typing settles before the server is asked.
        Timer {
            id: searchTimer
            interval: 200
            onTriggered: {
                customers.filter = finder.text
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
            delegate: ItemDelegate {
                required property var object
                required property int index
                objectName: "customerFinder.row." + index
                width: ListView.view ? ListView.view.width : implicitWidth
                text: object.name
                Accessible.name: object.name
            }
        }
    }

    CustomerListBackend {
        id: customers
        Component.onCompleted: {
            session = orvoSession
            load()
        }
    }
}
