import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// One invoice number template, in its display words ("[[ Laufnummer ]]-[[ Jahr ]]"): a field to
// edit it with a delete button ("edit"), or, read-only, a row to pick it ("view").
//
// Controls: "<name>.field", "<name>.remove" (edit); "<name>.pick" (view).
FocusScope {
    id: row

    property NumberTemplate numberTemplate: null
    property bool readonly: false
    // Prefix of the controls' objectNames.
    property string name: "numberTemplate"

    signal removeNumberTemplate()
    signal clicked()

    state: numberTemplate === null ? "" : (readonly ? "view" : "edit")
    implicitWidth: state === "edit" ? editRow.implicitWidth : (state === "view" ? 400 : 0)
    implicitHeight: state === "edit" ? editRow.implicitHeight : (state === "view" ? pick.implicitHeight : 0)

    states: [
        State { name: "edit"; PropertyChanges { target: editRow; visible: true } },
        State { name: "view"; PropertyChanges { target: pick; visible: true } }
    ]

    RowLayout {
        id: editRow
        visible: false
        spacing: 12

        TextField {
            id: field
            objectName: row.name + ".field"
            Accessible.name: placeholderText
            placeholderText: qsTr("Nummernvorlage")
            selectByMouse: true
            text: row.numberTemplate ? row.numberTemplate.translatedString : ""
            focus: true
            Layout.preferredWidth: 300
            // A new template comes filled in: typing replaces it, as a new tax's rate does.
            onActiveFocusChanged: if (activeFocus) selectAll()
            onEditingFinished: if (row.numberTemplate) row.numberTemplate.translatedString = text
            Component.onCompleted: if (row.activeFocus) forceActiveFocus()
        }

        ToolButton {
            objectName: row.name + ".remove"
            Accessible.name: qsTr("Nummernvorlage löschen")
            icon.source: "qrc:/OrvoClientMaterial/icons/community/delete-outline.svg"
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            onClicked: row.removeNumberTemplate()
        }
    }

    ItemDelegate {
        id: pick
        objectName: row.name + ".pick"
        visible: false
        width: 400
        text: row.numberTemplate ? row.numberTemplate.translatedString : ""
        Accessible.name: text
        contentItem: Label {
            text: pick.text
            wrapMode: Text.WrapAnywhere
        }
        onClicked: row.clicked()
    }
}
