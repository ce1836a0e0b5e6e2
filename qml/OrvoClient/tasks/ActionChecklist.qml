import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The checklist of one object from its ActionListBackend: a row per action with a tick, the
// step's text, moving it up or down, switching it off and removing it, and "Hinzufügen" below.
// Removing a stored action only marks it (struck through) until the owner saves; a second click
// takes the mark back. The owner loads and saves the backend.
//
// Controls are named after the list's objectName: "<name>.add", "<name>.<row>.done",
// "<name>.<row>.name", "<name>.<row>.up", "<name>.<row>.down", "<name>.<row>.disable",
// "<name>.<row>.remove".
ColumnLayout {
    id: checklist

    property ActionListBackend backend: null
    // Shows the actions without the controls that change them.
    property bool readOnly: false

    objectName: "actions"
    spacing: 2

    function isEnabled(value) {
        return value === orvoActionObjectSemantics.valueEnabledIncomplete
               || value === orvoActionObjectSemantics.valueEnabledComplete
    }

    function move(from, to) {
        backend.model.move(from, to)
        backend.dirtyObject.setToDirty()
    }

    Repeater {
        id: rows
        model: checklist.backend ? checklist.backend.model : null

        RowLayout {
            id: row

            required property int index
            required property var object
            readonly property string prefix: checklist.objectName + "." + index
            readonly property bool removed: object.status === ActionObjectSemantics.Remove
            readonly property bool enabledAction: checklist.isEnabled(object.value)

            objectName: prefix
            Layout.fillWidth: true

            CheckBox {
                objectName: row.prefix + ".done"
                Accessible.name: qsTr("Erledigt: %1").arg(row.object.name)
                enabled: !checklist.readOnly && row.enabledAction && !row.removed
                checked: row.object.value === orvoActionObjectSemantics.valueEnabledComplete
                onToggled: row.object.value = checked ? orvoActionObjectSemantics.valueEnabledComplete
                                                      : orvoActionObjectSemantics.valueEnabledIncomplete
            }
            TextField {
                id: nameField
                objectName: row.prefix + ".name"
                Accessible.name: qsTr("Schritt")
                placeholderText: qsTr("Schritt")
                text: row.object.name
                readOnly: checklist.readOnly || row.removed
                font.strikeout: row.removed
                opacity: row.enabledAction ? 1 : 0.5
                selectByMouse: true
                Layout.fillWidth: true
                onTextEdited: row.object.name = text
                Connections {
                    target: checklist.backend
                    function onActionCreated(action) {
                        if (action === row.object)
                            nameField.forceActiveFocus()
                    }
                }
            }
            ToolButton {
                objectName: row.prefix + ".up"
                Accessible.name: qsTr("Nach oben")
                text: "↑"
                visible: !checklist.readOnly
                enabled: row.index > 0
                onClicked: checklist.move(row.index, row.index - 1)
            }
            ToolButton {
                objectName: row.prefix + ".down"
                Accessible.name: qsTr("Nach unten")
                text: "↓"
                visible: !checklist.readOnly
                enabled: row.index < rows.count - 1
                onClicked: checklist.move(row.index, row.index + 1)
            }
            ToolButton {
                objectName: row.prefix + ".disable"
                Accessible.name: row.enabledAction ? qsTr("Deaktivieren") : qsTr("Aktivieren")
                text: row.enabledAction ? "⊘" : "⊙"
                visible: !checklist.readOnly
                enabled: !row.removed
                onClicked: row.enabledAction ? checklist.backend.disableAction(row.index)
                                             : checklist.backend.enableAction(row.index)
            }
            ToolButton {
                objectName: row.prefix + ".remove"
                Accessible.name: row.removed ? qsTr("Entfernen zurücknehmen") : qsTr("Entfernen")
                text: row.removed ? "↺" : "✕"
                visible: !checklist.readOnly
                onClicked: checklist.backend.toggleActionStatus(row.index)
            }
        }
    }

    Button {
        objectName: checklist.objectName + ".add"
        Accessible.name: text
        text: qsTr("Hinzufügen")
        flat: true
        visible: !checklist.readOnly
        enabled: checklist.backend !== null
        onClicked: checklist.backend.createAction()
    }
}
