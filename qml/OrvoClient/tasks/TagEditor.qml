import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// The tags of one object as coloured chips, each with a remove button, and a field to add a
// tag. While the user types, the account's matching tags are offered below the field (after a
// short pause, so that not every key asks the server); tags the object already carries are
// left out. Enter adds the typed text, or the offered tag chosen with the arrow keys; a click
// adds an offered tag; Escape closes the offer. The owner's editor saves the tags with its
// other parts (tagsBackend.save()).
//
// Controls are named after the editor's objectName: "<name>.input", "<name>.tag.<row>",
// "<name>.tag.<row>.remove", "<name>.suggestions", "<name>.suggestion.<tag name>".
ColumnLayout {
    id: editor

    // The object's tags; the page loads and saves it.
    property ActiveTagsBackend tagsBackend: null
    // Shows the tags only, without the controls that change them.
    property bool readOnly: false
    // The user is typing a tag: an owner that mirrors the tags from elsewhere waits meanwhile.
    readonly property bool typing: input.activeFocus
    // The field's hint (and accessible name); where tags filter rather than label, a shorter one.
    property alias hint: input.placeholderText

    // Adds the tag (cleaned by the backend) and starts the next one with an empty field.
    function addTag(name) {
        if (!tagsBackend)
            return
        tagsBackend.addTag(name)
        input.clear()
        suggestionPopup.close()
    }

    function isIgnored(name) {
        return suggestions.ignoredNames.indexOf(name) >= 0
    }

    // The next offered row that shows, up (-1) or down (1) from the chosen one.
    function moveSuggestion(step) {
        for (let row = suggestionList.currentIndex + step; row >= 0 && row < suggestions.itemCount(); row += step) {
            if (!isIgnored(suggestions.tagName(row))) {
                suggestionList.currentIndex = row
                return
            }
        }
    }

    // The offered tag chosen with the arrow keys, or the typed text.
    function addChosenOrTyped() {
        const row = suggestionList.currentIndex
        if (suggestionPopup.visible && row >= 0 && !isIgnored(suggestions.tagName(row)))
            addTag(suggestions.tagName(row))
        else
            addTag(input.text)
    }

    // Shows the offered tags while the user types and any of them is not ignored. None is
    // chosen until the arrow keys choose one, so Enter adds what was typed.
    function updateSuggestions() {
        suggestionList.currentIndex = -1
        let shown = false
        for (let row = 0; row < suggestions.itemCount() && !shown; ++row)
            shown = !isIgnored(suggestions.tagName(row))
        if (shown && input.activeFocus && input.text.length > 0)
            suggestionPopup.open()
        else
            suggestionPopup.close()
    }

    objectName: "tagEditor"
    spacing: 4

    TagListBackend {
        id: suggestions
        session: editor.tagsBackend ? editor.tagsBackend.session : null
        filter: input.text
        ignoredNames: editor.tagsBackend ? editor.tagsBackend.tagNames : []
        onFilterChanged: typingPause.restart()
        onTagListLoaded: editor.updateSuggestions()
        onIgnoredNamesChanged: editor.updateSuggestions()
    }

    Timer {
        id: typingPause
        interval: 200
        onTriggered: {
            if (suggestions.filter.length > 0) {
                suggestions.loadTagList()
            } else {
                suggestions.clear()
                editor.updateSuggestions()
            }
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 4
        visible: chips.count > 0

        Repeater {
            id: chips
            model: editor.tagsBackend ? editor.tagsBackend.model : null

            delegate: Rectangle {
                required property var model
                required property int index
                objectName: editor.objectName + ".tag." + index
                implicitWidth: chipRow.implicitWidth + 12
                implicitHeight: 28
                radius: height / 2
                color: model.color

                RowLayout {
                    id: chipRow
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    spacing: 0

                    Label {
                        text: "#" + model.name
                        color: orvoPalette.textColor(model.color)
                        rightPadding: removeButton.visible ? 0 : 10
                    }
                    ToolButton {
                        id: removeButton
                        objectName: editor.objectName + ".tag." + index + ".remove"
                        visible: !editor.readOnly
                        text: "×"
                        Material.foreground: orvoPalette.textColor(model.color)
                        Accessible.name: qsTr("Schlagwort entfernen")
                        Accessible.description: model.name
                        implicitWidth: 28
                        implicitHeight: 28
                        padding: 0
                        onClicked: editor.tagsBackend.removeTag(model.name)
                    }
                }
            }
        }
    }

    TextField {
        id: input
        objectName: editor.objectName + ".input"
        Layout.fillWidth: true
        visible: !editor.readOnly
        enabled: editor.tagsBackend !== null
        placeholderText: qsTr("Schlagwort hinzufügen")
        Accessible.name: placeholderText
        selectByMouse: true
        onAccepted: editor.addChosenOrTyped()
        Keys.onDownPressed: editor.moveSuggestion(1)
        Keys.onUpPressed: editor.moveSuggestion(-1)
        // The offered tags close first; a second Escape goes on to the dialog around.
        Keys.onEscapePressed: {
            if (suggestionPopup.visible)
                suggestionPopup.close()
            else
                event.accepted = false
        }

        Popup {
            id: suggestionPopup
            objectName: editor.objectName + ".suggestions"
            y: input.height
            width: input.width
            height: Math.min(suggestionList.contentHeight, 240) + topPadding + bottomPadding
            padding: 0
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

            Orvo.ListViewLight {
                id: suggestionList
                objectName: editor.objectName + ".suggestions.list"
                anchors.fill: parent
                model: suggestions.model
                Accessible.name: qsTr("Vorschläge")

                delegate: Orvo.ItemDelegate {
                    required property var model
                    objectName: editor.objectName + ".suggestion." + model.name
                    width: ListView.view.width
                    visible: !editor.isIgnored(model.name)
                    height: visible ? implicitHeight : 0
                    // The typing goes on in the field.
                    focusPolicy: Qt.NoFocus
                    text: "#" + model.name
                    Accessible.name: qsTr("Schlagwort %1 hinzufügen").arg(model.name)
                    onClicked: editor.addTag(model.name)
                }
            }
        }
    }
}
