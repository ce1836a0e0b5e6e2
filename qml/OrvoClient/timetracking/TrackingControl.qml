import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import "effortresult.js" as EffortResult

// Start and stop of tracking time on whatever a TimeEffortBackend tracks (a task, a project, a
// task under a tag), with today's clock: running while tracked, the day's booked time once stopped. "…" starts with a comment and a tag; a refused
// toggle says why beside the buttons.
RowLayout {
    id: control

    // The backend that toggles; null shows nothing.
    property var timeEfforts: null
    // What is tracked, for the buttons' accessible names.
    property string label
    property string namePrefix

    readonly property bool active: timeEfforts !== null && timeEfforts.active
    // Time was booked today, though none runs now.
    readonly property bool booked: timeEfforts !== null && timeEfforts.durationToday > 0
    property string errorText: ""

    objectName: namePrefix
    spacing: 2
    visible: timeEfforts !== null

    function toggle(comment, tagName) {
        errorText = ""
        EffortResult.settle(orvoSession, control.timeEfforts.toggle(comment, tagName), function (success, reason) {
            if (!success)
                control.errorText = qsTr("Zeiterfassung nicht umgeschaltet: %1").arg(reason)
        })
    }

    // Today's time: running while tracked, and what was booked today once stopped (dimmed).
    Label {
        objectName: control.namePrefix + ".clock"
        visible: control.active || control.booked
        text: visible ? control.timeEfforts.hoursToday + ":" + control.timeEfforts.minutesToday + ":"
                        + control.timeEfforts.secondsToday : ""
        opacity: control.active ? 1 : 0.7
        font.family: "monospace"
    }

    ToolButton {
        objectName: control.namePrefix + ".toggle"
        Accessible.name: control.active ? qsTr("Zeiterfassung für %1 beenden").arg(control.label)
                                        : qsTr("Zeiterfassung für %1 starten").arg(control.label)
        text: control.active ? "■" : "▶"
        onClicked: control.toggle("", "")
    }

    ToolButton {
        id: optionsButton
        objectName: control.namePrefix + ".options"
        Accessible.name: qsTr("Zeiterfassung mit Kommentar und Tag")
        text: "…"
        onClicked: options.open()

        Popup {
            id: options
            objectName: control.namePrefix + ".popup"
            y: optionsButton.height
            focus: true
            onOpened: comment.forceActiveFocus()

            function submit() {
                control.toggle(comment.text.trim(), tag.text.trim())
                comment.clear()
                tag.clear()
                close()
            }

            ColumnLayout {
                TextField {
                    id: comment
                    objectName: control.namePrefix + ".comment"
                    Accessible.name: qsTr("Kommentar")
                    placeholderText: qsTr("Kommentar")
                    Layout.preferredWidth: 240
                    onAccepted: options.submit()
                }
                TextField {
                    id: tag
                    objectName: control.namePrefix + ".tag"
                    Accessible.name: qsTr("Tag")
                    placeholderText: qsTr("Tag")
                    Layout.fillWidth: true
                    onAccepted: options.submit()
                }
                Button {
                    objectName: control.namePrefix + ".submit"
                    text: control.active ? qsTr("Beenden") : qsTr("Starten")
                    Accessible.name: text
                    Layout.alignment: Qt.AlignRight
                    onClicked: options.submit()
                }
            }
        }
    }

    Label {
        objectName: control.namePrefix + ".error"
        Accessible.name: text
        visible: text.length > 0
        text: control.errorText
        color: TextColors.error(Material.theme)
        wrapMode: Text.Wrap
        Layout.maximumWidth: 320
    }
}
