import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// How an event recurs: once, daily, weekly, monthly, yearly, every working day, or a rule of
// the user's own (RecurrenceRuleEditor), which starts from the simple choice made before it or
// from the stored rule.
ColumnLayout {
    id: recurrence

    // The event being edited (CalendarEvent JSON): its stored rule.
    property var calEvent: ({})
    // The begin's wall clock ("yyyy-MM-ddThh:mm:ss") and its day, which the texts name.
    property string start: ""
    property string startDate: ""
    property bool fullday: false
    property bool readOnly: false
    // The recurrence chosen before the current one.
    property string lastKey: "once"
    readonly property var keys: ["once", "daily", "weekly", "monthly", "yearly", "workweek", "custom"]

    // Shows how the event recurs.
    function load(eventObject) {
        const mode = eventObject.rmode || "once"
        recurrenceBox.currentIndex = Math.max(0, keys.indexOf(mode))
        lastKey = key()
        ruleEditor.load(mode === "custom" ? eventObject.rrule : null, frequencyOf(mode))
    }
    function key() {
        return keys[recurrenceBox.currentIndex] || "once"
    }
    function frequencyOf(mode) {
        return { daily: "DAILY", workweek: "WEEKLY", weekly: "WEEKLY", monthly: "MONTHLY", yearly: "YEARLY" }[mode]
            || "WEEKLY"
    }
    // A rule of the user's own puts its messages at its fields; true when it can be saved.
    function validate() {
        return key() !== "custom" || ruleEditor.validate()
    }
    // The rule of the user's own.
    function rule() {
        return ruleEditor.rule()
    }

    spacing: 12

    ComboBox {
        id: recurrenceBox
        // The texts name the start's weekday and date; the keys stay, so a new start keeps the
        // choice (a new model would put the box back on its first entry).
        readonly property var texts: orvoCalendarSemantics.recurrenceOptions({ start: recurrence.start })
        readonly property var labels: recurrence.keys.map(function (key) { return texts[key] })
        objectName: "eventDialog.recurrence"
        Accessible.name: qsTr("Wiederholung")
        enabled: !recurrence.readOnly
        model: recurrence.keys
        displayText: labels[currentIndex] || ""
        Layout.fillWidth: true
        delegate: ItemDelegate {
            required property int index
            objectName: "eventDialog.recurrence." + recurrence.keys[index]
            text: recurrenceBox.labels[index]
            Accessible.name: text
            width: recurrenceBox.width
            highlighted: recurrenceBox.highlightedIndex === index
        }
        // The custom rule starts from the simple one chosen before, or the stored rule.
        onActivated: {
            if (recurrence.key() === "custom" && recurrence.lastKey !== "custom")
                ruleEditor.load(recurrence.calEvent.rmode === "custom" ? recurrence.calEvent.rrule : null,
                                recurrence.frequencyOf(recurrence.lastKey))
            recurrence.lastKey = recurrence.key()
        }
    }
    RecurrenceRuleEditor {
        id: ruleEditor
        objectName: "eventDialog.rule"
        visible: recurrence.key() === "custom"
        startDate: recurrence.startDate
        fullday: recurrence.fullday
        readOnly: recurrence.readOnly
        Layout.fillWidth: true
        Layout.leftMargin: 16
    }
}
