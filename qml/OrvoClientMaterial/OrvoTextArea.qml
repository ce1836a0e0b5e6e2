import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// The one multi-line text field of every editor (descriptions, notes, messages): scrolls when
// the text grows, wraps words, and keeps its label as the accessible name. While it has the
// focus, words that neither the German nor the English dictionary knows are drawn in red; the
// context menu (right click or the menu key) offers corrections from both, each labelled with
// its language, for the unknown word there or for the selection.
ScrollView {
    id: view

    property string label
    property alias text: area.text
    property alias placeholder: area.placeholderText
    property alias readOnly: area.readOnly
    property alias textArea: area

    // Every key pressed in the field, before the field handles it: a user sets event.accepted to
    // take the key (a completion list takes Enter and Tab while it is open).
    signal keyPressed(var event)

    clip: true
    // The text wraps at whatever width the field gets, so the field's natural width is that of an
    // empty field, not its text's. Taken from the text, the width went round: the view as wide as
    // its wrapped text, the text wrapped as wide as the view, each change asking for the other.
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            area.implicitBackgroundWidth + area.leftInset + area.rightInset + leftPadding + rightPadding)
    Layout.minimumHeight: 96

    // Whether the text is higher than the box, so that the box has something to scroll.
    readonly property bool overflows: contentHeight > availableHeight

    // The Flickable of the page around the field (not the field's own); null when there is none.
    function pageFlickable() {
        for (let item = view.parent; item; item = item.parent) {
            if (item.contentY !== undefined && typeof item.flick === "function")
                return item
        }
        return null
    }

    TextArea {
        id: area
        objectName: view.objectName + ".text"
        Accessible.name: view.label
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        persistentSelection: true

        Keys.onPressed: view.keyPressed(event)
        Keys.onMenuPressed: {
            var rect = area.positionToRectangle(area.cursorPosition)
            spellingMenu.offer(area.cursorPosition, rect.x, rect.y + rect.height)
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            cursorShape: Qt.IBeamCursor
            onClicked: spellingMenu.offer(area.positionAt(mouse.x, mouse.y), mouse.x, mouse.y)
            // A text that fits its box has nothing to scroll: the wheel scrolls the page around
            // it, as over any other field. Left to the box, the wheel moved nothing.
            onWheel: function (wheel) {
                const page = view.overflows ? null : view.pageFlickable()
                if (!page) {
                    wheel.accepted = false
                    return
                }
                const most = Math.max(0, page.contentHeight - page.height)
                page.contentY = Math.max(0, Math.min(most, page.contentY - wheel.angleDelta.y / 120 * 48))
            }
        }

        SpellcheckBackend {
            id: spellcheck
            textDocument: area.textDocument
            // The menu takes the focus while it is open; the word it corrects stays red meanwhile.
            enabled: (area.activeFocus || spellingMenu.visible) && !area.readOnly
        }

        Menu {
            id: spellingMenu
            objectName: view.objectName + ".spelling"

            // What a chosen suggestion replaces.
            property int replaceBegin: 0
            property int replaceEnd: 0
            property var suggestions: []

            // The selection when the position lies in it, else the unknown word at the position
            // without the punctuation around it; opens only when there is something to correct.
            function offer(position, x, y) {
                if (area.readOnly)
                    return
                var begin, end
                if (area.selectionStart !== area.selectionEnd
                        && position >= area.selectionStart && position <= area.selectionEnd) {
                    begin = area.selectionStart
                    end = area.selectionEnd
                } else {
                    var range = spellcheck.wordRange(area.text, position)
                    var token = area.text.substring(range.begin, range.end)
                    var core = /^[^A-Za-z\u00c0-\u017e0-9]*([\s\S]*?)[^A-Za-z\u00c0-\u017e0-9]*$/.exec(token)[1]
                    if (core.length === 0 || spellcheck.isWordOk(core))
                        return
                    begin = range.begin + token.indexOf(core)
                    end = begin + core.length
                    area.cursorPosition = position
                }
                replaceBegin = begin
                replaceEnd = end
                suggestions = spellcheck.suggestions(area.text.substring(begin, end))
                popup(area, x, y)
            }

            function replaceWith(word) {
                area.remove(replaceBegin, replaceEnd)
                area.insert(replaceBegin, word)
                area.cursorPosition = replaceBegin + word.length
                area.forceActiveFocus()
            }

            Instantiator {
                model: spellingMenu.suggestions
                delegate: MenuItem {
                    required property var modelData
                    required property int index
                    objectName: view.objectName + ".suggestion." + index
                    text: modelData.text + "  " + modelData.lang
                    Accessible.name: text
                    onTriggered: spellingMenu.replaceWith(modelData.text)
                }
                onObjectAdded: spellingMenu.insertItem(index, object)
                onObjectRemoved: spellingMenu.removeItem(object)
            }

            MenuItem {
                objectName: view.objectName + ".noSuggestions"
                text: qsTr("Keine Vorschläge")
                Accessible.name: text
                enabled: false
                visible: spellingMenu.suggestions.length === 0
                height: visible ? implicitHeight : 0
            }
        }
    }
}
