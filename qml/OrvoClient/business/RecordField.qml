import QtQuick 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// One text value of a record row (a business's "city", say), edited in place: what the user
// types goes to the row at once, so the editor turns dirty, and a reload shows the stored text.
// The field is named "<page>.<key>".
OrvoTextField {
    id: field

    property var record: null
    property string key
    property string page: "business"

    objectName: page + "." + key
    Layout.fillWidth: true
    text: record ? record[key] : ""
    enabled: record !== null
    onTextEdited: record[key] = text
}
