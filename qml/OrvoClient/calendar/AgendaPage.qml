import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../users"
import "CalendarTime.js" as CalendarTime

// One person's agenda, from a month before the focus day to three months after it: the
// logged-in user's unless a colleague is picked. "‹" and "›" page by a month as the calendar's
// agenda does, "Heute" returns to today. Each day with events under its date, each event with
// its time and title; while the agenda holds no event an empty state shows instead.
Page {
    id: page
    objectName: "agenda.page"

    // The person shown; the picker's empty choice means the logged-in user.
    readonly property string shownUserGuid: picker.userGuid !== "" ? picker.userGuid
                                                                    : orvoSession.loggedInUserGuid
    // The controller's days, taken again on every change of its store.
    property var days: []
    // The day the range is laid around, "yyyy-MM-dd"; today until the user pages.
    property string focusDate: ""

    function today() {
        return controller.currentDateTimeString().slice(0, 10)
    }
    function page_(step) {
        focusDate = orvoCalendarSemantics.addISOMonths(focusDate || today(), step)
    }
    function title() {
        const range = controller.range
        if (!range.begin)
            return ""
        const locale = Qt.locale()
        return CalendarTime.localDate(range.begin.slice(0, 10)).toLocaleDateString(locale, "d. MMMM yyyy") + " – "
            + CalendarTime.localDate(range.end.slice(0, 10)).toLocaleDateString(locale, "d. MMMM yyyy")
    }

    // The range around the focus day, then the load. A range that moved loads by itself; an
    // unchanged one (another person picked) is loaded here.
    function reload() {
        if (shownUserGuid === "")
            return
        // A refusal said for the person shown before does not hold for this one.
        errorLabel.text = ""
        backend.userGuid = shownUserGuid
        const before = JSON.stringify(controller.range)
        controller.configureRangeAroundDate(focusDate || today(), "agenda")
        if (JSON.stringify(controller.range) === before)
            backend.load()
    }

    onShownUserGuidChanged: reloadTimer.restart()
    onFocusDateChanged: reload()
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
            }
            ToolButton {
                objectName: "agenda.previous"
                text: "‹"
                font.pixelSize: 20
                Accessible.name: qsTr("Zurück")
                onClicked: page.page_(-1)
            }
            ToolButton {
                objectName: "agenda.next"
                text: "›"
                font.pixelSize: 20
                Accessible.name: qsTr("Weiter")
                onClicked: page.page_(1)
            }
            ToolButton {
                objectName: "agenda.today"
                text: qsTr("Heute")
                Accessible.name: text
                visible: page.focusDate !== "" && page.focusDate !== page.today()
                onClicked: page.focusDate = page.today()
            }
            Label {
                objectName: "agenda.title"
                text: page.title()
                elide: Text.ElideRight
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
