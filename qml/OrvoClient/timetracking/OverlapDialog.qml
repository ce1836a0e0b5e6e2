import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// Why a create or move was refused: the user's efforts in the way, one card per task with its
// efforts as bars on one shared time axis (the span of all of them) and their times.
Dialog {
    id: dialog

    // The TimeEffortBlockingError of the refusing backend.
    property var blockingError: null

    objectName: "overlap.dialog"
    title: qsTr("Fehler: Zeit kann nicht überlappend erfasst werden!")
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, parent ? parent.width - 48 : 560)
    closePolicy: Popup.CloseOnEscape

    function timeText(seconds) {
        return Qt.formatDateTime(new Date(seconds * 1000), "dd.MM.yyyy hh:mm")
    }

    footer: DialogButtons {
        Button {
            objectName: "overlap.close"
            text: qsTr("Schließen")
            Accessible.name: text
            highlighted: true
            onClicked: dialog.reject()
        }
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8

        Label {
            objectName: "overlap.empty"
            visible: !dialog.blockingError || dialog.blockingError.blockingTasks.count === 0
            text: qsTr("Die Zeit überschneidet sich mit anderen erfassten Zeiten.")
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Repeater {
            model: dialog.blockingError ? dialog.blockingError.blockingTasks : null

            Frame {
                id: card
                required property var object
                required property int index
                objectName: "overlap.task." + index
                Layout.fillWidth: true

                OrvoEntity {
                    id: task
                    session: orvoSession
                    propertyNames: ["name"]
                    guid: card.object.guid
                }

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right

                    Label {
                        objectName: card.objectName + ".name"
                        text: task.values.name !== undefined ? task.values.name : ""
                        font.bold: true
                    }

                    Repeater {
                        id: bars
                        model: card.object.blockingEfforts
                        // The axis of the card: from the first begin to the last end.
                        property real first: 0
                        property real last: 1

                        function span() {
                            let lo = Infinity, hi = -Infinity
                            for (let i = 0; i < count; ++i) {
                                const bar = itemAt(i)
                                if (!bar)
                                    continue
                                lo = Math.min(lo, bar.object.beginTimestamp)
                                hi = Math.max(hi, bar.object.endTimestamp)
                            }
                            if (lo < hi) {
                                first = lo
                                last = hi
                            }
                        }
                        onItemAdded: Qt.callLater(span)

                        ColumnLayout {
                            required property var object
                            required property int index
                            objectName: card.objectName + ".effort." + index
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                text: dialog.timeText(object.beginTimestamp) + " – "
                                      + dialog.timeText(object.endTimestamp)
                            }
                            Item {
                                Layout.fillWidth: true
                                implicitHeight: 8
                                Rectangle {
                                    readonly property real scale: parent.width / Math.max(1, bars.last - bars.first)
                                    x: (object.beginTimestamp - bars.first) * scale
                                    width: Math.max(2, (object.endTimestamp - object.beginTimestamp) * scale)
                                    height: parent.height
                                    radius: 2
                                    color: TextColors.error(Material.theme)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
