import QtQuick 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Every country by its name, in the order of their codes, narrowed to the names that contain
// `filter`. The first row is selected whenever rows are shown; clicking a row selects it and
// hands its code on.
Item {
    id: countryList

    property alias list: listView
    readonly property alias listContentHeight: listView.contentHeight
    property alias filter: backend.filter

    signal clicked(string code)

    function selectNextEntry() {
        listView.selectNextEntry()
    }
    function selectPreviousEntry() {
        listView.selectPreviousEntry()
    }

    objectName: "countryList"

    CountryListBackend {
        id: backend
    }

    ListViewLight {
        id: listView
        objectName: countryList.objectName + ".list"
        Accessible.name: qsTr("Länder")
        anchors.fill: parent
        model: backend.filteredModel
        onCountChanged: {
            if (count > 0)
                currentIndex = 0
        }

        delegate: ItemDelegate {
            id: row

            // Read through the model: as a required property, "object" drew Qt's warning of a
            // broken binding whenever the filter changed the rows.
            readonly property CountryListItem country: model.object

            width: ListView.view.width
            objectName: countryList.objectName + "." + (country ? country.code : "")
            Accessible.name: country ? country.name : ""
            contentItem: CountryDelegate {
                countryObject: row.country
            }
            onClicked: {
                ListView.view.currentIndex = index
                countryList.clicked(country.code)
            }
        }
    }
}
