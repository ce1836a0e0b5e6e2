import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import OrvoClient 1.0

// Picking a board by typing part of its name: the typed text narrows the user's active boards
// in a list below the field (above it at the foot of the window), 200 ms after the last key;
// a click on a board, or Enter on the marked one, sets `boardGuid` and `boardName`. Closing the list without a choice (Escape, a click
// elsewhere) shows the picked board's name again: the field never shows a text that is not the
// choice. Set `session`; `clear()` empties the choice.
//
// Controls: "<objectName>.field", "<objectName>.list", rows "<objectName>.board.<row>".
FocusScope {
    id: picker

    property OrvoSession session: null
    property string boardGuid: ""
    property string boardName: ""
    readonly property string typed: field.text.trim()
    readonly property BoardListBackend listBackend: backend

    function pick(board) {
        boardName = board.name
        boardGuid = board.guid
        field.text = board.name
        popup.close()
    }

    function clear() {
        boardGuid = ""
        boardName = ""
        field.text = ""
    }

    objectName: "boardPicker"
    implicitWidth: 280
    implicitHeight: field.implicitHeight

    BoardListBackend {
        id: backend
        session: picker.session
    }

    Timer {
        id: reload
        interval: 200
        onTriggered: {
            backend.filter = picker.typed
            backend.load()
        }
    }

    TextField {
        id: field
        objectName: picker.objectName + ".field"
        anchors.fill: parent
        focus: true
        selectByMouse: true
        placeholderText: qsTr("Board")
        Accessible.name: qsTr("Board")
        onTextEdited: {
            reload.restart()
            popup.open()
        }
        Keys.onDownPressed: list.incrementCurrentIndex()
        Keys.onUpPressed: list.decrementCurrentIndex()
        Keys.onReturnPressed: {
            // A changed answer reaches the list's rows only in its next layout: until then its
            // current item may be the row of a board the answer just removed.
            list.forceLayout()
            if (list.currentItem)
                picker.pick(list.currentItem.board)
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
        onClosed: field.text = picker.boardName

        readonly property int maxListHeight: 320
        // The height the window leaves on the side the list opens on.
        property real room: Number.POSITIVE_INFINITY

        contentItem: ListView {
            id: list
            objectName: picker.objectName + ".list"
            Accessible.name: qsTr("Boards")
            implicitHeight: Math.min(popup.maxListHeight, contentHeight)
            clip: true
            model: backend.model
            currentIndex: count > 0 ? 0 : -1

            delegate: ItemDelegate {
                required property int index
                required property var object
                // Read by Enter on the marked row.
                readonly property BoardListItem board: object

                width: ListView.view.width
                objectName: picker.objectName + ".board." + index
                text: board ? board.name : ""
                Accessible.name: text
                onClicked: picker.pick(board)
            }
        }
    }
}
