import QtQuick 2.15
import QtQuick.Controls 2.15

// A modal dialog that accepts with Enter and closes with Escape, centred over the window.
Dialog {
    id: dialog
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape

    // Enter accepts unless the dialog says otherwise (a dialog with a choice of three
    // handles it itself).
    property bool enterAccepts: true

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible && dialog.enterAccepts
        onActivated: dialog.accept()
    }
}
