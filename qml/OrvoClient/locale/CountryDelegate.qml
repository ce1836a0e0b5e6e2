import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0

// One country as a list shows it: its name, translated when the list is read.
Item {
    id: delegate

    property CountryListItem countryObject: null

    width: label.width
    height: label.height
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Label {
        id: label
        text: delegate.countryObject ? delegate.countryObject.name : ""
    }
}
