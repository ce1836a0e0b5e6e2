import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../boards"
import "../projects"

// The user's access to single projects or boards, one row each, named by the record's name:
// "Kein Zugriff", "Lesen" or "Voll", and "Entfernen". Below, a picker, the access and
// "Projekt hinzufügen" ("Board hinzufügen") list a further one. Every change waits for the
// editor's save. A name not loaded yet shows as the kind of record, never as its guid.
//
// Controls: "user.restriction.<type>.<guid>.<none|read|full>", "user.restriction.<type>.<guid>.remove",
// the picker "user.restriction.<type>.picker" (see ProjectPicker, BoardPicker),
// "user.restriction.<type>.level", "user.restriction.<type>.add".
ColumnLayout {
    id: list

    // The user's implicit group.
    property GroupObject group: null
    // "project" or "board".
    property string type: "project"
    property string title
    // Shown for a record whose name is not loaded (yet).
    property string placeholder
    property string addText

    readonly property string namePrefix: "user.restriction." + type
    readonly property var levels: [
        { text: qsTr("Kein Zugriff"), value: "none" },
        { text: qsTr("Lesen"), value: "read" },
        { text: qsTr("Voll"), value: "full" }
    ]
    readonly property string pickedGuid: !picker.item ? ""
                                         : (type === "project" ? picker.item.projectGuid : picker.item.boardGuid)

    Label {
        text: list.title
        font.pixelSize: 12
        opacity: 0.7
    }

    Repeater {
        model: list.group ? list.group.contextAccess[list.type] || [] : []

        RowLayout {
            id: entry
            required property var modelData
            Layout.fillWidth: true
            readonly property string guid: modelData.guid
            readonly property string name: list.type === "project" ? project.name : board.name
            readonly property string title: name.length > 0 ? name : list.placeholder

            ProjectListDataItem {
                id: project
                session: orvoSession
                projectGuid: list.type === "project" ? entry.guid : ""
            }
            BoardListItem {
                id: board
                session: orvoSession
                guid: list.type === "board" ? entry.guid : ""
            }

            Label {
                objectName: list.namePrefix + "." + entry.guid + ".name"
                // gives way first where the editor is narrow: the choices stay whole
                Layout.fillWidth: true
                Layout.minimumWidth: 80
                Layout.preferredWidth: 200
                elide: Text.ElideRight
                text: entry.title
                opacity: entry.name.length > 0 ? 1 : 0.6
            }
            // One choice per access; radio buttons keep the choice visible in the row.
            Repeater {
                model: list.levels

                RadioButton {
                    required property var modelData
                    objectName: list.namePrefix + "." + entry.guid + "." + modelData.value
                    text: modelData.text
                    Accessible.name: qsTr("%1: %2").arg(entry.title).arg(modelData.text)
                    autoExclusive: true
                    checked: entry.modelData.access === modelData.value
                    onToggled: list.group.setContextLevel(list.type, entry.guid, modelData.value)
                }
            }
            Button {
                objectName: list.namePrefix + "." + entry.guid + ".remove"
                flat: true
                text: qsTr("Entfernen")
                Accessible.name: qsTr("%1 entfernen").arg(entry.title)
                onClicked: list.group.removeContext(list.type, entry.guid)
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true

        Loader {
            id: picker
            Layout.fillWidth: true
            Layout.minimumWidth: 120
            Layout.preferredWidth: 240
            Layout.maximumWidth: 240
            sourceComponent: list.type === "project" ? projectPicker : boardPicker
        }
        ComboBox {
            id: level
            objectName: list.namePrefix + ".level"
            Accessible.name: qsTr("Zugriff")
            textRole: "text"
            valueRole: "value"
            model: list.levels
            currentIndex: 1
        }
        Button {
            objectName: list.namePrefix + ".add"
            text: list.addText
            Accessible.name: text
            enabled: list.group !== null && list.pickedGuid.length > 0
            onClicked: {
                list.group.setContextLevel(list.type, list.pickedGuid, level.currentValue)
                picker.item.clear()
            }
        }
    }

    Component {
        id: projectPicker
        ProjectPicker {
            objectName: list.namePrefix + ".picker"
            session: orvoSession
        }
    }
    Component {
        id: boardPicker
        BoardPicker {
            objectName: list.namePrefix + ".picker"
            session: orvoSession
        }
    }
}
