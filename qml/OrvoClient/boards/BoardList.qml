import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/outcome.js" as Outcome

// The boards the user can open, active or archived, filtered by a text the server matches.
// "Neues Board" creates one; a board is deleted only after the user confirmed it. Names and
// colours follow changes made anywhere; a list that another user changed reloads when it is
// shown again.
ColumnLayout {
    id: list

    readonly property BoardListBackend shown: tabs.currentIndex === 0 ? active : archived

    signal openRequested(string guid)
    signal notice(string text)

    function reloadDirty() {
        if (shown.dirtyObject.dirty)
            shown.load()
    }

    spacing: 0

    BoardListBackend {
        id: active
        session: orvoSession
        archived: false
        filter: filterField.text.trim()
        Component.onCompleted: load()
    }

    BoardListBackend {
        id: archived
        session: orvoSession
        archived: true
        filter: filterField.text.trim()
        Component.onCompleted: load()
    }

    // The server filters: it is asked once the user pauses typing.
    Timer {
        id: filterTimer
        interval: 200
        onTriggered: {
            active.load()
            archived.load()
        }
    }

    onVisibleChanged: if (visible) reloadDirty()

    ToolBar {
        Layout.fillWidth: true

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12

            Label {
                text: qsTr("Boards")
                font.bold: true
            }
            TextField {
                id: filterField
                objectName: "boards.filter"
                placeholderText: qsTr("Suchen")
                // The bar's own text colour, a little faded: the style's hint colour is meant for
                // the page's background and all but vanishes on the bar's.
                placeholderTextColor: Qt.rgba(Material.foreground.r, Material.foreground.g, Material.foreground.b, 0.8)
                Accessible.name: placeholderText
                selectByMouse: true
                Layout.fillWidth: true
                onTextChanged: filterTimer.restart()
            }
            ToolButton {
                objectName: "boards.create"
                text: qsTr("Neues Board")
                Accessible.name: text
                onClicked: createDialog.openToCreate()
            }
        }
    }

    TabBar {
        id: tabs
        Layout.fillWidth: true
        onCurrentIndexChanged: list.reloadDirty()

        TabButton {
            objectName: "boards.tab.active"
            text: qsTr("Aktiv")
            Accessible.name: text
        }
        TabButton {
            objectName: "boards.tab.archived"
            text: qsTr("Archiviert")
            Accessible.name: text
        }
    }

    ListView {
        id: rows
        objectName: "boards.list"
        model: list.shown.model
        clip: true
        Layout.fillWidth: true
        Layout.fillHeight: true

        delegate: ItemDelegate {
            id: row
            required property var object
            required property int index

            objectName: "boards.row." + index
            width: rows.width
            text: object.name
            Accessible.name: qsTr("Board %1 öffnen").arg(object.name)
            leftPadding: 40
            onClicked: list.openRequested(object.guid)

            // The board's colour; a board without one shows none.
            Rectangle {
                objectName: "boards.row." + row.index + ".color"
                visible: row.object.hasColor
                width: 16
                height: 16
                radius: 8
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                color: row.object.color
                border.color: row.Material.dividerColor
            }

            ToolButton {
                objectName: "boards.delete." + row.index
                text: "\u2715"
                Accessible.name: qsTr("Board %1 löschen").arg(row.object.name)
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                onClicked: deleteDialog.ask(row.object.guid, row.object.name)
            }
        }

        Label {
            objectName: "boards.empty"
            anchors.centerIn: parent
            visible: rows.count === 0
            text: qsTr("Keine Boards")
            opacity: 0.6
        }
    }

    BoardDialog {
        id: createDialog
        listBackend: active
        onNotice: list.notice(text)
    }

    OrvoDialog {
        id: deleteDialog

        property string guid
        property string name

        function ask(boardGuid, boardName) {
            guid = boardGuid
            name = boardName
            open()
        }

        objectName: "boards.deleteDialog"
        title: qsTr("Board löschen")
        width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 32 : 420)
        standardButtons: Dialog.NoButton
        onAccepted: {
            const name = deleteDialog.name
            Outcome.whenDone(list.shown.deleteBoard(guid), function (success) {
                list.notice(success ? qsTr("Kanban-Board gelöscht") : qsTr("Löschen fehlgeschlagen"))
            })
        }

        Label {
            objectName: "boards.deleteDialog.question"
            text: qsTr("Soll das Board \"%1\" mit seinen Spalten gelöscht werden?").arg(deleteDialog.name)
            width: deleteDialog.availableWidth
            wrapMode: Text.WordWrap
        }

        footer: DialogButtons {
            Button {
                objectName: "boards.deleteDialog.cancel"
                text: qsTr("Abbrechen")
                Accessible.name: text
                flat: true
                onClicked: deleteDialog.reject()
            }
            Button {
                objectName: "boards.deleteDialog.confirm"
                text: qsTr("Löschen")
                Accessible.name: text
                highlighted: true
                onClicked: deleteDialog.accept()
            }
        }
    }
}
