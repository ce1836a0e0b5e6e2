import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import QtQml.Models 2.15
import OrvoClient 1.0
import "../timetracking"

// One active task: its title line (collapse, id and name, status menu, "Öffnen", "Nicht mehr
// aktiv") and, while expanded, its checklist and its tags, each tag with start and stop of time
// tracking and the running clock. Changes go to the server at once; a refusal shows below the
// title line.
Frame {
    id: row

    required property var object
    required property int index
    property ActiveTasksListBackend backend

    readonly property string namePrefix: "activeTasks.row." + index
    // The text of the last refused request; emptied by the next one.
    property string errorText: ""

    signal openRequested(string guid)

    readonly property var statuses: [TaskSemantics.Open, TaskSemantics.InProgress, TaskSemantics.ForReview,
                                     TaskSemantics.Paused, TaskSemantics.Closed, TaskSemantics.Deferred,
                                     TaskSemantics.Deprecated]

    objectName: namePrefix
    Accessible.name: object.name
    padding: 6

    // Shows the refusal once the result finishes without success.
    function watch(result) {
        errorText = ""
        const settle = function() {
            if (result.success)
                return
            const error = result.jsonError
            errorText = typeof error === "number" ? orvoSession.responseText(error)
                                                  : qsTr("Die Änderung ist fehlgeschlagen.")
        }
        // AsyncResult has a property and a signal named "finished": watch the property.
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    // Another session's tick reaches the row; the row's own ticks are written one by one, so
    // that they overwrite nobody's change of the rest of the list.
    Binding {
        target: row.object.actionList
        property: "live"
        value: true
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 2

        RowLayout {
            Layout.fillWidth: true

            ToolButton {
                objectName: row.namePrefix + ".collapse"
                Accessible.name: row.object.collapsed ? qsTr("Aufklappen") : qsTr("Zuklappen")
                text: row.object.collapsed ? "▸" : "▾"
                onClicked: row.object.collapsed = !row.object.collapsed
            }

            Label {
                objectName: row.namePrefix + ".id"
                text: "#" + row.object.id
                opacity: 0.7
            }

            Label {
                objectName: row.namePrefix + ".name"
                text: row.object.name
                elide: Text.ElideRight
                Layout.fillWidth: true
            }

            TrackingControl {
                namePrefix: row.namePrefix + ".tracking"
                label: row.object.name
                timeEfforts: row.object.timeEfforts
            }

            Button {
                id: statusButton
                objectName: row.namePrefix + ".status"
                Accessible.name: qsTr("Status: %1").arg(text)
                text: orvoTaskSemantics.statusText(row.object.status)
                flat: true
                onClicked: statusMenu.open()

                Menu {
                    id: statusMenu
                    objectName: row.namePrefix + ".statusMenu"
                    y: statusButton.height

                    Instantiator {
                        model: row.statuses

                        MenuItem {
                            required property int modelData
                            objectName: row.namePrefix + ".status." + modelData
                            Accessible.name: text
                            text: orvoTaskSemantics.statusText(modelData)
                            checkable: true
                            checked: row.object.status === modelData
                            onTriggered: {
                                row.watch(row.backend.setTaskStatus(row.object.guid, modelData))
                                // The click checked the entry; the mark shows the stored status,
                                // which a refused change leaves as it was.
                                checked = Qt.binding(function () { return row.object.status === modelData })
                            }
                        }

                        onObjectAdded: statusMenu.insertItem(index, object)
                        onObjectRemoved: statusMenu.removeItem(object)
                    }
                }
            }

            Button {
                objectName: row.namePrefix + ".open"
                Accessible.name: qsTr("Aufgabe öffnen")
                text: qsTr("Öffnen")
                flat: true
                onClicked: row.openRequested(row.object.guid)
            }

            Button {
                objectName: row.namePrefix + ".inactive"
                Accessible.name: text
                text: qsTr("Nicht mehr aktiv")
                flat: true
                onClicked: row.watch(row.backend.setTaskActive(row.object.guid, false))
            }
        }

        Label {
            objectName: row.namePrefix + ".error"
            Accessible.name: text
            visible: text.length > 0
            text: row.errorText
            color: TextColors.error(Material.theme)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Repeater {
            model: row.object.collapsed ? null : row.object.actionList.enabledActionsModel

            CheckBox {
                required property var object
                required property int index
                objectName: row.namePrefix + ".action." + index
                Accessible.name: object.name
                text: object.name
                checked: object.value === orvoActionObjectSemantics.valueEnabledComplete
                Layout.leftMargin: 24
                onToggled: {
                    object.value = checked ? orvoActionObjectSemantics.valueEnabledComplete
                                           : orvoActionObjectSemantics.valueEnabledIncomplete
                    row.object.actionList.saveSingleAction(object.guid)
                }
            }
        }

        Flow {
            visible: !row.object.collapsed
            spacing: 6
            Layout.fillWidth: true
            Layout.leftMargin: 24

            Repeater {
                model: row.object.tagModel

                ActiveTaskTagChip {
                    namePrefix: row.namePrefix + ".tag." + index
                }
            }
        }
    }
}
