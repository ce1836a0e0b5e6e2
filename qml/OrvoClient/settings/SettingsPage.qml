import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// What this machine remembers for the program: scaling, colour scheme, language, connection
// mode and start with the desktop session. Every change is saved at once.
Page {
    id: page
    objectName: "settings.page"

    readonly property var scalings: [1.0, 1.25, 1.5, 1.75, 2.0]

    function percent(value) {
        return Math.round(value * 100) + " %"
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        GridLayout {
            width: Math.min(parent.width - 48, 640)
            x: 24
            y: 24
            columns: 2
            columnSpacing: 24
            rowSpacing: 12

            Label { text: qsTr("Skalierung") }
            ColumnLayout {
                ComboBox {
                    objectName: "settings.scaling"
                    Accessible.name: qsTr("Skalierung")
                    model: page.scalings.map(page.percent)
                    currentIndex: Math.max(0, page.scalings.indexOf(orvoSettings.scaling))
                    onActivated: {
                        orvoSettings.scaling = page.scalings[index]
                        orvoSettings.save()
                    }
                }
                Label {
                    text: qsTr("Gilt ab dem nächsten Start.")
                    opacity: 0.7
                    font.pixelSize: 12
                }
            }

            Label { text: qsTr("Farbschema") }
            ComboBox {
                objectName: "settings.colorScheme"
                Accessible.name: qsTr("Farbschema")
                model: [qsTr("Hell"), qsTr("Dunkel")]
                currentIndex: orvoSettings.colorScheme === OrvoSettings.Light ? 0 : 1
                onActivated: {
                    orvoSettings.colorScheme = index === 0 ? OrvoSettings.Light : OrvoSettings.Dark
                    orvoSettings.save()
                }
            }

            Label { text: qsTr("Sprache") }
            ColumnLayout {
                ComboBox {
                    objectName: "settings.language"
                    Accessible.name: qsTr("Sprache")
                    model: [qsTr("Deutsch"), qsTr("Englisch")]
                    currentIndex: orvoSettings.language === "en" ? 1 : 0
                    onActivated: {
                        orvoSettings.language = index === 1 ? "en" : "de"
                        orvoSettings.save()
                    }
                }
                Label {
                    text: qsTr("Gilt ab dem nächsten Start.")
                    opacity: 0.7
                    font.pixelSize: 12
                }
            }

            Label { text: qsTr("Verbindungsart") }
            ColumnLayout {
                ComboBox {
                    objectName: "settings.connectionMode"
                    Accessible.name: qsTr("Verbindungsart")
                    enabled: applicationInfo.isNetworkModeEnabled
                    model: [qsTr("Lokal"), qsTr("Netzwerk")]
                    currentIndex: orvoSettings.connectionMode.mode === ConnectionMode.Network ? 1 : 0
                    onActivated: {
                        orvoSettings.connectionMode.mode = index === 1 ? ConnectionMode.Network : ConnectionMode.Local
                        orvoSettings.save()
                    }
                }
                Label {
                    text: qsTr("Gilt ab der nächsten Anmeldung.")
                    opacity: 0.7
                    font.pixelSize: 12
                }
            }

            Label { text: qsTr("Mit der Sitzung starten") }
            Switch {
                objectName: "settings.autostart"
                Accessible.name: qsTr("Mit der Sitzung starten")
                checked: orvoSettings.autostart
                onToggled: {
                    orvoSettings.autostart = checked
                    orvoSettings.save()
                }
            }
        }
    }
}
