import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15

// A date and time typed as "16.12.2026 09:30", with the reason below it when the input was not
// taken; typing clears the reason.
ColumnLayout {
    id: field

    property string name
    property string accessibleName
    property alias text: input.text
    property string message: ""

    signal accepted()

    function forceActiveFocus() { input.forceActiveFocus() }

    spacing: 2

    TextField {
        id: input
        objectName: field.name
        Accessible.name: field.accessibleName
        placeholderText: qsTr("TT.MM.JJJJ hh:mm")
        Layout.preferredWidth: 200
        onAccepted: field.accepted()
        onTextEdited: field.message = ""
    }
    Label {
        objectName: field.name + ".message"
        Accessible.name: text
        visible: text.length > 0
        text: field.message
        color: TextColors.error(Material.theme)
        wrapMode: Text.Wrap
        Layout.maximumWidth: 260
    }
}
