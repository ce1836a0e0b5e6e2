import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// Feedback to the vendor: a message, the user's address for the answer and, unless unticked,
// a picture of the window as it was when the dialog opened (this run's log goes along). Sends
// only with a message and an address; the fields wait while the mail goes out. A sent message
// closes the dialog; a failed one keeps everything for another try. The outcome shows as a toast
// that outlives the dialog.
Item {
    id: feedback

    // Pictures the item (the page that fills the window, made by QML: grabbing needs its
    // engine), then opens the dialog over it.
    function open(pageItem) {
        pageItem.grabToImage(function (result) {
            backend.screenshot = result.image
            dialog.open()
        })
    }

    readonly property bool busy: backend.busyObject.isBusy
    readonly property bool complete: backend.text.length > 0 && backend.sender.length > 0

    FeedbackBackend {
        id: backend
        onSendSuccessful: {
            toast.show(qsTr("Nachricht gesendet! Vielen Dank für ihr feedback!"))
            dialog.close()
        }
        onErrorConnectToHost: toast.show(qsTr("Fehler: Mailserver nicht erreichbar."))
        onErrorLogin: toast.show(qsTr("Fehler: Login am Mailserver fehlgeschlagen."))
        onErrorSendMail: toast.show(qsTr("Fehler: Fehler beim Versand der Mail."))
    }

    OrvoDialog {
        id: dialog
        objectName: "feedback.dialog"
        title: qsTr("Feedback senden")
        width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 32 : 560)
        // Enter sends, except in the message, where it starts a new line.
        enterAccepts: false

        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: dialog.visible && !message.textArea.activeFocus
            onActivated: send.clicked()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            RowLayout {
                spacing: 12
                Layout.fillWidth: true

                OrvoTextArea {
                    id: message
                    objectName: "feedback.message"
                    label: qsTr("Nachricht")
                    placeholder: qsTr("Was möchtest du uns sagen?")
                    enabled: !feedback.busy
                    Layout.fillWidth: true
                    Layout.preferredHeight: 140
                    onTextChanged: backend.text = text
                }

                ImagePainter {
                    objectName: "feedback.preview"
                    image: backend.paintableImage
                    visible: backend.sendScreenshot && backend.screenshotWidth > 0
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 160
                    Layout.preferredHeight: backend.screenshotWidth > 0
                                            ? 160 * backend.screenshotHeight / backend.screenshotWidth : 0
                }
            }

            OrvoTextField {
                objectName: "feedback.sender"
                label: qsTr("Deine E-Mail-Adresse")
                enabled: !feedback.busy
                Layout.fillWidth: true
                onTextChanged: backend.sender = text
            }

            Label {
                objectName: "feedback.hint"
                text: qsTr("Bitte gib eine Nachricht und deine E-Mail-Adresse ein.")
                visible: !feedback.complete
                opacity: 0.7
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            RowLayout {
                Layout.fillWidth: true

                CheckBox {
                    objectName: "feedback.sendScreenshot"
                    text: qsTr("Programmfoto senden")
                    Accessible.name: text
                    enabled: !feedback.busy
                    checked: backend.sendScreenshot
                    onToggled: backend.sendScreenshot = checked
                }
                Item {
                    Layout.fillWidth: true
                }
                BusyIndicator {
                    running: feedback.busy
                    visible: running
                    implicitWidth: 32
                    implicitHeight: 32
                }
                Button {
                    objectName: "feedback.cancel"
                    text: qsTr("Abbrechen")
                    Accessible.name: text
                    flat: true
                    onClicked: dialog.close()
                }
                Button {
                    id: send
                    objectName: "feedback.send"
                    text: qsTr("Senden")
                    Accessible.name: text
                    highlighted: true
                    enabled: feedback.complete && !feedback.busy
                    onClicked: {
                        if (enabled)
                            backend.send()
                    }
                }
            }
        }
    }

    Toast {
        id: toast
        objectName: "feedback.toast"
    }
}
