import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo

// A task's description: the text to edit (not for readers) and its Markdown preview.
ColumnLayout {
    id: description

    property TaskOverviewBackend overview: null
    property bool readOnly: true

    spacing: 8

    Label { text: qsTr("Beschreibung"); font.bold: true }
    Orvo.OrvoTextArea {
        id: explanation
        objectName: "task.explanation"
        label: qsTr("Beschreibung")
        visible: !description.readOnly
        text: description.overview ? description.overview.annotation : ""
        Layout.fillWidth: true
        Layout.preferredHeight: 120
        Connections {
            target: explanation.textArea
            function onTextChanged() {
                if (explanation.textArea.activeFocus && description.overview
                        && description.overview.annotation !== explanation.text)
                    description.overview.annotation = explanation.text
            }
        }
    }
    Orvo.MarkdownText {
        objectName: "task.explanation.preview"
        label: qsTr("Vorschau")
        markdown: description.overview ? description.overview.annotation : ""
        Layout.fillWidth: true
    }
}
