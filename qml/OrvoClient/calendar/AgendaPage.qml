import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../users"

// One person's agenda, from a month before today to three months after it: the logged-in
// user's unless a colleague is picked. Each day with events under its date, each event with its
// time and title; while the agenda holds no event an empty state shows instead.
Page {
    id: page
    objectName: "agenda.page"

    // The person shown; the picker's empty choice means the logged-in user.
    readonly property string shownUserGuid: picker.userGuid !== "" ? picker.userGuid
                                                                    : orvoSession.loggedInUserGuid
    // The controller's days, taken again on every change of its store.
    property var days: []

    // The range around today, then the load. A range that moved loads by itself; an unchanged
    // one (another person picked) is loaded here.
    function reload() {
        if (shownUserGuid === "")
            return
        // A refusal said for the person shown before does not hold for this one.
        errorLabel.text = ""
        backend.userGuid = shownUserGuid
        const before = JSON.stringify(controller.range)
        controller.configureRangeAroundDate(controller.currentDateTimeString().slice(0, 10), "agenda")
        if (JSON.stringify(controller.range) === before)
            backend.load()
    }

    onShownUserGuidChanged: reloadTimer.restart()
    Component.onCompleted: reloadTimer.restart()

    // A user typed letter by letter into the picker changes several times in a row.
    Timer {
        id: reloadTimer
        interval: 100
        onTriggered: page.reload()
    }

    CalendarController {
        id: controller
        session: orvoSession
        onUpdate: page.days = agendaDays()
    }
    AgendaBackend {
        id: backend
        session: orvoSession
        controller: controller
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: qsTr("Agenda")
                font.pixelSize: 20
                Layout.fillWidth: true
            }
            UserPicker {
                id: picker
                objectName: "agenda.user"
                label: qsTr("Benutzer (leer: ich)")
                session: orvoSession
                Layout.preferredWidth: 320
            }
        }

        Label {
            id: errorLabel
            objectName: "agenda.error"
            visible: text !== ""
            color: TextColors.error(Material.theme)
            Layout.fillWidth: true
            wrapMode: Text.Wrap

            Connections {
                target: backend
                function onEditFailed(reason) { errorLabel.text = reason }
            }
        }

        Label {
            objectName: "agenda.empty"
            text: qsTr("Keine Termine in diesem Zeitraum")
            visible: !backend.hasEvents
            opacity: 0.7
            Layout.alignment: Qt.AlignHCenter
        }

        ListViewLight {
            objectName: "agenda.days"
            Accessible.name: qsTr("Termine nach Tagen")
            visible: backend.hasEvents
            model: page.days
            spacing: 12
            Layout.fillWidth: true
            Layout.fillHeight: true

            delegate: ColumnLayout {
                id: day
                required property var modelData
                width: ListView.view.width
                spacing: 2

                Label {
                    objectName: "agenda.day." + modelData.date
                    text: modelData.title
                    font.bold: true
                }
                Repeater {
                    model: modelData.snippets

                    Label {
                        required property var modelData
                        // An event over several days is listed on each of them.
                        objectName: "agenda.event." + day.modelData.date + "." + modelData.eventGuid
                        text: modelData.timeText + "  " + modelData.name
                        Accessible.name: qsTr("Termin %1").arg(modelData.name)
                        Layout.fillWidth: true
                    }
                }
            }
        }

        Item {
            visible: !backend.hasEvents
            Layout.fillHeight: true
        }
    }
}
