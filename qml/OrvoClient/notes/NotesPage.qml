import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The user's sticky notes as cards, newest first: each card shows its text formatted (Markdown)
// and turns into a field on "Notiz bearbeiten" (or a double click); a new card opens as one. The
// typed text is saved when the field loses the focus, and the card shows it formatted again.
// A colour is picked from a few, and a card deleted. Each card shows when the note was made. A
// note the server could not take keeps its text on the card and the page says so.
Page {
    id: page
    objectName: "notes.page"

    // The colours a note can take, with the names a screen reader says.
    readonly property var colors: [
        { name: qsTr("Gelb"), value: "#fff59d" },
        { name: qsTr("Grün"), value: "#c5e1a5" },
        { name: qsTr("Blau"), value: "#b3e5fc" },
        { name: qsTr("Rosa"), value: "#f8bbd0" }
    ]

    NoteListBackend {
        id: backend
        session: orvoSession
        // Each login follows the pushes anew; the list comes after that, so nothing is missed.
        onReady: load()
        onSaveFailed: notice.show(reason)
        // A new card opens for typing.
        onCreatedNote: page.editingNote = note
        // A session that was logged in already may have said ready before this handler was there.
        Component.onCompleted: {
            if (orvoSession.state === OrvoSession.LoggedIn)
                load()
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8

            Label {
                text: qsTr("Notizen")
                font.bold: true
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "notes.create"
                text: qsTr("Neue Notiz")
                Accessible.name: text
                onClicked: backend.createNote()
            }
        }
    }

    // The note whose text is being typed; every other card shows its text formatted.
    property NoteObject editingNote: null

    ScrollView {
        anchors.fill: parent
        anchors.margins: 12
        clip: true

        Flow {
            width: page.width - 24
            spacing: 12

            Repeater {
                objectName: "notes.cards"
                model: backend.model

                Pane {
                    id: card

                    // The model keeps its row objects and reorders them in place: a row may show
                    // another note after a change, so whether it is edited is the note's, not the row's.
                    readonly property int cardIndex: index
                    readonly property NoteObject object: model.object
                    readonly property bool editing: page.editingNote !== null && page.editingNote === object

                    // The note the field's text belongs to, from the start of editing to its end:
                    // the focus may leave after another card (a new one) was opened for editing.
                    property NoteObject typingInto: null

                    function startEditing() {
                        page.editingNote = object
                    }

                    // Sends the typed text and shows the note formatted again.
                    function finishEditing() {
                        const note = typingInto
                        if (!note)
                            return
                        typingInto = null
                        if (field.text !== note.text)
                            backend.setNoteText(note, field.text)
                        if (page.editingNote === note)
                            page.editingNote = null
                    }

                    objectName: "notes.card." + index
                    width: 260
                    // A note's colour is what its user chose; without one the card follows the scheme.
                    // Outlined as the other cards: the style's shadow costs every card two layers.
                    background: Rectangle {
                        radius: 4
                        color: card.object.color.a > 0 ? card.object.color : card.Material.background
                        border.color: card.Material.dividerColor
                    }

                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 4

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 0

                            Label {
                                objectName: "notes.created." + card.cardIndex
                                text: nativeUtils.localizedDateTime(card.object.creationDate)
                                font.pixelSize: 12
                                Layout.fillWidth: true
                            }
                            ToolButton {
                                objectName: "notes.edit." + card.cardIndex
                                text: card.editing ? "\u2713" : "\u270E"
                                Accessible.name: card.editing ? qsTr("Bearbeiten beenden") : qsTr("Notiz bearbeiten")
                                ToolTip.text: Accessible.name
                                ToolTip.visible: hovered
                                // A click leaves the focus in the field, or it would end the editing
                                // before the click asks whether to end it; Tab still reaches it.
                                focusPolicy: Qt.TabFocus
                                onClicked: card.editing ? card.finishEditing() : card.startEditing()
                            }
                        }
                        MarkdownText {
                            objectName: "notes.text." + card.cardIndex
                            label: qsTr("Notiz")
                            markdown: card.object.text
                            visible: !card.editing
                            Layout.fillWidth: true
                            Layout.minimumHeight: 48

                            // A double click is where a person starts to change a text.
                            TapHandler {
                                onDoubleTapped: card.startEditing()
                            }
                        }
                        OrvoTextArea {
                            id: field
                            objectName: "notes.editor." + card.cardIndex
                            label: qsTr("Notiz")
                            placeholder: qsTr("Text der Notiz (Markdown)")
                            visible: card.editing
                            Layout.fillWidth: true
                            Layout.preferredHeight: 120
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 0

                            Repeater {
                                model: page.colors

                                ToolButton {
                                    required property var modelData
                                    required property int index

                                    objectName: "notes.color." + card.cardIndex + "." + index
                                    Accessible.name: qsTr("Farbe %1").arg(modelData.name)
                                    ToolTip.text: Accessible.name
                                    ToolTip.visible: hovered
                                    onClicked: backend.setNoteColor(card.object, modelData.value)

                                    contentItem: Rectangle {
                                        implicitWidth: 18
                                        implicitHeight: 18
                                        radius: 9
                                        color: modelData.value
                                        border.color: card.Material.dividerColor
                                    }
                                }
                            }
                            Item { Layout.fillWidth: true }
                            ToolButton {
                                objectName: "notes.delete." + card.cardIndex
                                text: "\u2715"
                                Accessible.name: qsTr("Notiz löschen")
                                ToolTip.text: Accessible.name
                                ToolTip.visible: hovered
                                onClicked: backend.deleteNote(card.object)
                            }
                        }
                    }

                    // The field takes the note's text each time editing starts, and the focus.
                    onEditingChanged: {
                        if (!editing)
                            return
                        typingInto = object
                        field.text = object.text
                        field.textArea.cursorPosition = field.text.length
                        field.textArea.forceActiveFocus()
                    }
                    // The text is sent when the user leaves the field, not on every key.
                    Connections {
                        target: field.textArea
                        function onActiveFocusChanged() {
                            if (!field.textArea.activeFocus)
                                card.finishEditing()
                        }
                    }
                }
            }
        }
    }

    Label {
        objectName: "notes.empty"
        anchors.centerIn: parent
        visible: backend.model.count === 0
        text: qsTr("Keine Notizen")
        opacity: 0.6
    }

    Toast {
        id: notice
        objectName: "notes.notice"
    }
}
