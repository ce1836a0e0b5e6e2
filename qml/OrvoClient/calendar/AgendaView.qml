import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "CalendarTime.js" as CalendarTime

// The range as a list of days with events, each week under its heading ("Woche 10, 4. März -
// 10. März"), each event with its time and name. A click opens the event.
Item {
    id: view

    property CalendarController controller: null
    property bool active: false
    // syncAgendaModel's days: {"date", "week", "snippets"}.
    property var model: []

    signal openRequested(var snippet)

    function relayout() {
        if (active && controller)
            controller.syncAgendaModel(CalendarController.DayAgenda)
    }
    function timeText(snippet) {
        if (snippet.fullday)
            return qsTr("Ganztägig")
        return CalendarTime.clock(snippet.start) + " – " + CalendarTime.clock(snippet.end)
    }

    onActiveChanged: relayout()

    Connections {
        target: view.controller
        function onUpdate() { view.relayout() }
        function onAgendaModel(model) { view.model = model }
    }

    Label {
        objectName: "calendar.agenda.empty"
        anchors.centerIn: parent
        visible: view.model.length === 0
        text: qsTr("Keine Termine in diesem Zeitraum")
        opacity: 0.7
    }

    ListViewLight {
        objectName: "calendar.agenda.days"
        Accessible.name: qsTr("Termine nach Tagen")
        anchors.fill: parent
        anchors.margins: 12
        model: view.model
        spacing: 8
        clip: true

        delegate: Column {
            id: day
            required property var modelData
            required property int index
            readonly property bool newWeek: index === 0 || view.model[index - 1].week !== modelData.week
            width: ListView.view.width
            spacing: 2

            Label {
                objectName: "calendar.agenda.week." + day.modelData.date
                visible: day.newWeek
                text: day.modelData.week
                font.pixelSize: 16
                topPadding: day.index === 0 ? 0 : 8
            }
            Label {
                objectName: "calendar.agenda.day." + day.modelData.date
                text: CalendarTime.localDate(day.modelData.date).toLocaleDateString(Qt.locale(), "dddd, d. MMMM")
                font.bold: true
            }
            Repeater {
                model: day.modelData.snippets

                ItemDelegate {
                    required property var modelData
                    readonly property var calEvent: view.controller.eventObject(modelData.eventGuid)
                    objectName: "calendar.agenda." + modelData.eventGuid + "." + day.modelData.date
                    width: day.width
                    highlighted: false
                    // A task's planning dates carry their marks ("🚀" start, "🏁" due).
                    text: view.timeText(modelData) + "  " + (calEvent.decorationStart || "") + (calEvent.name || "")
                          + (calEvent.decorationEnd || "")
                    Accessible.name: qsTr("Termin %1 öffnen").arg(calEvent.name || "")
                    onClicked: view.openRequested(modelData)
                }
            }
        }
    }
}
