import QtQuick 2.15
import OrvoClientMaterial 1.0

// Picking a country: a search box over the country list, at most 320 pixels of rows high. A
// click on a country emits its code; the page that opened the finder stores it and closes it.
Finder {
    id: finder

    signal countryAccepted(string code)

    objectName: "countryFinder"
    placeholderText: qsTr("Filter")
    raised: !countryList.list.atYBeginning
    // Implicit, so that the popup around it takes its size and draws its background under it.
    implicitHeight: Math.min(320, countryList.listContentHeight) + 56

    CountryList {
        id: countryList
        objectName: finder.objectName + ".countryList"
        anchors.fill: parent
        filter: finder.text
        onClicked: finder.countryAccepted(code)
    }
}
