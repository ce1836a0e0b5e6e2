import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Picking a project by typing part of its name: the typed text narrows a list of projects
// below the field (above it at the foot of the window), 200 ms after the last key, and a click
// on a project sets `projectGuid` and `projectName`. With `allowNew`, and when the user may create projects, a text that matches
// no project offers "Neues Projekt „<Name>“", which sets `newProjectName` instead; the page
// creates that project when it saves (an OpenProject with the name). Closing the list without a
// choice (Escape, a click elsewhere) shows the picked project's name again: the field never
// shows a text that is not the choice, also when the choice is set from outside (an input
// cleared after use, the editor of another record). Set `session`; `requireWriteable` lists only
// projects the user may write; `clear()` empties the choice. With a `label` the field keeps it
// above itself once filled, as the other fields of a form do.
FocusScope {
    id: picker

    property OrvoSession session: null
    property alias requireWriteable: backend.requireWriteable
    property bool allowNew: false
    property string projectGuid: ""
    property string projectName: ""
    property string newProjectName: ""
    // The German caption above the field; none when empty (the placeholder names the field).
    property string label: ""
    readonly property bool canCreate: allowNew && session !== null && session.accessWriteProject
    readonly property string typed: field.text.trim()
    readonly property ProjectListBackend listBackend: backend

    function pick(project) {
        newProjectName = ""
        projectName = project.name
        projectGuid = project.projectGuid
        field.text = project.name
        popup.close()
    }

    // No project chosen, an empty field.
    function clear() {
        newProjectName = ""
        projectName = ""
        projectGuid = ""
        field.text = ""
    }

    function pickNew(name) {
        projectGuid = ""
        projectName = name
        newProjectName = name
        field.text = name
        popup.close()
    }

    // A choice without a stored project (none, or one still to be created) shows its name at
    // once; a stored project's name shows once its record has loaded (below).
    function showUnstoredChoice() {
        if (projectGuid !== "")
            return
        projectName = newProjectName
        field.text = newProjectName
    }

    objectName: "projectPicker"
    implicitWidth: 280
    implicitHeight: field.implicitHeight + (caption.visible ? caption.implicitHeight : 0)
    onProjectGuidChanged: showUnstoredChoice()
    onNewProjectNameChanged: showUnstoredChoice()

    ProjectListBackend {
        id: backend
        session: picker.session
    }

    // The name of a project set from outside, as the field shows it.
    ProjectListDataItem {
        id: chosen
        session: picker.session
        projectGuid: picker.projectGuid
        onChanged: {
            if (picker.projectGuid === "" || name === "")
                return
            picker.projectName = name
            if (!field.activeFocus)
                field.text = name
        }
    }

    Timer {
        id: reload
        interval: 200
        onTriggered: {
            backend.filter = picker.typed
            backend.loadEntityList()
        }
    }

    Label {
        id: caption
        visible: picker.label !== ""
        text: picker.label
        font.pixelSize: 12
        opacity: 0.7
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TextField {
        id: field
        objectName: picker.objectName + ".field"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        focus: true
        selectByMouse: true
        placeholderText: picker.label !== "" ? qsTr("Projekt suchen") : qsTr("Projekt")
        Accessible.name: picker.label !== "" ? picker.label : qsTr("Projekt")
        onTextEdited: {
            reload.restart()
            popup.open()
        }
        Keys.onDownPressed: list.incrementCurrentIndex()
        Keys.onUpPressed: list.decrementCurrentIndex()
        Keys.onReturnPressed: {
            // The list takes a changed answer into its rows only in its next layout: until then
            // the row at the current index may be one of a project the answer just removed.
            list.forceLayout()
            // The row shown now: the list's current item may still be one of the rows a reload
            // just replaced, without its project.
            const row = list.currentIndex >= 0 ? list.itemAtIndex(list.currentIndex) : null
            if (row && row.project)
                picker.pick(row.project)
            else if (newEntry.visible)
                picker.pickNew(picker.typed)
        }
        Keys.onEscapePressed: popup.close()
    }

    Popup {
        id: popup
        objectName: picker.objectName + ".popup"
        width: field.width
        // Never taller than the window leaves on its side: above the field its place follows its
        // height, and a list reaching past the window's top would be cut to the top edge by the
        // popup's own placing, placed anew from that height, fit, grow back, and so on in every
        // layout pass without end.
        height: Math.min(implicitHeight, room)
        padding: 0
        // A press into the field goes on typing.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        // Below the field, or above it where the window ends too soon below and leaves more
        // room above (the last field of a page).
        onAboutToShow: {
            const window = picker.Window.window
            const top = field.mapToItem(null, 0, 0).y
            const below = window ? window.height - top - field.height : Number.POSITIVE_INFINITY
            if (below < popup.maxListHeight && top > below) {
                room = top
                y = Qt.binding(function () { return -popup.height })
            } else {
                room = Math.max(0, below)
                y = field.height
            }
        }
        onClosed: field.text = picker.projectName

        readonly property int maxListHeight: 320
        // The height the window leaves on the side the list opens on.
        property real room: Number.POSITIVE_INFINITY

        contentItem: ColumnLayout {
            spacing: 0

            ListView {
                id: list
                objectName: picker.objectName + ".list"
                Accessible.name: qsTr("Projekte")
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(popup.maxListHeight, contentHeight)
                // Shorter where the window leaves less room, and scrolling then.
                Layout.fillHeight: true
                clip: true
                model: backend.model
                currentIndex: count > 0 ? 0 : -1
                // More projects when the list is scrolled to its end.
                onAtYEndChanged: {
                    if (atYEnd && count > 0 && contentHeight > height)
                        backend.requestMoreData()
                }

                delegate: ItemDelegate {
                    // Read through the model: rows are kept across reloads.
                    readonly property ProjectListDataItem project: model.object

                    width: ListView.view.width
                    objectName: picker.objectName + ".project." + index
                    text: project ? project.name : ""
                    onClicked: picker.pick(project)
                }
            }

            ItemDelegate {
                id: newEntry
                objectName: picker.objectName + ".newProject"
                Layout.fillWidth: true
                // Only once the list answered for exactly this text.
                visible: picker.canCreate && picker.typed !== "" && list.count === 0
                         && backend.filter === picker.typed && !backend.busyObject.isBusy && !reload.running
                text: qsTr("Neues Projekt „%1“").arg(picker.typed)
                onClicked: picker.pickNew(picker.typed)
            }
        }
    }
}
