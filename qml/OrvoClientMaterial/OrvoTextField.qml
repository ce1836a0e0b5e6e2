import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A one-line text field with its label above and its input message below. The field itself is
// the control (objectName and Accessible.name are its own), so tests and screen readers reach
// it directly.
TextField {
    id: field

    // The German label; also the accessible name.
    property string label
    property alias placeholder: field.placeholderText
    // Bad input, as a German sentence; empty while the input is fine.
    property alias message: messageLabel.text

    Accessible.name: label
    Layout.topMargin: caption.implicitHeight
    Layout.bottomMargin: messageLabel.visible ? messageLabel.implicitHeight : 0
    selectByMouse: true

    Label {
        id: caption
        text: field.label
        font.pixelSize: 12
        opacity: 0.7
        anchors.bottom: field.top
        anchors.left: field.left
    }

    FieldMessage {
        id: messageLabel
        objectName: field.objectName + ".message"
        anchors.top: field.bottom
        anchors.left: field.left
        width: field.width
    }
}
