import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import "effortresult.js" as EffortResult

// The efforts of a TimeEffortBackend, latest first, refilled after each of its lists. The
// user's own efforts can be corrected, deleted (after a question) and merged with the one
// before them on the same task or project; colleagues' efforts only show. "Zeit nachtragen"
// records a finished effort by hand.
ColumnLayout {
    id: list

    property var timeEfforts: null
    property string namePrefix: "efforts"
    // The records of TimeEffortBackend.effortList().
    property var records: []
    property string errorText: ""

    objectName: namePrefix
    spacing: 2

    function refill() {
        records = timeEfforts ? timeEfforts.effortList() : []
    }
    onTimeEffortsChanged: refill()
    Connections {
        target: list.timeEfforts
        function onLoaded() { list.refill() }
    }

    function isOwn(record) {
        return record.creatorGuid === orvoSession.loggedInUserGuid
    }
    // The next older record, when the user may merge it into this one.
    function mergeableBelow(index) {
        const record = records[index]
        const older = records[index + 1]
        return older !== undefined && isOwn(record) && isOwn(older) && !record.running
               && older.contextGuid === record.contextGuid
    }
    function watch(result, failureText) {
        errorText = ""
        EffortResult.settle(orvoSession, result, function (success, reason) {
            if (!success)
                list.errorText = failureText.arg(reason)
        })
    }
    function durationText(record) {
        const end = record.running ? new Date() : record.end
        const seconds = Math.max(0, Math.floor((end.getTime() - record.begin.getTime()) / 1000))
        const pad = function (n) { return n < 10 ? "0" + n : String(n) }
        return pad(Math.floor(seconds / 3600)) + ":" + pad(Math.floor(seconds / 60) % 60) + ":" + pad(seconds % 60)
    }

    EffortEditor {
        id: editor
        overlapDialog: overlap
    }
    OverlapDialog { id: overlap }

    Dialog {
        id: deleteQuestion
        property string effortGuid
        objectName: list.namePrefix + ".deleteDialog"
        title: qsTr("Zeit löschen?")
        modal: true
        anchors.centerIn: Overlay.overlay
        Label { text: qsTr("Die erfasste Zeit wird gelöscht.") }
        footer: DialogButtonBox {
            Button {
                objectName: list.namePrefix + ".deleteDialog.cancel"
                text: qsTr("Abbrechen")
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: list.namePrefix + ".deleteDialog.confirm"
                text: qsTr("Löschen")
                Accessible.name: text
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: list.watch(list.timeEfforts.deleteEffort(effortGuid), qsTr("Nicht gelöscht: %1"))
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
            onClicked: editor.openFor(list.timeEfforts, null)
        }
    }

    Label {
        objectName: list.namePrefix + ".error"
        Accessible.name: text
        visible: text.length > 0
        text: list.errorText
        color: Material.color(Material.Red)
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
            readonly property bool own: list.isOwn(modelData)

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
                onClicked: editor.openFor(list.timeEfforts, row.modelData)
            }
            ToolButton {
                objectName: row.rowName + ".merge"
                visible: list.mergeableBelow(row.index)
                text: "⇣"
                Accessible.name: qsTr("Mit der Zeit darunter zusammenführen")
                onClicked: list.watch(list.timeEfforts.mergeEfforts(list.records[row.index + 1].guid,
                                                                    row.modelData.guid),
                                      qsTr("Nicht zusammengeführt: %1"))
            }
            ToolButton {
                objectName: row.rowName + ".delete"
                visible: row.own
                text: "✕"
                Accessible.name: qsTr("Zeit löschen")
                onClicked: {
                    deleteQuestion.effortGuid = row.modelData.guid
                    deleteQuestion.open()
                }
            }
        }
    }
}
