import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import "../timetracking/effortresult.js" as EffortResult

// One tag of an active task as a chip: the tag's name, a button that starts or stops tracking
// time on the task under this tag, and while it runs, today's time as "hh:mm:ss". A refused
// toggle says why inside the chip.
Frame {
    id: chip

    required property var tagObject
    required property var timeEfforts
    required property int index
    property string namePrefix

    readonly property string tagName: tagObject ? tagObject.name : ""
    property string errorText: ""

    function toggle() {
        errorText = ""
        EffortResult.settle(orvoSession, timeEfforts.toggle(), function (success, reason) {
            if (!success)
                chip.errorText = qsTr("Zeiterfassung nicht umgeschaltet: %1").arg(reason)
        })
    }

    objectName: namePrefix
    Accessible.name: tagName
    padding: 2
    leftPadding: 8

    background: Rectangle {
        radius: height / 2
        color: "transparent"
        border.color: chip.timeEfforts.active ? chip.Material.accent : chip.Material.foreground
        border.width: 1
    }

    RowLayout {
        spacing: 2

        Label {
            objectName: chip.namePrefix + ".name"
            text: "#" + chip.tagName
        }

        Label {
            objectName: chip.namePrefix + ".clock"
            visible: chip.timeEfforts.active
            text: chip.timeEfforts.hoursToday + ":" + chip.timeEfforts.minutesToday + ":"
                  + chip.timeEfforts.secondsToday
            font.family: "monospace"
        }

        ToolButton {
            objectName: chip.namePrefix + ".track"
            Accessible.name: chip.timeEfforts.active ? qsTr("Zeiterfassung für %1 beenden").arg(chip.tagName)
                                                     : qsTr("Zeiterfassung für %1 starten").arg(chip.tagName)
            text: chip.timeEfforts.active ? "■" : "▶"
            enabled: chip.tagObject !== null
            onClicked: chip.toggle()
        }

        Label {
            objectName: chip.namePrefix + ".error"
            Accessible.name: text
            visible: text.length > 0
            text: chip.errorText
            color: TextColors.error(Material.theme)
        }
    }
}
