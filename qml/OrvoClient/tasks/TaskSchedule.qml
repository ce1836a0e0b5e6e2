import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo
import "../calendar"

// When a task is to happen: its begin and due date (each may be linked to a date event) and
// the estimates of its duration and effort. A task without an estimated effort shows 0 and
// keeps having none until the user types one.
ColumnLayout {
    id: schedule

    property TaskOverviewBackend overview: null
    property bool readOnly: true

    // Whether every field reads what it holds; a field that does not says why.
    function acceptable() {
        return startDate.acceptable && dueDate.acceptable && duration.message === "" && effort.message === ""
    }

    spacing: 8

    // The estimates as spans from the epoch, so that the duration fields can read and show them.
    // The spans are named in full: a bare "duration" would be the field of that id below.
    Orvo.PrettyTimespan {
        id: durationSpan
        onTimespanChanged: {
            if (schedule.overview && schedule.overview.estimatedDuration !== durationSpan.duration)
                schedule.overview.estimatedDuration = durationSpan.duration
        }
    }
    Orvo.PrettyTimespan {
        id: effortSpan
        onTimespanChanged: {
            // A task without an estimate shows 0 and keeps having none until the user types one.
            if (schedule.overview && schedule.overview.estimatedEffort < 0 && effortSpan.duration === 0)
                return
            if (schedule.overview && schedule.overview.estimatedEffort !== effortSpan.duration)
                schedule.overview.estimatedEffort = effortSpan.duration
        }
    }
    Connections {
        target: schedule.overview
        function onEstimatedDurationChanged() {
            durationSpan.setTimespan(0, schedule.overview.estimatedDuration)
        }
        function onEstimatedEffortChanged() {
            effortSpan.setTimespan(0, Math.max(0, schedule.overview.estimatedEffort))
        }
    }
    onOverviewChanged: {
        if (!overview)
            return
        durationSpan.setTimespan(0, overview.estimatedDuration)
        effortSpan.setTimespan(0, Math.max(0, overview.estimatedEffort))
    }

    Orvo.DateTimeField {
        id: startDate
        objectName: "task.start"
        label: qsTr("Beginn")
        event: schedule.overview ? schedule.overview.estimatedStartDate : null
        withTime: true
        linkPage: dateEventLink
        enabled: !schedule.readOnly
        Layout.fillWidth: true
    }
    Orvo.DateTimeField {
        id: dueDate
        objectName: "task.due"
        label: qsTr("Fällig am")
        event: schedule.overview ? schedule.overview.dueDate : null
        withTime: true
        linkPage: dateEventLink
        enabled: !schedule.readOnly
        Layout.fillWidth: true
    }
    Orvo.DurationField {
        id: duration
        objectName: "task.duration"
        label: qsTr("Geschätzte Dauer")
        timespan: durationSpan
        readOnly: schedule.readOnly
        Layout.fillWidth: true
    }
    Orvo.DurationField {
        id: effort
        objectName: "task.effort"
        label: qsTr("Geschätzter Aufwand")
        timespan: effortSpan
        readOnly: schedule.readOnly
        Layout.fillWidth: true
    }

    // The page of the date popups that links a date to an existing date event.
    Component {
        id: dateEventLink

        DateEventLinkPage {}
    }
}
