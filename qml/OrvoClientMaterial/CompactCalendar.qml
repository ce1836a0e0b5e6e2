import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// A small month calendar: the month's name between paging buttons, the weekdays, and six weeks
// of days from the Monday on or before the first. The selected date is marked, today is bold,
// days of the neighbouring months are pale. Clicking a day selects it and emits picked with its
// "yyyy-MM-dd".
ColumnLayout {
    id: root

    // The selected date; setting it shows its month. Set it as "yyyy-MM-dd": a date value reaches
    // JavaScript as midnight UTC and would come back as the day before west of UTC.
    property alias focusDate: backend.focusDate

    signal picked(string isoDate)

    objectName: "compactCalendar"
    spacing: 4

    CompactCalendarBackend {
        id: backend
    }

    RowLayout {
        Layout.fillWidth: true

        ToolButton {
            objectName: root.objectName + ".previousMonth"
            text: "\u2039"
            Accessible.name: qsTr("Vorheriger Monat")
            onClicked: backend.previousMonth()
        }
        Label {
            objectName: root.objectName + ".month"
            text: backend.content.month || ""
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: root.objectName + ".nextMonth"
            text: "\u203A"
            Accessible.name: qsTr("Nächster Monat")
            onClicked: backend.nextMonth()
        }
    }

    GridLayout {
        columns: 7
        rowSpacing: 0
        columnSpacing: 0

        Repeater {
            model: 7
            Label {
                text: orvoLocaleSemantics.localShortWeekdayName(index + 1)
                opacity: 0.7
                horizontalAlignment: Text.AlignHCenter
                Layout.preferredWidth: 36
            }
        }

        Repeater {
            model: backend.content.days || []
            delegate: ToolButton {
                objectName: root.objectName + ".day." + modelData.date
                text: modelData.label
                highlighted: modelData.focus
                font.bold: modelData.today
                opacity: modelData.inFocusMonth ? 1 : 0.45
                // Noon of the day, so that no time zone moves it to another.
                Accessible.name: nativeUtils.dateToText(nativeUtils.dateTimeFromISOString(modelData.date + "T12:00:00"))
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                padding: 0
                // Selecting rebuilds the grid and with it this button: it acts last.
                onClicked: {
                    const isoDate = modelData.date
                    root.picked(isoDate)
                    backend.focusDate = isoDate
                }
            }
        }
    }
}
