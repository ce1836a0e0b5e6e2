import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "effortresult.js" as EffortResult

// The logged-in user's running effort in the shell's top bar, wherever it was started: the
// name of the task or project, today's time counting up, and a button that stops it. The list
// is the user's own efforts, so a start or stop in any view (or another session) shows here.
RowLayout {
    id: running

    readonly property bool active: efforts.active
    property string errorText: ""

    objectName: "runningEffort"
    spacing: 4
    visible: active || errorText.length > 0

    TimeEffortBackend {
        id: efforts
    }

    // A login empties the backend's keys; they are set again after it has done so.
    function follow() {
        efforts.userGuid = orvoSession.loggedInUserGuid
        efforts.load()
    }
    Component.onCompleted: {
        efforts.session = orvoSession
        follow()
    }
    Connections {
        target: orvoSession
        function onSigLoggedIn() { Qt.callLater(running.follow) }
    }

    // The name comes from the session's records, which follow renames (pushed from this window
    // or another client) and load again after a reconnect.
    TaskListDataItem {
        id: task
        session: orvoSession
        taskGuid: efforts.activeContextType === EntitySemantics.EntityTask ? efforts.activeContextGuid : ""
    }
    ProjectListDataItem {
        id: project
        session: orvoSession
        projectGuid: efforts.activeContextType === EntitySemantics.EntityProject ? efforts.activeContextGuid : ""
    }

    // The backend toggles its source object: the running one, just for this request.
    function stop() {
        errorText = ""
        efforts.sourceObjectGuid = efforts.activeContextGuid
        const result = efforts.toggle()
        efforts.sourceObjectGuid = ""
        EffortResult.settle(orvoSession, result, function (success, reason) {
            if (!success)
                running.errorText = qsTr("Zeiterfassung nicht beendet: %1").arg(reason)
        })
    }

    Label {
        objectName: "runningEffort.name"
        visible: running.active
        text: efforts.activeContextType === EntitySemantics.EntityProject ? project.name : task.name
        elide: Text.ElideRight
        // Narrows before the top bar runs out of room.
        Layout.fillWidth: true
        Layout.maximumWidth: 240
    }
    Label {
        objectName: "runningEffort.clock"
        visible: running.active
        text: efforts.hoursToday + ":" + efforts.minutesToday + ":" + efforts.secondsToday
        font.family: "monospace"
    }
    ToolButton {
        objectName: "runningEffort.stop"
        visible: running.active
        text: "■"
        Accessible.name: qsTr("Zeiterfassung beenden")
        onClicked: running.stop()
    }
    Label {
        objectName: "runningEffort.error"
        Accessible.name: text
        visible: text.length > 0
        text: running.errorText
        color: TextColors.error(Material.theme)
    }
}
