import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The custom rule of a recurring event: how often (daily, weekly, monthly, yearly) and every how
// many of those, the weekdays of a weekly rule, a monthly rule by the day of the month or by the
// weekday in the month, and the end: none, a last date or a number of times. Below it the rule
// reads as one German sentence, so the user sees what the series does before saving it.
// load() fills it from a rule, rule() gives the rule (RecurrenceRule JSON) and validate() puts
// a German message at each field that holds no usable value.
ColumnLayout {
    id: editor

    // The series' first day, "yyyy-MM-dd": the weekday and day of month the rule starts from.
    property string startDate: ""
    // A full-day series ends on a date; a timed one at the end of its last day.
    property bool fullday: false
    property bool readOnly: false
    property string frequency: "WEEKLY"
    // "day" (the same day of the month) or "week" (the same weekday in the month).
    property string monthlyBy: "week"
    // "none", "date" or "count".
    property string endKind: "none"
    // Weekday keys ("MO" … "SU") of a weekly rule.
    property var weekdays: []
    readonly property var weekdayKeys: ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
    readonly property string startWeekday: startDate !== "" ? weekdayKeys[isoDayOfWeek(startDate) - 1] : "MO"
    readonly property var monthlyTexts: startDate !== "" ? orvoCalendarSemantics.monthlyOptions(startDate) : ({})
    readonly property string summary: startDate !== "" && frequency !== ""
                                      ? orvoCalendarSemantics.humanReadableRecurrence(startDate, previewRule()) : ""

    // Monday 1 … Sunday 7, read from the date's own digits: no time zone moves the day.
    function isoDayOfWeek(isoDate) {
        const parts = isoDate.split("-")
        const day = new Date(Date.UTC(parseInt(parts[0], 10), parseInt(parts[1], 10) - 1, parseInt(parts[2], 10))).getUTCDay()
        return day === 0 ? 7 : day
    }
    function weekInMonth(isoDate) {
        return Math.floor((parseInt(isoDate.slice(8, 10), 10) - 1) / 7) + 1
    }
    // A whole number of at least 1, or 0 for any other text.
    function positiveNumber(text) {
        const trimmed = text.trim()
        if (!/^\d+$/.test(trimmed))
            return 0
        const value = parseInt(trimmed, 10)
        return value >= 1 ? value : 0
    }

    // Takes a stored rule, or starts a rule of the given frequency on the start date.
    function load(rrule, startFrequency) {
        const rule = rrule || {}
        frequency = rule.FREQ || startFrequency || "WEEKLY"
        intervalField.text = String(rule.INTERVAL || 1)
        intervalField.message = ""
        const days = (rule.BYDAY || []).map(function (entry) { return entry.dayOfWeek })
        weekdays = frequency === "WEEKLY" && days.length > 0 ? days : [startWeekday]
        monthlyBy = rule.BYMONTHDAY && rule.BYMONTHDAY.length > 0 ? "day" : "week"
        countField.text = String(rule.COUNT || 1)
        countField.message = ""
        untilError.text = ""
        if (rule.COUNT) {
            endKind = "count"
        } else if (rule.UNTIL) {
            endKind = "date"
            untilEvent.ISOString = rule.UNTIL.slice(0, 10) + "T00:00:00"
        } else {
            endKind = "none"
        }
        if (!rule.UNTIL)
            untilEvent.ISOString = startDate !== "" ? startDate + "T00:00:00" : ""
    }
    function toggleWeekday(key, on) {
        const chosen = weekdays.filter(function (day) { return day !== key })
        if (on)
            chosen.push(key)
        weekdays = weekdayKeys.filter(function (day) { return chosen.indexOf(day) >= 0 })
    }
    // The rule as typed so far, with fallbacks for what does not read, for the sentence below.
    function previewRule() {
        return ruleWith(Math.max(1, positiveNumber(intervalField.text)), Math.max(1, positiveNumber(countField.text)))
    }
    function rule() {
        return ruleWith(positiveNumber(intervalField.text), positiveNumber(countField.text))
    }
    function ruleWith(interval, count) {
        const result = { FREQ: frequency }
        if (interval > 1)
            result.INTERVAL = interval
        if (frequency === "WEEKLY") {
            const days = weekdays.length > 0 ? weekdays : [startWeekday]
            result.BYDAY = days.map(function (day) { return { dayOfWeek: day } })
        } else if (frequency === "MONTHLY" && startDate !== "") {
            if (monthlyBy === "day")
                result.BYMONTHDAY = [parseInt(startDate.slice(8, 10), 10)]
            else
                result.BYDAY = [{ offset: weekInMonth(startDate), dayOfWeek: startWeekday }]
        }
        if (endKind === "count")
            result.COUNT = count
        else if (endKind === "date" && untilEvent.valid)
            result.UNTIL = untilEvent.ISOString.slice(0, 10) + (fullday ? "" : "T23:59:59")
        return result
    }
    // Puts a message at every field that holds no usable value; true when there is none.
    function validate() {
        intervalField.message = positiveNumber(intervalField.text) === 0 ? qsTr("Mindestens 1 eingeben") : ""
        countField.message = endKind === "count" && positiveNumber(countField.text) === 0
                ? qsTr("Mindestens 1 Mal eingeben") : ""
        let untilMessage = ""
        if (endKind === "date" && !untilField.acceptable)
            untilMessage = qsTr("Datum nicht erkannt")
        else if (endKind === "date" && !untilEvent.valid)
            untilMessage = qsTr("Bitte ein Enddatum angeben")
        else if (endKind === "date" && untilEvent.ISOString.slice(0, 10) < startDate)
            untilMessage = qsTr("Das Enddatum liegt vor dem Beginn")
        untilError.text = untilMessage
        return intervalField.message === "" && countField.message === "" && untilMessage === ""
            && (endKind !== "date" || untilField.acceptable)
    }

    objectName: "ruleEditor"
    spacing: 8
    enabled: !readOnly

    DateTimeEvent {
        id: untilEvent
    }

    RowLayout {
        Layout.fillWidth: true

        Label {
            text: qsTr("Alle")
        }
        OrvoTextField {
            id: intervalField
            objectName: editor.objectName + ".interval"
            label: qsTr("Intervall")
            inputMethodHints: Qt.ImhDigitsOnly
            Layout.preferredWidth: 80
            onTextEdited: message = ""
        }
        ComboBox {
            id: frequencyBox
            objectName: editor.objectName + ".frequency"
            Accessible.name: qsTr("Häufigkeit")
            textRole: "text"
            valueRole: "value"
            model: [
                { value: "DAILY", text: qsTr("Tage") },
                { value: "WEEKLY", text: qsTr("Wochen") },
                { value: "MONTHLY", text: qsTr("Monate") },
                { value: "YEARLY", text: qsTr("Jahre") }
            ]
            currentIndex: model.findIndex(function (entry) { return entry.value === editor.frequency })
            onActivated: editor.frequency = currentValue
            Layout.fillWidth: true
        }
    }

    // The days of a weekly rule.
    Flow {
        visible: editor.frequency === "WEEKLY"
        spacing: 2
        Layout.fillWidth: true

        Repeater {
            model: [
                { key: "MO", text: qsTr("Mo"), name: qsTr("Montag") },
                { key: "TU", text: qsTr("Di"), name: qsTr("Dienstag") },
                { key: "WE", text: qsTr("Mi"), name: qsTr("Mittwoch") },
                { key: "TH", text: qsTr("Do"), name: qsTr("Donnerstag") },
                { key: "FR", text: qsTr("Fr"), name: qsTr("Freitag") },
                { key: "SA", text: qsTr("Sa"), name: qsTr("Samstag") },
                { key: "SU", text: qsTr("So"), name: qsTr("Sonntag") }
            ]

            CheckBox {
                required property var modelData
                objectName: editor.objectName + ".weekday." + modelData.key
                text: modelData.text
                Accessible.name: modelData.name
                checked: editor.weekdays.indexOf(modelData.key) >= 0
                onClicked: editor.toggleWeekday(modelData.key, checked)
            }
        }
    }

    // A monthly rule keeps the day of the month or the weekday in the month.
    ColumnLayout {
        visible: editor.frequency === "MONTHLY"
        spacing: 0

        RadioButton {
            objectName: editor.objectName + ".monthlyByDay"
            text: editor.monthlyTexts.day || ""
            Accessible.name: text
            checked: editor.monthlyBy === "day"
            onClicked: editor.monthlyBy = "day"
        }
        RadioButton {
            objectName: editor.objectName + ".monthlyByWeek"
            text: editor.monthlyTexts.week || ""
            Accessible.name: text
            checked: editor.monthlyBy === "week"
            onClicked: editor.monthlyBy = "week"
        }
    }

    Label {
        text: qsTr("Endet")
        font.bold: true
    }
    RadioButton {
        objectName: editor.objectName + ".endNone"
        text: qsTr("Nie")
        Accessible.name: qsTr("Endet nie")
        checked: editor.endKind === "none"
        onClicked: editor.endKind = "none"
    }
    RowLayout {
        Layout.fillWidth: true

        RadioButton {
            objectName: editor.objectName + ".endDate"
            text: qsTr("Am")
            Accessible.name: qsTr("Endet an einem Datum")
            checked: editor.endKind === "date"
            onClicked: editor.endKind = "date"
        }
        ColumnLayout {
            spacing: 0
            Layout.fillWidth: true

            DateTimeField {
                id: untilField
                objectName: editor.objectName + ".until"
                label: qsTr("Enddatum")
                event: untilEvent
                enabled: editor.endKind === "date"
                Layout.fillWidth: true
            }
            FieldMessage {
                id: untilError
                objectName: editor.objectName + ".until.error"
                Layout.fillWidth: true
            }
        }
    }
    RowLayout {
        RadioButton {
            objectName: editor.objectName + ".endCount"
            text: qsTr("Nach")
            Accessible.name: qsTr("Endet nach einer Anzahl")
            checked: editor.endKind === "count"
            onClicked: editor.endKind = "count"
        }
        OrvoTextField {
            id: countField
            objectName: editor.objectName + ".count"
            label: qsTr("Anzahl")
            inputMethodHints: Qt.ImhDigitsOnly
            enabled: editor.endKind === "count"
            Layout.preferredWidth: 80
            onTextEdited: message = ""
        }
        Label {
            text: qsTr("Mal")
        }
    }

    Label {
        objectName: editor.objectName + ".summary"
        text: editor.summary
        font.italic: true
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
}
