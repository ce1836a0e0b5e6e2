import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The project's tasks with a status choice each. A chosen status is sent at once, not with the
// project's save: it belongs to the task, which the server may refuse to change; the refusal
// shows below the list and the choice goes back to what was last confirmed.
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

    function refusalText(code) {
        if (typeof code === "number" && code !== 0)
            return orvoSession.responseText(code)
        if (typeof code === "string" && code.length > 0)
            return code
        return qsTr("ohne Begründung")
    }

    // Sends the status; `settled(confirmed)` runs once the server answered.
    function send(guid, status, settled) {
        error.text = ""
        const result = list.setTaskStatus(guid, status)
        const settle = function () {
            if (!result.success)
                error.text = qsTr("Der Status wurde nicht geändert: %1").arg(list.refusalText(result.jsonError))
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
            // The status the server last confirmed here; unknown (-1) until one was set.
            property int confirmed: -1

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
                currentIndex: list.statuses.indexOf(row.confirmed)
                displayText: row.confirmed < 0 ? qsTr("Status ändern …") : orvoTaskSemantics.statusText(row.confirmed)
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
                        if (confirmed)
                            row.confirmed = chosen
                        status.currentIndex = Qt.binding(function () { return list.statuses.indexOf(row.confirmed) })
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
        color: Material.color(Material.Red)
    }
}
