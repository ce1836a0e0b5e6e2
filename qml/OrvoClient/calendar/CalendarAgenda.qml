import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The user's own and the all-projects calendar as a list of days, from a month before the focus
// date to three months after it: each day with events under its date, each event with its time
// and title. A click on an event opens it in the event dialog, "Neuer Termin" opens the dialog
// for a new one. The controller and its backend belong to this view.
Pane {
    id: agenda

    // The day the range is laid around, "yyyy-MM-dd"; today when empty.
    property string focusDate: ""
    readonly property alias controller: calendarController
    readonly property alias backend: calendarBackend
    // The controller's days, taken again on every change of its store.
    property var days: []

    function configureRange() {
        const date = focusDate !== "" ? focusDate : calendarController.currentDateTimeString().slice(0, 10)
        calendarController.configureRangeAroundDate(date, "agenda")
    }

    objectName: "calendarAgenda"
    onFocusDateChanged: configureRange()
    Component.onCompleted: configureRange()

    CalendarController {
        id: calendarController
        session: orvoSession
        onUpdate: agenda.days = agendaDays()
    }
    CalendarBackend {
        id: calendarBackend
        session: orvoSession
        controller: calendarController
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: qsTr("Termine")
                font.pixelSize: 20
                Layout.fillWidth: true
            }
            Button {
                objectName: "calendarAgenda.new"
                text: qsTr("Neuer Termin")
                Accessible.name: text
                enabled: !!calendarBackend.ownCalendar.guid
                onClicked: eventDialog.openNew()
            }
        }

        Label {
            objectName: "calendarAgenda.empty"
            text: qsTr("Keine Termine in diesem Zeitraum")
            visible: agenda.days.length === 0
            opacity: 0.7
        }

        ListViewLight {
            objectName: "calendarAgenda.days"
            Accessible.name: qsTr("Termine nach Tagen")
            model: agenda.days
            spacing: 12
            Layout.fillWidth: true
            Layout.fillHeight: true

            delegate: ColumnLayout {
                id: day
                required property var modelData
                width: ListView.view.width
                spacing: 2

                Label {
                    objectName: "calendarAgenda.day." + modelData.date
                    text: modelData.title
                    font.bold: true
                }
                Repeater {
                    model: modelData.snippets

                    ItemDelegate {
                        required property var modelData
                        // An event over several days is listed on each of them.
                        objectName: "calendarAgenda.event." + day.modelData.date + "." + modelData.eventGuid
                        text: modelData.timeText + "  " + modelData.name
                        Accessible.name: qsTr("Termin %1 öffnen").arg(modelData.name)
                        Layout.fillWidth: true
                        onClicked: eventDialog.openSnippet(modelData)
                    }
                }
            }
        }
    }

    EventDialog {
        id: eventDialog
        controller: calendarController
        backend: calendarBackend
    }
}
