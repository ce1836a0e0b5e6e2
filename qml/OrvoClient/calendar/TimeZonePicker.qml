import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// The display time zone: a region, then a place in it. A click on a place takes it and closes;
// Escape keeps the zone shown.
OrvoDialog {
    id: dialog

    // availableTimeZones(): [{"section": region, "items": [places]}].
    property var zones: []
    // The zone shown when it opened, "Europe/Berlin".
    property string current: ""
    readonly property var places: regionBox.currentIndex >= 0 && regionBox.currentIndex < zones.length
                                  ? zones[regionBox.currentIndex].items : []

    signal picked(string zone)

    objectName: "calendar.zonePicker"
    title: qsTr("Zeitzone wählen")
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 32 : 420)
    height: Math.min(560, Overlay.overlay ? Overlay.overlay.height - 32 : 560)
    enterAccepts: false

    // Opens on the region of the zone shown.
    function show(available, shownZone) {
        zones = available
        current = shownZone
        const region = shownZone.split("/")[0]
        regionBox.currentIndex = Math.max(0, zones.findIndex(function (zone) { return zone.section === region }))
        open()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        ComboBox {
            id: regionBox
            objectName: "calendar.zonePicker.region"
            Accessible.name: qsTr("Region")
            model: dialog.zones.map(function (zone) { return zone.section })
            Layout.fillWidth: true
        }
        ListViewLight {
            objectName: "calendar.zonePicker.places"
            Accessible.name: qsTr("Orte der Region")
            model: dialog.places
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            delegate: ItemDelegate {
                required property string modelData
                readonly property string zone: regionBox.currentText + "/" + modelData
                objectName: "calendar.zonePicker.place." + modelData
                text: modelData.replace(/_/g, " ")
                Accessible.name: text
                highlighted: zone === dialog.current
                width: ListView.view.width
                onClicked: {
                    dialog.picked(zone)
                    dialog.close()
                }
            }
        }
    }
}
