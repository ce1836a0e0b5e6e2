import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// The tags of an event as words: each with a button that takes it off, and a field whose text
// becomes a tag with Enter. A word is listed once.
ColumnLayout {
    id: list

    property var tags: []
    property bool readOnly: false
    // Enter in the field adds a tag; the editor leaves that key to it meanwhile.
    readonly property bool typing: tagField.activeFocus

    function add(text) {
        const tag = text.trim()
        if (tag !== "" && tags.indexOf(tag) < 0)
            tags = tags.concat([tag])
    }

    objectName: "tags"
    spacing: 2

    Flow {
        spacing: 4
        Layout.fillWidth: true

        Repeater {
            model: list.tags

            Button {
                required property string modelData
                required property int index
                objectName: list.objectName + ".tag." + index
                text: modelData + (list.readOnly ? "" : "  \u2715")
                Accessible.name: list.readOnly ? modelData : qsTr("Schlagwort %1 entfernen").arg(modelData)
                flat: true
                enabled: !list.readOnly
                onClicked: list.tags = list.tags.filter(function (tag) { return tag !== modelData })
            }
        }
    }

    OrvoTextField {
        id: tagField
        objectName: list.objectName + ".field"
        label: qsTr("Schlagwort hinzufügen")
        visible: !list.readOnly
        Layout.fillWidth: true
        // Enter adds the word here and does not save the whole event.
        Keys.onReturnPressed: {
            list.add(text)
            clear()
        }
        Keys.onEnterPressed: {
            list.add(text)
            clear()
        }
    }
}
