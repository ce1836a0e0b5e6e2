import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../tasks"

// One column of the board: its name and the status its tasks take, its cards as the filter
// bar lets them through, and, for a user who may change the board, a search that puts a task
// into the column. A card dropped here lands before the card under the pointer, or at the end;
// a column header dropped here moves that column to this place.
Card {
    id: view

    property BoardColumn column: null
    property int columnIndex: -1
    property bool editable: false
    property Item dragLayer: null
    readonly property string name: "boards.column." + columnIndex

    signal cardDropped(BoardColumn source, string itemGuid, BoardColumn target, int targetRow)
    signal columnDropped(int from, int to)
    signal editRequested()
    signal addTaskRequested(string taskGuid)
    signal removeCardRequested(BoardItem boardItem)
    signal openTaskRequested(string taskGuid)
    signal cardMenuRequested(BoardItem boardItem, Item button)

    // The unfiltered row of the card at a point of the drop area; -1 below the last card.
    function rowAt(x, y) {
        const at = cards.mapFromItem(cardDrop, x, y)
        const proxyRow = cards.indexAt(at.x + cards.contentX, at.y + cards.contentY)
        if (proxyRow < 0)
            return -1
        const boardItem = column.filteredItemModel.get(proxyRow)
        return boardItem ? columnRowOf(boardItem.guid) : -1
    }

    function columnRowOf(guid) {
        for (let row = 0; row < column.itemModel.count; ++row) {
            if (column.itemModel.get(row).guid === guid)
                return row
        }
        return -1
    }

    objectName: name
    padding: 8

    DropArea {
        id: cardDrop
        anchors.fill: parent
        keys: ["boardCard"]
        onDropped: {
            const card = drop.source
            if (!card || !card.column)
                return
            drop.accept()
            // The move rebuilds the card lists: it must not run inside the dragged card's handler.
            Qt.callLater(view.cardDropped, card.column, card.boardItem.guid, view.column,
                         view.rowAt(drop.x, drop.y))
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["boardColumn"]
        onDropped: {
            const from = drop.source ? drop.source.columnIndex : -1
            if (from < 0 || from === view.columnIndex)
                return
            drop.accept()
            Qt.callLater(view.columnDropped, from, view.columnIndex)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        // The header is the handle that moves the column.
        Pane {
            id: header
            Layout.fillWidth: true
            padding: 4
            // Two children: the pane cannot take its size from one of them.
            contentHeight: headerRow.implicitHeight
            Material.elevation: headerDrag.drag.active ? 8 : 0

            property int columnIndex: view.columnIndex

            Drag.active: headerDrag.drag.active
            Drag.keys: ["boardColumn"]
            Drag.source: header
            Drag.hotSpot.x: headerDrag.pressX
            Drag.hotSpot.y: headerDrag.pressY

            states: State {
                when: headerDrag.drag.active && view.dragLayer !== null
                ParentChange { target: header; parent: view.dragLayer }
            }

            MouseArea {
                id: headerDrag

                property real pressX: 0
                property real pressY: 0

                anchors.fill: parent
                enabled: view.editable
                drag.target: header
                onPressed: {
                    pressX = mouse.x
                    pressY = mouse.y
                }
                onReleased: {
                    if (drag.active)
                        header.Drag.drop()
                    header.x = 0
                    header.y = 0
                }
            }

            RowLayout {
                id: headerRow
                anchors.left: parent.left
                anchors.right: parent.right

                // The column's colour; a column without one shows none.
                Rectangle {
                    objectName: view.name + ".color"
                    visible: view.column !== null && view.column.hasColor
                    width: 6
                    Layout.fillHeight: true
                    color: visible ? view.column.color : "transparent"
                }
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true

                    Label {
                        objectName: view.name + ".title"
                        text: view.column ? view.column.name : ""
                        font.bold: true
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: view.name + ".status"
                        text: view.column && view.column.taskStatus !== TaskSemantics.None
                              ? orvoTaskSemantics.statusText(view.column.taskStatus) : ""
                        visible: text.length > 0
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                }
                Label {
                    objectName: view.name + ".count"
                    text: cards.count
                    opacity: 0.7
                }
                ToolButton {
                    objectName: view.name + ".edit"
                    text: "\u270E"
                    Accessible.name: qsTr("Spalte %1 bearbeiten").arg(view.column ? view.column.name : "")
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    visible: view.editable
                    onClicked: view.editRequested()
                }
            }
        }

        ListView {
            id: cards
            objectName: view.name + ".cards"
            model: view.column ? view.column.filteredItemModel : null
            spacing: 6
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            delegate: BoardCard {
                required property var object
                required property int index
                width: cards.width
                name: view.name + ".card." + index
                boardItem: object
                column: view.column
                editable: view.editable
                dragLayer: view.dragLayer
                onRemoveRequested: view.removeCardRequested(object)
                onOpenRequested: view.openTaskRequested(object.guid)
                onMenuRequested: view.cardMenuRequested(object, button)
            }
        }

        OrvoTextField {
            id: searchField
            objectName: view.name + ".search"
            label: qsTr("Aufgabe hinzufügen")
            placeholder: qsTr("Aufgabe suchen")
            visible: view.editable
            Layout.fillWidth: true
            // Up and Down move the mark among the results; Enter puts the marked task on the board.
            Keys.onDownPressed: results.mark(results.marked + 1)
            Keys.onUpPressed: results.mark(results.marked - 1)
            Keys.onReturnPressed: results.takeMarked()
            Keys.onEnterPressed: results.takeMarked()
        }

        TaskLinkSearch {
            id: search
            text: searchField.text.trim()
            // No task of its own to leave out; the search asks through the user's session.
            openTask: ({ taskGuid: "", session: orvoSession })
        }

        Repeater {
            id: results

            // The row Enter takes: the first, until Up or Down move the mark.
            property int marked: 0

            function mark(row) {
                if (count > 0)
                    marked = Math.max(0, Math.min(count - 1, row))
            }

            function take(guid) {
                view.addTaskRequested(guid)
                searchField.clear()
            }

            function takeMarked() {
                const row = itemAt(marked)
                if (row)
                    take(row.guid)
            }

            model: view.editable && searchField.text.trim() !== "" ? search.results : null
            onModelChanged: marked = 0
            onCountChanged: mark(marked)

            ItemDelegate {
                required property string guid
                required property string name
                required property int index
                objectName: view.name + ".result." + guid
                text: name
                highlighted: index === results.marked
                Accessible.name: qsTr("%1 hinzufügen").arg(name)
                Layout.fillWidth: true
                onClicked: results.take(guid)
            }
        }
    }
}
