import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// A task's state: status, priority and colour, then whether it is private, active and
// subscribed. Being active and subscribing stay open to readers, since the server allows both;
// the boxes show the state the server pushes.
ColumnLayout {
    id: fields

    // The OpenTask shown and its overview; null shows nothing.
    property var openTask: null
    property TaskOverviewBackend overview: null
    property bool readOnly: true

    // The user asks to put the task into (or take it out of) the active list.
    signal setActiveRequested(bool active)

    spacing: 8

    GridLayout {
        columns: 2
        columnSpacing: 12
        Layout.fillWidth: true

        Label { text: qsTr("Status") }
        ComboBox {
            objectName: "task.status"
            Accessible.name: qsTr("Status")
            enabled: !fields.readOnly
            model: [TaskSemantics.Open, TaskSemantics.InProgress, TaskSemantics.ForReview,
                TaskSemantics.Paused, TaskSemantics.Closed, TaskSemantics.Deferred,
                TaskSemantics.Deprecated]
            displayText: fields.overview ? orvoTaskSemantics.statusText(fields.overview.status) : ""
            currentIndex: fields.overview ? model.indexOf(fields.overview.status) : -1
            delegate: MenuItem {
                required property var modelData
                required property int index
                objectName: "task.status." + modelData
                Accessible.name: text
                text: orvoTaskSemantics.statusText(modelData)
                width: parent ? parent.width : implicitWidth
            }
            onActivated: fields.overview.status = model[index]
            Layout.fillWidth: true
        }

        Label { text: qsTr("Priorität") }
        ComboBox {
            objectName: "task.priority"
            Accessible.name: qsTr("Priorität")
            enabled: !fields.readOnly
            model: [TaskSemantics.Low, TaskSemantics.Normal, TaskSemantics.High, TaskSemantics.Critical]
            displayText: fields.overview ? orvoTaskSemantics.priorityText(fields.overview.priority) : ""
            currentIndex: fields.overview ? model.indexOf(fields.overview.priority) : -1
            delegate: MenuItem {
                required property var modelData
                objectName: "task.priority." + modelData
                Accessible.name: text
                text: orvoTaskSemantics.priorityText(modelData)
                width: parent ? parent.width : implicitWidth
            }
            onActivated: fields.overview.priority = model[index]
            Layout.fillWidth: true
        }

        Label { text: qsTr("Farbe") }
        TaskColorChooser {
            objectName: "task.color"
            enabled: !fields.readOnly
            color: fields.overview ? fields.overview.color : "transparent"
            onPicked: function (picked) { fields.overview.color = picked }
        }
    }

    RowLayout {
        CheckBox {
            objectName: "task.private"
            Accessible.name: text
            text: qsTr("Privat")
            enabled: !fields.readOnly
            checked: fields.overview ? fields.overview.privateObject : false
            onToggled: fields.overview.privateObject = checked
        }
        CheckBox {
            objectName: "task.active"
            Accessible.name: text
            text: qsTr("Aktiv")
            enabled: fields.openTask !== null && fields.openTask.taskGuid !== ""
            checked: fields.overview ? fields.overview.active : false
            onToggled: {
                fields.setActiveRequested(checked)
                checked = Qt.binding(function () { return fields.overview ? fields.overview.active : false })
            }
        }
        CheckBox {
            objectName: "task.subscribe"
            Accessible.name: text
            text: qsTr("Abonniert")
            enabled: fields.openTask !== null && fields.openTask.taskGuid !== ""
            checked: fields.overview ? fields.overview.subscribed : false
            // The server's push sets the state; until then the box shows the old one.
            onToggled: {
                fields.openTask.setSubscription(checked)
                checked = Qt.binding(function () { return fields.overview ? fields.overview.subscribed : false })
            }
        }
    }
}
