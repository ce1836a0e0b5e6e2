import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// When an event takes place: "Ganztägig", the begin and the end, each with its message. A new
// begin moves the end by as much, so that the event keeps its length; a message about the order
// of begin and end goes as soon as they are in order again.
ColumnLayout {
    id: times

    property bool readOnly: false
    readonly property alias fullday: allDay.checked
    // The wall clocks "yyyy-MM-ddThh:mm:ss" the fields hold.
    readonly property alias startEvent: startTime
    readonly property alias endEvent: endTime
    // The begin as the end last followed it: a new begin moves the end by as much.
    property string followedStart: ""

    // Shows the times of an event; display times come as "…Z", the fields hold the wall clock.
    function load(fulldayChecked, startText, endText) {
        allDay.checked = fulldayChecked
        followedStart = ""
        startTime.ISOString = wallClock(startText)
        endTime.ISOString = wallClock(endText)
        followedStart = startTime.ISOString
    }
    function wallClock(text) {
        return (text || "").replace(/Z$/, "")
    }
    function clearMessages() {
        endError.text = ""
        startError.text = ""
    }
    // Puts a message at each time that cannot be saved; true when there is none.
    function validate() {
        if (!startTime.valid && startField.acceptable)
            startError.text = qsTr("Bitte einen Beginn angeben")
        if (!endTime.valid && endField.acceptable)
            endError.text = qsTr("Bitte ein Ende angeben")
        if (startTime.valid && endTime.valid && endsBeforeStart())
            endError.text = qsTr("Das Ende liegt vor dem Beginn")
        return startField.acceptable && endField.acceptable && startError.text === "" && endError.text === ""
    }
    // Moves the end by as much as the begin moved since the end last followed it. The texts are
    // wall clocks, read as UTC so that no change of summer time stretches the shift.
    function followStart() {
        const start = startTime.valid ? startTime.ISOString : ""
        if (followedStart !== "" && start !== "" && endTime.valid) {
            const shift = Date.parse(start + "Z") - Date.parse(followedStart + "Z")
            if (shift !== 0)
                endTime.ISOString = new Date(Date.parse(endTime.ISOString + "Z") + shift).toISOString().slice(0, 19)
        }
        followedStart = start
    }
    function recheckOrder() {
        if (endError.text === qsTr("Das Ende liegt vor dem Beginn") && !endsBeforeStart())
            endError.text = ""
    }
    // Full-day events compare their days, timed ones their wall-clock times ("yyyy-MM-ddThh:mm:ss").
    function endsBeforeStart() {
        if (allDay.checked)
            return endTime.ISOString.slice(0, 10) < startTime.ISOString.slice(0, 10)
        return endTime.ISOString < startTime.ISOString
    }

    spacing: 12

    DateTimeEvent {
        id: startTime
        onDateTimeChanged: {
            times.followStart()
            times.recheckOrder()
        }
    }
    DateTimeEvent {
        id: endTime
        onDateTimeChanged: times.recheckOrder()
    }

    CheckBox {
        id: allDay
        objectName: "eventDialog.allDay"
        text: qsTr("Ganztägig")
        Accessible.name: text
        enabled: !times.readOnly
    }
    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true

        DateTimeField {
            id: startField
            objectName: "eventDialog.start"
            label: qsTr("Beginn")
            event: startTime
            withTime: !allDay.checked
            enabled: !times.readOnly
            Layout.fillWidth: true
        }
        FieldMessage {
            id: startError
            objectName: "eventDialog.start.error"
            Layout.fillWidth: true
        }
    }
    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true

        DateTimeField {
            id: endField
            objectName: "eventDialog.end"
            label: qsTr("Ende")
            event: endTime
            durationFrom: startTime
            withTime: !allDay.checked
            enabled: !times.readOnly
            Layout.fillWidth: true
        }
        FieldMessage {
            id: endError
            objectName: "eventDialog.end.error"
            Layout.fillWidth: true
        }
    }
}
