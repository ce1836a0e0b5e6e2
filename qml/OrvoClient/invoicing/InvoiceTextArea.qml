import QtQuick 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// A longer text of an invoice record (payment terms, an offer's validity), written into the
// editor's private record as it is typed.
OrvoTextArea {
    id: area

    property var record: null
    property string key

    Layout.fillWidth: true
    Layout.preferredHeight: 96
    placeholder: label
    text: record ? record[key] : ""
    enabled: record !== null
    textArea.onTextChanged: {
        if (area.record && area.record[area.key] !== area.text)
            area.record[area.key] = area.text
    }
}
