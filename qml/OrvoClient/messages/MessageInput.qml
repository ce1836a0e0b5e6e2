import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The field every message is written in: the one multi-line field of the program, whose
// document carries the message highlighter, so "@name" and "#tag" show in their colours while
// the other words are spell checked. With the cursor on a "@name" a list of the matching users
// opens below the text; Enter or Tab writes the chosen login name and a blank, the arrow keys
// move the choice, Escape closes the list.
//
// Sending is the composer's (backend): the using view calls backend.sendMail and empties the
// field on mailSentOk only, so a text the server did not take stays to be sent again.
OrvoTextArea {
    id: input

    // The composer watching this field's document.
    readonly property MailTextBackend backend: composer
    // The completion list is open.
    readonly property bool completing: completion.visible

    function clear() {
        textArea.clear()
        composer.clear()
    }

    MailTextBackend {
        id: composer
        session: orvoSession
        textDocument: input.textArea.textDocument
        // The composer never edits the document; it asks the field to show its rewritten text.
        onContentUpdate: {
            input.textArea.text = text
            input.textArea.cursorPosition = cursorPosition
        }
    }

    Connections {
        target: input.textArea
        function onCursorPositionChanged() { composer.setCursorPosition(input.textArea.cursorPosition) }
        function onTextChanged() { composer.setCursorPosition(input.textArea.cursorPosition) }
    }

    // The users whose login or name holds the name under the cursor.
    UserListBackend {
        id: users
        session: orvoSession
        filter: completer.filterText
        onFilterChanged: if (filter !== "") loadUserList()
    }

    onKeyPressed: {
        if (!completion.visible)
            return
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Tab:
            completer.accept()
            event.accepted = true
            break
        case Qt.Key_Down:
            completer.chosenByKeys = true
            list.incrementCurrentIndex()
            event.accepted = true
            break
        case Qt.Key_Up:
            completer.chosenByKeys = true
            list.decrementCurrentIndex()
            event.accepted = true
            break
        case Qt.Key_Escape:
            completer.dismissedFilter = completer.filterText
            event.accepted = true
            break
        }
    }

    // What the completion list works on: the typed name, the choice and whether the list shows.
    QtObject {
        id: completer

        // The mention under the cursor; empty on a tag or plain text.
        readonly property string filterText: composer.cursorOverUser && input.textArea.activeFocus
                                             ? composer.currentFilter : ""
        // Escape closes the list for this name until the name changes.
        property string dismissedFilter

        // Writes the chosen user's login name in place of the typed name.
        function accept() {
            // Rows changed since the list's last layout are not its items yet.
            list.forceLayout()
            if (!chosenByKeys)
                chooseBest()
            const user = list.currentItem ? list.currentItem.user : null
            if (user)
                composer.setCurrentBlockToText(user.userName)
        }

        // The first row whose login name starts with the typed name, else the first row.
        function chooseBest() {
            let best = -1
            const rows = list.contentItem.children
            for (let i = 0; i < rows.length; ++i) {
                const row = rows[i]
                if (row.startsWithTyped && row.rowIndex >= 0 && (best < 0 || row.rowIndex < best))
                    best = row.rowIndex
            }
            list.currentIndex = best >= 0 ? best : 0
        }

        // The user moved the choice with the arrow keys; a new name chooses anew.
        property bool chosenByKeys: false

        onFilterTextChanged: {
            chosenByKeys = false
            if (filterText !== dismissedFilter)
                dismissedFilter = ""
        }

        // The model's count, not the list's: a list that is not shown counts only when laid out.
        // Opened and closed by hand: a binding on a popup's visible does not survive its closing.
        readonly property bool wanted: filterText !== "" && filterText !== dismissedFilter && users.model.count > 0
        onWantedChanged: wanted ? completion.open() : completion.close()
    }

    Popup {
        id: completion
        objectName: input.objectName + ".completion"

        x: {
            const rect = input.textArea.positionToRectangle(input.textArea.cursorPosition)
            return Math.max(0, Math.min(rect.x, input.width - width))
        }
        y: input.textArea.positionToRectangle(input.textArea.cursorPosition).y
           + input.textArea.positionToRectangle(input.textArea.cursorPosition).height + 4
        width: 280
        height: Math.min(200, list.contentHeight + topPadding + bottomPadding)
        padding: 0
        // The text keeps the focus: typing goes on while the list follows it.
        focus: false
        // It follows the typing at once; a list still fading out would take the next click.
        enter: Transition {}
        exit: Transition {}
        closePolicy: Popup.NoAutoClose

        ListView {
            id: list
            objectName: input.objectName + ".completion.list"
            anchors.fill: parent
            clip: true
            model: users.model
            highlightMoveDuration: 0

            delegate: ItemDelegate {
                // Read through the model: rows are reused when the list reloads.
                readonly property UserListDataItem user: model.object

                // A login name that starts with the typed name is the better choice.
                readonly property bool startsWithTyped: user !== null
                                                        && user.userName.toLowerCase().startsWith(completer.filterText.toLowerCase())
                readonly property int rowIndex: index

                Component.onCompleted: if (!completer.chosenByKeys) Qt.callLater(completer.chooseBest)

                objectName: (input ? input.objectName : "") + ".completion." + (user ? user.userName : "")
                width: list.width
                highlighted: ListView.isCurrentItem
                focusPolicy: Qt.NoFocus
                text: user ? (user.userFullname.trim() !== "" ? user.userFullname.trim() + " (@" + user.userName + ")"
                                                               : "@" + user.userName) : ""
                Accessible.name: text
                onClicked: {
                    list.currentIndex = index
                    completer.chosenByKeys = true
                    completer.accept()
                    input.textArea.forceActiveFocus()
                }
            }
        }
    }
}
