import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15

// The efforts of a TimeEffortBackend, latest first, refilled after each of its lists. The
// user's own efforts can be corrected, deleted (after a question) and merged with the one
// before them on the same task or project; colleagues' efforts only show. "Zeit nachtragen"
// records a finished effort by hand.
ColumnLayout {
    id: list

    property var timeEfforts: null
    property string namePrefix: "efforts"
    // The page's editor, delete question and merge; the recent-activity list uses them, too.
    readonly property alias actions: actions
    readonly property var records: actions.records
    readonly property alias errorText: actions.errorText

    objectName: namePrefix
    spacing: 2

    function durationText(record) {
        const end = record.running ? new Date() : record.end
        const seconds = Math.max(0, Math.floor((end.getTime() - record.begin.getTime()) / 1000))
        const pad = function (n) { return n < 10 ? "0" + n : String(n) }
        return pad(Math.floor(seconds / 3600)) + ":" + pad(Math.floor(seconds / 60) % 60) + ":" + pad(seconds % 60)
    }

    EffortActions {
        id: actions
        namePrefix: list.namePrefix
        timeEfforts: list.timeEfforts
    }

    RowLayout {
        Layout.fillWidth: true
        Label {
            text: qsTr("Erfasste Zeiten")
            font.bold: true
            Layout.fillWidth: true
        }
        Button {
            objectName: list.namePrefix + ".create"
            text: qsTr("Zeit nachtragen")
            Accessible.name: text
            flat: true
            enabled: list.timeEfforts !== null && list.timeEfforts.sourceObjectGuid.length > 0
            onClicked: actions.record()
        }
    }

    Label {
        objectName: list.namePrefix + ".error"
        Accessible.name: text
        visible: text.length > 0
        text: list.errorText
        color: TextColors.error(Material.theme)
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Repeater {
        model: list.records

        RowLayout {
            id: row
            required property var modelData
            required property int index
            readonly property string rowName: list.namePrefix + ".row." + index
            readonly property bool own: actions.isOwn(modelData)

            objectName: rowName
            Layout.fillWidth: true

            Label {
                objectName: row.rowName + ".range"
                text: Qt.formatDateTime(row.modelData.begin, "dd.MM.yyyy hh:mm") + " – "
                      + (row.modelData.running ? qsTr("läuft") : Qt.formatDateTime(row.modelData.end, "hh:mm"))
            }
            Label {
                objectName: row.rowName + ".duration"
                text: list.durationText(row.modelData)
                font.family: "monospace"
            }
            Label {
                objectName: row.rowName + ".description"
                text: row.modelData.annotation + (row.modelData.tag.length > 0 ? " #" + row.modelData.tag : "")
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: row.rowName + ".edit"
                visible: row.own
                text: "✎"
                Accessible.name: qsTr("Zeit bearbeiten")
                onClicked: actions.edit(row.modelData.guid)
            }
            ToolButton {
                objectName: row.rowName + ".merge"
                visible: actions.mergeableBelow(row.modelData.guid).length > 0
                text: "⇣"
                Accessible.name: qsTr("Mit der Zeit darunter zusammenführen")
                onClicked: actions.merge(row.modelData.guid)
            }
            ToolButton {
                objectName: row.rowName + ".delete"
                visible: row.own
                text: "✕"
                Accessible.name: qsTr("Zeit löschen")
                onClicked: actions.askDelete(row.modelData.guid)
            }
        }
    }
}
