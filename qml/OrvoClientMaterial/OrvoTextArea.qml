import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The one multi-line text field of every editor (descriptions, notes, messages): scrolls when
// the text grows, wraps words, and keeps its label as the accessible name. Spell checking
// joins it here.
ScrollView {
    id: view

    property string label
    property alias text: area.text
    property alias placeholder: area.placeholderText
    property alias readOnly: area.readOnly
    property alias textArea: area

    clip: true
    Layout.minimumHeight: 96

    TextArea {
        id: area
        objectName: view.objectName + ".text"
        Accessible.name: view.label
        wrapMode: TextEdit.Wrap
        selectByMouse: true
        persistentSelection: true
    }
}
