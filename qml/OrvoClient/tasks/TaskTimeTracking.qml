import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../timetracking"

// The time tracked on a task: starting and stopping it, the efforts to correct, the activity
// and the statistics. Shown for a stored task only.
ColumnLayout {
    id: tracking

    property var openTask: null
    property TaskOverviewBackend overview: null

    visible: openTask !== null && openTask.taskGuid !== ""
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Label { text: qsTr("Zeiterfassung"); font.bold: true; Layout.fillWidth: true }
        TrackingControl {
            namePrefix: "task.tracking"
            label: tracking.overview ? tracking.overview.name : ""
            timeEfforts: tracking.openTask ? tracking.openTask.timeEffortBackend : null
        }
    }
    EffortList {
        id: efforts
        namePrefix: "task.efforts"
        timeEfforts: tracking.openTask ? tracking.openTask.timeEffortBackend : null
        Layout.fillWidth: true
    }
    EffortActivity {
        namePrefix: "task.activity"
        openObject: tracking.openTask
        actions: efforts.actions
        Layout.fillWidth: true
    }
    EffortStatistics {
        namePrefix: "task.statistics"
        timeEfforts: tracking.openTask ? tracking.openTask.timeEffortBackend : null
        Layout.fillWidth: true
    }
}
