import QtQuick 2.15
import QtQuick.Controls 2.15

// A modal dialog that accepts with Enter and closes with Escape, centred over the window.
Dialog {
    id: dialog
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape

    // Enter submits unless the dialog says otherwise (a dialog with a choice of three
    // handles it itself).
    property bool enterAccepts: true

    // What Enter does: accepts. A dialog that checks its fields first declares its own submit()
    // and closes itself once they pass; its button calls submit() too, instead of accepting.
    // Accepting closes the dialog, and opening it again to show a refusal would run its opening
    // (focus, transition) once more under the user's hands.
    function submit() {
        accept()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible && dialog.enterAccepts
        onActivated: dialog.submit()
    }
}
