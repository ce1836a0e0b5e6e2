import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// A date typed in German ("3.4.2027", "3.4.", "3. April 2027") and, with withTime, a time of day
// ("9:30", "930"), written into a DateTimeEvent when the user presses Enter or leaves a field,
// or a date picked in the month calendar that the button beside the date opens (the time of day
// stays). Text that reads as no date or time changes nothing and gets its message at the field;
// an empty date takes the date away. The date is shown as "3. April 2027".
//
// An editor whose date can stand for a date event that exists already hands a linkPage: the
// calendar popup then gets a second tab with it. The page is given the field's event and
// closes the popup with its linked() signal.
//
// With withTime, the button beside the time lists the day's half hours (and the chosen time
// between two of them) to pick from; given durationFrom (the begin of what ends here), each
// later one says how long after it it lies: "10:30 (1,5 Std.)".
RowLayout {
    id: root

    property DateTimeEvent event
    property bool withTime: false
    // The German label of the date; also its accessible name.
    property string label
    // No field holds text it could not read.
    readonly property bool acceptable: dateField.message === "" && timeField.message === ""
    // A page that links the event to an existing date event; none: the popup shows the calendar only.
    property Component linkPage: null
    // What the time picked here ends; the half hours then name the duration from it.
    property DateTimeEvent durationFrom: null

    objectName: "dateTime"

    // Dates cross into C++ as date-times: a bare date reaches JavaScript as midnight UTC and
    // comes back as the day before west of UTC.
    function shownDate() {
        return event && event.valid ? nativeUtils.dateToText(event.dateTime) : ""
    }
    function shownTime() {
        return event && event.valid ? event.timeText : ""
    }
    // The date the text names, as "yyyy-MM-dd", or "" when it names none: the reader falls back
    // silently, so a text is read against two different fallbacks and counts only when it made
    // the date itself.
    function typedIsoDate(text, fallback) {
        const first = isoOf(nativeUtils.dateFromUserInput(text, noonOf("2000-01-01")))
        const second = isoOf(nativeUtils.dateFromUserInput(text, noonOf("2001-02-02")))
        if (first === "2000-01-01" && second === "2001-02-02")
            return ""
        return isoOf(nativeUtils.dateFromUserInput(text, fallback))
    }
    // A date C++ hands over arrives as midnight UTC of its day, so its day is read in UTC.
    function isoOf(date) {
        return isNaN(date.getTime()) ? "" : date.toISOString().slice(0, 10)
    }
    // Noon of the day, for C++ to take as a date: no time zone moves noon to another day.
    function noonOf(isoDate) {
        return nativeUtils.dateTimeFromISOString(isoDate + "T12:00:00")
    }
    // "hh:mm" of a typed time, or "" when it names none.
    function typedTime(text) {
        const digits = text.replace(/:/g, "").trim()
        if (!/^\d{1,4}$/.test(digits))
            return ""
        const padded = ("0000" + digits).slice(-4)
        const hours = parseInt(padded.slice(0, 2), 10)
        const minutes = parseInt(padded.slice(2), 10)
        return hours < 24 && minutes < 60 ? padded.slice(0, 2) + ":" + padded.slice(2) : ""
    }
    // A day picked in the calendar replaces whatever the date field holds, unreadable text too.
    function pickDate(isoDate) {
        const time = root.event.valid ? root.event.timeText : "00:00"
        dateField.message = ""
        root.event.ISOString = isoDate + "T" + time + ":00"
        dateField.text = root.shownDate()
    }

    OrvoTextField {
        id: dateField
        objectName: root.objectName + ".date"
        label: root.label
        placeholder: qsTr("TT.MM.JJJJ")
        Layout.fillWidth: true
        enabled: root.event !== null
        text: root.shownDate()
        onEditingFinished: {
            if (text === root.shownDate()) {
                message = ""
                return
            }
            if (text.trim() === "") {
                root.event.ISOString = ""
                message = ""
                return
            }
            const fallback = root.event.valid ? root.event.dateTime : nativeUtils.currentDateTime()
            const isoDate = root.typedIsoDate(text, fallback)
            if (isoDate === "") {
                message = qsTr("Datum nicht erkannt")
                return
            }
            message = ""
            const time = root.event.valid ? root.event.timeText : "00:00"
            root.event.ISOString = isoDate + "T" + time + ":00"
            text = root.shownDate()
        }
    }

    ToolButton {
        id: pickButton
        objectName: root.objectName + ".pick"
        text: qsTr("Kalender")
        Accessible.name: qsTr("Datum im Kalender wählen")
        enabled: root.event !== null
        Layout.alignment: Qt.AlignBottom
        onClicked: picker.open()
    }

    Popup {
        id: picker
        objectName: root.objectName + ".picker"
        x: pickButton.x
        y: pickButton.y + pickButton.height
        // Kept inside the window: moved up or aside where there is no room below the button.
        margins: 8
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // Opens on the event's month, or on today's while it has no date.
        onAboutToShow: {
            pages.currentIndex = 0
            calendar.focusDate = root.event.valid ? root.event.ISOString.slice(0, 10)
                                                  : nativeUtils.dateToISOString(nativeUtils.currentDateTime())
        }

        ColumnLayout {
            TabBar {
                id: pages
                objectName: root.objectName + ".pages"
                visible: root.linkPage !== null
                Layout.fillWidth: true

                TabButton {
                    objectName: root.objectName + ".pages.calendar"
                    text: qsTr("Kalender")
                    Accessible.name: qsTr("Datum im Kalender wählen")
                }
                TabButton {
                    objectName: root.objectName + ".pages.link"
                    text: qsTr("Vorhandener Termin")
                    Accessible.name: qsTr("Vorhandenen Termin verknüpfen")
                }
            }

            StackLayout {
                currentIndex: pages.currentIndex

                CompactCalendar {
                    id: calendar
                    objectName: root.objectName + ".calendar"
                    onPicked: {
                        root.pickDate(isoDate)
                        picker.close()
                    }
                }
                // Made when first shown: its list asks the server.
                Loader {
                    objectName: root.objectName + ".linkLoader"
                    active: root.linkPage !== null && pages.currentIndex === 1
                    sourceComponent: root.linkPage
                    onLoaded: {
                        item.objectName = root.objectName + ".link"
                        item.event = root.event
                        item.linked.connect(picker.close)
                    }
                }
            }
        }
    }

    OrvoTextField {
        id: timeField
        objectName: root.objectName + ".time"
        label: qsTr("Uhrzeit")
        placeholder: qsTr("hh:mm")
        visible: root.withTime
        enabled: root.event !== null && root.event.valid
        Layout.preferredWidth: 80
        text: root.shownTime()
        onEditingFinished: {
            if (text === root.shownTime()) {
                message = ""
                return
            }
            const time = root.typedTime(text)
            if (time === "") {
                message = qsTr("Uhrzeit nicht erkannt")
                return
            }
            message = ""
            root.event.timeText = time
            text = root.shownTime()
        }
    }

    ToolButton {
        id: timeChoicesButton
        objectName: root.objectName + ".timeChoices"
        // Narrow: the time field beside it is narrow too.
        implicitWidth: 32
        text: "\u25be"
        visible: root.withTime
        enabled: timeField.enabled
        Accessible.name: qsTr("Uhrzeit aus der Liste wählen")
        Layout.alignment: Qt.AlignBottom
        onClicked: timeChoices.open()
    }

    TimeTextBackend {
        id: timeTexts
    }

    Popup {
        id: timeChoices
        objectName: root.objectName + ".timeChoicesPopup"
        x: timeField.x
        y: timeField.y + timeField.height
        width: 180
        height: 320
        // Kept inside the window: moved up where there is no room below the field.
        margins: 8
        padding: 0
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // The list is made for the day and begin as they are when it opens.
        onAboutToShow: {
            timeTexts.focusDateTime = root.event.dateTime
            timeTexts.durationFrom = root.durationFrom && root.durationFrom.valid ? root.durationFrom.dateTime
                                                                                  : new Date(NaN)
            timeTexts.update()
            const chosen = timeTexts.content.findIndex(function (entry) { return entry.focus })
            // The chosen time on top: the later ones are the likelier picks (an end after its begin).
            timeList.positionViewAtIndex(Math.max(0, chosen), ListView.Beginning)
        }

        ListView {
            id: timeList
            objectName: root.objectName + ".timeChoiceList"
            anchors.fill: parent
            clip: true
            model: timeTexts.content
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                required property var modelData
                readonly property string time: modelData.label.slice(0, 5)
                objectName: root.objectName + ".timeChoice." + time
                text: modelData.label
                highlighted: modelData.focus
                width: ListView.view.width
                Accessible.name: text
                onClicked: {
                    timeField.message = ""
                    root.event.timeText = time
                    timeChoices.close()
                }
            }
        }
    }

    // Typing breaks the bindings above; the event's value comes back after every change of it.
    Connections {
        target: root.event
        function onDateTimeChanged() {
            if (dateField.message === "")
                dateField.text = root.shownDate()
            if (timeField.message === "")
                timeField.text = root.shownTime()
        }
    }
}
