import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One task on the board: its name, responsible user and tags. A user who may change the board
// drags the card to another place or column (it is lifted onto the drag layer so that it shows
// above every column) and takes it off the board with the cross; "Öffnen" shows the task.
Item {
    id: card

    property BoardItem boardItem: null
    property BoardColumn column: null
    property bool editable: false
    // Where a lifted card is drawn while it is dragged.
    property Item dragLayer: null
    // objectName prefix: "boards.card.<column>.<row>".
    property string name: ""

    signal removeRequested()
    signal openRequested()
    // The card's menu, to be opened at that button.
    signal menuRequested(Item button)

    readonly property var props: boardItem ? boardItem.refProps : ({})
    // The server sends the task's values with the board; a card put on just now has none yet.
    readonly property string taskName: props.name !== undefined ? props.name : fallback.name
    readonly property var tags: props.tags !== undefined ? props.tags : []

    objectName: name
    implicitHeight: tile.implicitHeight
    height: implicitHeight

    TaskListDataItem {
        id: fallback
        session: card.boardItem && card.props.name === undefined ? orvoSession : null
        taskGuid: card.boardItem ? card.boardItem.guid : ""
    }

    UserListDataItem {
        id: responsible
        session: orvoSession
        userGuid: card.props.responsibleUser !== undefined ? card.props.responsibleUser : ""
    }

    Card {
        id: tile
        objectName: card.name + ".tile"
        width: card.width
        padding: 8
        // Two children: the pane cannot take its size from one of them.
        contentHeight: content.implicitHeight
        lifted: dragArea.drag.active

        Drag.active: dragArea.drag.active
        Drag.keys: ["boardCard"]
        Drag.source: card
        Drag.hotSpot.x: dragArea.pressX
        Drag.hotSpot.y: dragArea.pressY

        states: State {
            when: dragArea.drag.active && card.dragLayer !== null
            ParentChange { target: tile; parent: card.dragLayer }
        }

        MouseArea {
            id: dragArea

            property real pressX: 0
            property real pressY: 0

            anchors.fill: parent
            enabled: card.editable
            drag.target: tile
            onPressed: {
                pressX = mouse.x
                pressY = mouse.y
            }
            onReleased: {
                if (drag.active)
                    tile.Drag.drop()
                // Back into the list; the board shows the card where the move put it.
                tile.x = 0
                tile.y = 0
            }
        }

        ColumnLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 2

            // The name has the card's width but for the cross; the card is taken by it to drag.
            RowLayout {
                Layout.fillWidth: true

                Label {
                    objectName: card.name + ".title"
                    text: card.taskName
                    font.bold: true
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: card.name + ".remove"
                    text: "\u2715"
                    Accessible.name: qsTr("%1 vom Board nehmen").arg(card.taskName)
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    visible: card.editable
                    onClicked: card.removeRequested()
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                visible: card.tags.length > 0

                Repeater {
                    model: card.tags

                    Label {
                        required property var modelData
                        text: "#" + modelData.name
                        font.pixelSize: 12
                        color: Material.accent
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                Label {
                    objectName: card.name + ".responsible"
                    text: responsible.userFullname
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    opacity: 0.7
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: card.name + ".open"
                    text: qsTr("Öffnen")
                    Accessible.name: qsTr("Aufgabe %1 öffnen").arg(card.taskName)
                    font.pixelSize: 12
                    onClicked: card.openRequested()
                }
                // What dragging does, by keyboard too: the board's one card menu offers the
                // columns to move the card to.
                ToolButton {
                    id: menuButton
                    objectName: card.name + ".menu"
                    text: "\u22EE"
                    Accessible.name: qsTr("Verschieben nach …")
                    ToolTip.text: Accessible.name
                    ToolTip.visible: hovered
                    visible: card.editable
                    onClicked: card.menuRequested(menuButton)
                }
            }
        }
    }
}
