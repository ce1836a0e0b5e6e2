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
    readonly property Item liftLayer: liftLayerItem
    // A column's width: shared out between these, else the board scrolls.
    readonly property real minColumnWidth: 240
    readonly property real maxColumnWidth: 320
    readonly property real messagesWidth: 300
    // The board's messages beside the columns: shown at first where the columns keep their room.
    property bool messagesShown: width >= 1200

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

    // Moves the columns sideways by a wheel turn: across or along (Shift) the wheel, whichever
    // way it turned most; a notch is 40 px.
    function scrollSideways(event) {
        const delta = Math.abs(event.angleDelta.x) > Math.abs(event.angleDelta.y) ? event.angleDelta.x
                                                                                   : event.angleDelta.y
        const room = columns.contentWidth + columns.leftMargin + columns.rightMargin - columns.width
        if (room <= 0 || delta === 0)
            return
        const first = columns.originX - columns.leftMargin
        columns.contentX = Math.max(first, Math.min(first + room, columns.contentX - delta / 120 * 40))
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
                // Not a checked button: the style draws a checked one's text in the accent
                // colour, which barely shows on the bar.
                ToolButton {
                    objectName: "boards.board.showMessages"
                    text: view.messagesShown ? qsTr("Nachrichten ausblenden") : qsTr("Nachrichten zeigen")
                    Accessible.name: text
                    onClicked: view.messagesShown = !view.messagesShown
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
                // Dragging a card or a column must not scroll the board away; the bar and the
                // wheel scroll.
                interactive: false
                model: openBoard.columnModel
                spacing: 12
                clip: true
                leftMargin: 12
                rightMargin: 12
                topMargin: 12
                bottomMargin: 12
                Layout.fillWidth: true
                Layout.fillHeight: true

                // Columns share the width up to a comfortable one; below the narrowest the board
                // scrolls sideways, and then shows its bar all the time.
                readonly property real columnWidth: count === 0 ? view.maxColumnWidth
                    : Math.max(view.minColumnWidth,
                               Math.min(view.maxColumnWidth,
                                        (width - leftMargin - rightMargin - spacing * (count - 1)) / count))
                readonly property bool overflows: contentWidth + leftMargin + rightMargin > width + 0.5

                ScrollBar.horizontal: ScrollBar {
                    objectName: "boards.columns.scrollBar"
                    policy: columns.overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                // A wheel turned where no card list takes it scrolls the board sideways, and so
                // does one turned sideways (a touchpad) anywhere on it.
                WheelHandler {
                    acceptedModifiers: Qt.NoModifier
                    onWheel: view.scrollSideways(event)
                }
                WheelHandler {
                    orientation: Qt.Horizontal
                    onWheel: view.scrollSideways(event)
                }

                delegate: BoardColumnView {
                    required property var object
                    required property int index
                    width: columns.columnWidth
                    height: columns.height - 24
                    column: object
                    columnIndex: index
                    editable: view.editable
                    // The id of the view's own layer: a bare "liftLayer" here would name this
                    // delegate's property.
                    dragLayer: view.liftLayer
                    onCardDropped: view.dropCard(source, itemGuid, target, targetRow)
                    onColumnDropped: view.dropColumn(from, to)
                    onEditRequested: view.dialogs().column.openToEdit(openBoard, object)
                    onAddTaskRequested: view.addTask(object, taskGuid)
                    onRemoveCardRequested: view.removeCard(object, boardItem)
                    onOpenTaskRequested: view.openTaskRequested(taskGuid)
                    onCardMenuRequested: cardMenu.openFor(object, boardItem, button)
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
                visible: view.messagesShown
                // The messages' own widths must not push the columns aside.
                Layout.preferredWidth: view.messagesWidth
                Layout.maximumWidth: view.messagesWidth
                Layout.minimumWidth: view.messagesWidth
                Layout.fillHeight: true
                Layout.margins: 12
                onOpenTaskRequested: view.openTaskRequested(taskGuid)
            }
        }
    }

    // Lifted cards and column headers are drawn here, above every column. Shift with the wheel
    // scrolls the board sideways wherever the pointer is, over a card list too.
    Item {
        id: liftLayerItem
        objectName: "boards.board.liftLayer"
        anchors.fill: parent
        z: 10

        WheelHandler {
            acceptedModifiers: Qt.ShiftModifier
            onWheel: view.scrollSideways(event)
        }
    }

    // The menu of a card: "Verschieben nach <Spalte>" for every other column, what dragging does
    // by keyboard. One for the board, filled when it opens.
    Menu {
        id: cardMenu
        objectName: "boards.cardMenu"
        // Wide enough for "Verschieben nach" and a column's name: the entries are made after the
        // menu took its width.
        width: 320

        property BoardColumn column: null
        property BoardItem boardItem: null

        // Below the button; the card may go while the menu is open, the menu stays the board's.
        function openFor(boardColumn, item, button) {
            column = boardColumn
            boardItem = item
            const below = button.mapToItem(view, 0, button.height)
            x = below.x
            y = below.y
            open()
        }

        Instantiator {
            model: cardMenu.column ? openBoard.columnModel : null
            delegate: MenuItem {
                required property var object
                required property int index
                objectName: "boards.cardMenu.moveTo." + index
                text: qsTr("Verschieben nach %1").arg(object.name)
                Accessible.name: text
                // The card's own column is no choice; the keys pass over it too.
                visible: object !== cardMenu.column
                enabled: visible
                height: visible ? implicitHeight : 0
                // Later, as a drop: the move rebuilds the card lists.
                onTriggered: Qt.callLater(view.dropCard, cardMenu.column, cardMenu.boardItem.guid, object, -1)
            }
            onObjectAdded: cardMenu.insertItem(index, object)
            onObjectRemoved: cardMenu.removeItem(object)
        }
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

        footer: DialogButtons {
            Button {
                objectName: "boards.closeTaskDialog.keep"
                text: qsTr("Offen lassen")
                Accessible.name: text
                flat: true
                onClicked: closeDialog.reject()
            }
            Button {
                objectName: "boards.closeTaskDialog.close"
                text: qsTr("Abschließen")
                Accessible.name: text
                highlighted: true
                onClicked: closeDialog.accept()
            }
        }
    }
}
