import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../framework/refusal.js" as Refusal

// The project's tasks with a status choice each, showing the task's status from the session's
// task cache: one record per task, shared with the work breakdown that loads with the project, so
// a task is read once, and a change made anywhere shows once the server announces it. A chosen
// status is sent at once, not with the project's save: it belongs to the task, which the server
// may refuse to change; the refusal shows below the list and the choice goes back to the task's
// status.
//
// Controls: "<page>.title", "<page>.row.<guid>.name", "<page>.row.<guid>.status", "<page>.error".
ColumnLayout {
    id: list

    property string page: "projectEditor.tasks"
    // The LinksBackend of the project's tasks.
    property LinksBackend backend: null
    // Sends a status: function (taskGuid, status) giving an AsyncResult (the page's
    // OpenProjectsBackend.setTaskStatus).
    property var setTaskStatus: null
    property bool writeAccess: false
    // The German text of the last refused status; empty otherwise.
    readonly property alias errorText: error.text

    readonly property var statuses: [TaskSemantics.Open, TaskSemantics.InProgress, TaskSemantics.ForReview,
        TaskSemantics.Paused, TaskSemantics.Closed, TaskSemantics.Deferred, TaskSemantics.Deprecated]

    // Sends the status; `settled(confirmed)` runs once the server answered.
    function send(guid, status, settled) {
        error.text = ""
        const result = list.setTaskStatus(guid, status)
        const settle = function () {
            if (!result.success)
                error.text = qsTr("Der Status wurde nicht geändert: %1")
                             .arg(Refusal.reasonText(orvoSession, result.jsonError))
            settled(result.success)
        }
        // AsyncResult has a property and a signal named "finished": watch the property.
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    spacing: 4

    Label {
        objectName: list.page + ".title"
        text: qsTr("Aufgaben im Projekt")
        Accessible.name: text
        font.bold: true
    }

    Repeater {
        model: list.backend ? list.backend.model : null

        RowLayout {
            id: row

            required property var object
            readonly property string rowName: list.page + ".row." + object.guid
            // The task's status; not one of the choices (TaskSemantics.None) until it was read.
            readonly property int current: task.status
            readonly property bool known: list.statuses.indexOf(current) >= 0

            TaskListDataItem {
                id: task
                session: orvoSession
                taskGuid: row.object.guid
            }

            Layout.fillWidth: true
            spacing: 8

            Label {
                objectName: row.rowName + ".name"
                text: row.object.name.length > 0 ? row.object.name : row.object.guid
                Accessible.name: text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ComboBox {
                id: status
                objectName: row.rowName + ".status"
                Accessible.name: qsTr("Status von %1").arg(row.object.name)
                enabled: list.writeAccess && list.setTaskStatus !== null
                model: list.statuses
                currentIndex: list.statuses.indexOf(row.current)
                displayText: row.known ? orvoTaskSemantics.statusText(row.current) : qsTr("Status ändern …")
                delegate: MenuItem {
                    required property var modelData
                    objectName: row.rowName + ".status." + modelData
                    Accessible.name: text
                    text: orvoTaskSemantics.statusText(modelData)
                    width: parent ? parent.width : implicitWidth
                }
                onActivated: function (index) {
                    const chosen = list.statuses[index]
                    list.send(row.object.guid, chosen, function (confirmed) {
                        // Every view of the task shows the stored status at once, before the
                        // server's announcement reloads it.
                        if (confirmed)
                            task.status = chosen
                        status.currentIndex = Qt.binding(function () { return list.statuses.indexOf(row.current) })
                    })
                }
            }
        }
    }

    Label {
        objectName: list.page + ".empty"
        visible: !list.backend || list.backend.model.count === 0
        text: qsTr("Keine Aufgaben")
        Accessible.name: text
        opacity: 0.7
    }

    Label {
        id: error
        objectName: list.page + ".error"
        visible: text.length > 0
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        Accessible.name: text
        color: TextColors.error(Material.theme)
    }
}
