import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework/outcome.js" as Outcome

// One open board: its columns of task cards side by side, the filter bar above them and the
// board's messages with a note field beside them. A user who may change the board drags cards and columns, puts
// tasks on it from a column's search, takes cards off (and may then close the task), and edits
// the board and its columns in their dialogs; everyone else only reads. Every change is saved
// at once; one the server refused shows its notice, and the board shows what the server holds.
// The board goes back to the list when it was deleted.
Item {
    id: view

    objectName: "boards.board"

    property string guid: ""
    readonly property OpenBoard board: openBoard
    readonly property bool editable: openBoard.writeAccess

    signal leaveRequested()
    signal notice(string text)
    signal openTaskRequested(string taskGuid)

    // A card dropped at targetRow (an unfiltered row; -1: the end) of target. A card that changed
    // its column then takes the column's status, once the board was saved.
    function dropCard(source, itemGuid, target, targetRow) {
        const from = openBoard.indexOfReferencedGuid(source, itemGuid)
        if (from < 0)
            return
        const result = openBoard.moveBoardItem(source, target, from, targetRow)
        if (source !== target)
            followStatus(result, itemGuid)
    }

    function dropColumn(from, to) {
        openBoard.moveBoardColumn(from, to)
    }

    function addTask(column, taskGuid) {
        followStatus(openBoard.addBoardItem(column, taskGuid), taskGuid)
    }

    // The column is looked up once the save succeeded: a column that the server made just now
    // is another object after the reload that gave it its guid.
    function followStatus(result, taskGuid) {
        Outcome.whenDone(result, function (success) {
            const column = success ? columnHolding(taskGuid) : null
            if (column)
                column.syncTaskStatus(taskGuid)
        })
    }

    function columnHolding(taskGuid) {
        const columns = openBoard.columnModel
        for (let c = 0; c < columns.count; ++c) {
            if (openBoard.indexOfReferencedGuid(columns.get(c), taskGuid) >= 0)
                return columns.get(c)
        }
        return null
    }

    // The column and board dialogs ("column", "board"), made on the first call.
    function dialogs() {
        dialogLoader.active = true
        return dialogLoader.item
    }

    function removeCard(column, boardItem) {
        const taskGuid = boardItem.guid
        const name = boardItem.refProps.name !== undefined ? boardItem.refProps.name : ""
        Outcome.whenDone(openBoard.removeBoardItem(column, boardItem), function (success) {
            if (success)
                closeDialog.ask(taskGuid, name)
        })
    }

    OpenBoard {
        id: openBoard
        session: orvoSession
        onWasDeleted: view.leaveRequested()
        onEditFailed: view.notice(notice)
    }

    onGuidChanged: if (guid !== "") openBoard.load(guid)
    Component.onCompleted: if (guid !== "") openBoard.load(guid)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 12

                ToolButton {
                    objectName: "boards.back"
                    text: "\u2190"
                    Accessible.name: qsTr("Zurück zu den Boards")
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    onClicked: view.leaveRequested()
                }
                Label {
                    objectName: "boards.board.name"
                    text: openBoard.boardItem.name
                    font.bold: true
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "boards.board.readOnly"
                    text: qsTr("Nur lesen")
                    visible: !view.editable
                    opacity: 0.7
                }
                ToolButton {
                    objectName: "boards.board.addColumn"
                    text: qsTr("Spalte hinzufügen")
                    Accessible.name: text
                    visible: view.editable
                    onClicked: view.dialogs().column.openToAdd(openBoard)
                }
                ToolButton {
                    objectName: "boards.board.edit"
                    text: qsTr("Board bearbeiten")
                    Accessible.name: text
                    visible: view.editable
                    onClicked: view.dialogs().board.openToEdit(openBoard)
                }
            }
        }

        BoardFilterBar {
            board: openBoard
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
        }

        RowLayout {
            spacing: 0
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: columns
                objectName: "boards.columns"
                orientation: ListView.Horizontal
                // Dragging a card or a column must not scroll the board away; the bar scrolls.
                interactive: false
                ScrollBar.horizontal: ScrollBar {}
                model: openBoard.columnModel
                spacing: 12
                clip: true
                leftMargin: 12
                rightMargin: 12
                topMargin: 12
                bottomMargin: 12
                Layout.fillWidth: true
                Layout.fillHeight: true

                delegate: BoardColumnView {
                    required property var object
                    required property int index
                    width: 280
                    height: columns.height - 24
                    column: object
                    columnIndex: index
                    editable: view.editable
                    dragLayer: dragLayer
                    onCardDropped: view.dropCard(source, itemGuid, target, targetRow)
                    onColumnDropped: view.dropColumn(from, to)
                    onEditRequested: view.dialogs().column.openToEdit(openBoard, object)
                    onAddTaskRequested: view.addTask(object, taskGuid)
                    onRemoveCardRequested: view.removeCard(object, boardItem)
                    onOpenTaskRequested: view.openTaskRequested(taskGuid)
                }

                Label {
                    objectName: "boards.board.empty"
                    anchors.centerIn: parent
                    visible: columns.count === 0
                    text: view.editable ? qsTr("Noch keine Spalten. Füge mit \"Spalte hinzufügen\" die erste hinzu.")
                                        : qsTr("Noch keine Spalten")
                    opacity: 0.6
                }
            }

            BoardMessages {
                board: openBoard
                // The messages' own widths must not push the columns aside.
                Layout.preferredWidth: 360
                Layout.maximumWidth: 360
                Layout.minimumWidth: 360
                Layout.fillHeight: true
                Layout.margins: 12
                onOpenTaskRequested: view.openTaskRequested(taskGuid)
            }
        }
    }

    // Lifted cards and column headers are drawn here, above every column.
    Item {
        id: dragLayer
        anchors.fill: parent
        z: 10
    }

    // The column and board dialogs, made the first time one is wanted: a board opens without
    // building them.
    Loader {
        id: dialogLoader
        active: false
        sourceComponent: Item {
            readonly property ColumnDialog column: columnDialog
            readonly property BoardDialog board: boardDialog

            ColumnDialog {
                id: columnDialog
            }
            BoardDialog {
                id: boardDialog
                objectName: "boards.board.dialog"
            }
        }
    }

    // Taken off the board, a task is often done: the user may close it right away.
    OrvoDialog {
        id: closeDialog

        property string taskGuid
        property string taskName

        function ask(guid, name) {
            taskGuid = guid
            taskName = name
            open()
        }

        objectName: "boards.closeTaskDialog"
        title: qsTr("Aufgabe abschließen?")
        width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 32 : 420)
        standardButtons: Dialog.NoButton
        onAccepted: Outcome.whenDone(openBoard.closeTask(taskGuid), function (success) {
            view.notice(success ? qsTr("Aufgabe abgeschlossen") : qsTr("Abschließen fehlgeschlagen"))
        })

        Label {
            objectName: "boards.closeTaskDialog.question"
            text: closeDialog.taskName !== ""
                  ? qsTr("\"%1\" ist nicht mehr auf dem Board. Soll die Aufgabe abgeschlossen werden?").arg(closeDialog.taskName)
                  : qsTr("Die Aufgabe ist nicht mehr auf dem Board. Soll sie abgeschlossen werden?")
            width: closeDialog.availableWidth
            wrapMode: Text.WordWrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "boards.closeTaskDialog.close"
                text: qsTr("Abschließen")
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "boards.closeTaskDialog.keep"
                text: qsTr("Offen lassen")
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
    }
}
