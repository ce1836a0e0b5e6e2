import QtQuick 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// A date typed in German ("3.4.2027", "3.4.", "3. April 2027") and, with withTime, a time of day
// ("9:30", "930"), written into a DateTimeEvent when the user presses Enter or leaves a field.
// Text that reads as no date or time changes nothing and gets its message at the field; an
// empty date takes the date away. The date is shown as "3. April 2027".
RowLayout {
    id: root

    property DateTimeEvent event
    property bool withTime: false
    // The German label of the date; also its accessible name.
    property string label
    // No field holds text it could not read.
    readonly property bool acceptable: dateField.message === "" && timeField.message === ""

    objectName: "dateTime"

    function shownDate() {
        return event && event.valid ? nativeUtils.dateToText(event.date) : ""
    }
    function shownTime() {
        return event && event.valid ? event.timeText : ""
    }
    // The date the text names, as "yyyy-MM-dd", or "" when it names none: the reader falls back
    // silently, so a text is read against two different fallbacks and counts only when it made
    // the date itself.
    function typedIsoDate(text, fallback) {
        const first = nativeUtils.dateFromUserInput(text, nativeUtils.dateFromISOString("2000-01-01"))
        const second = nativeUtils.dateFromUserInput(text, nativeUtils.dateFromISOString("2001-02-02"))
        if (nativeUtils.dateToISOString(first) === "2000-01-01"
                && nativeUtils.dateToISOString(second) === "2001-02-02")
            return ""
        return nativeUtils.dateToISOString(nativeUtils.dateFromUserInput(text, fallback))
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
            const fallback = root.event.valid ? root.event.date : nativeUtils.currentDate()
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
