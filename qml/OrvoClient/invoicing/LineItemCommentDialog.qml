import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The comment of a line, Markdown, with a preview; "Setzen" writes it to the line.
OrvoDialog {
    id: dialog

    property LineItem line: null
    property string name: "commentDialog"

    function edit() {
        comment.text = dialog.line ? dialog.line.description : ""
        open()
    }

    objectName: name
    title: qsTr("Zeile kommentieren")
    width: 520
    // Enter makes a new paragraph here.
    enterAccepts: false
    onAccepted: dialog.line.description = comment.text

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8

        OrvoTextArea {
            id: comment
            objectName: dialog.name + ".text"
            label: qsTr("Kommentar")
            Layout.fillWidth: true
            Layout.preferredHeight: 140
        }
        MarkdownText {
            objectName: dialog.name + ".preview"
            label: qsTr("Vorschau")
            markdown: comment.text
            visible: comment.text !== ""
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        Button {
            objectName: dialog.name + ".cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: dialog.name + ".accept"
            text: qsTr("Setzen")
            Accessible.name: text
            highlighted: true
            onClicked: dialog.accept()
        }
    }
}
