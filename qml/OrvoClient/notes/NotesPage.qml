import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The user's sticky notes as cards, newest first: a new card to type into, each card's text
// saved when the card loses the focus, a colour picked from a few, and deletion. Each card shows
// when the note was made. A note the server could not take keeps its text on the card and the
// page says so.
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
                    // another note after a change, and its field then shows that note's text.
                    readonly property int cardIndex: index
                    readonly property NoteObject object: model.object

                    objectName: "notes.card." + index
                    width: 260
                    Material.elevation: 2
                    // A note's colour is what its user chose; without one the card follows the scheme.
                    background: Rectangle {
                        radius: 4
                        color: card.object.color.a > 0 ? card.object.color : card.Material.background
                        border.color: card.Material.dividerColor
                    }

                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 4

                        Label {
                            objectName: "notes.created." + card.cardIndex
                            text: nativeUtils.localizedDateTime(card.object.creationDate)
                            font.pixelSize: 12
                            Layout.fillWidth: true
                        }
                        OrvoTextArea {
                            id: field
                            objectName: "notes.text." + card.cardIndex
                            label: qsTr("Notiz")
                            text: card.object.text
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

                    // The text is sent when the user leaves the field, not on every key.
                    Connections {
                        target: field.textArea
                        function onEditingFinished() {
                            if (field.text !== card.object.text)
                                backend.setNoteText(card.object, field.text)
                        }
                    }
                    onObjectChanged: field.text = object ? object.text : ""
                    // Another session's change shows, unless the user is typing here.
                    Connections {
                        target: card.object
                        function onTextChanged() {
                            if (!field.textArea.activeFocus)
                                field.text = card.object.text
                        }
                    }
                }
            }
        }
    }

    Toast {
        id: notice
        objectName: "notes.notice"
    }
}
