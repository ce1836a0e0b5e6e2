import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0 as Orvo
import "effortresult.js" as EffortResult

// What a page does to the efforts of one TimeEffortBackend: correct or record one (EffortEditor,
// with the overlap report above it), delete one after a question, merge two. The lists of a page
// share one instance, so one editor and one question serve them all. Efforts are named by guid;
// the records come from the backend's latest list.
Item {
    id: actions

    property var timeEfforts: null
    property string namePrefix: "efforts"
    // The name of the page's effort editor and the prefix of its controls.
    property string editorName: "effortEditor"
    // The records of TimeEffortBackend.effortList(), latest first.
    property var records: []
    // The German text of the last refused delete or merge; empty otherwise.
    property string errorText: ""

    function refill() {
        records = timeEfforts ? timeEfforts.effortList() : []
    }
    onTimeEffortsChanged: refill()
    Connections {
        target: actions.timeEfforts
        function onLoaded() { actions.refill() }
    }

    function isOwn(record) {
        return record !== null && record !== undefined && record.creatorGuid === orvoSession.loggedInUserGuid
    }
    function indexOf(guid) {
        for (let i = 0; i < records.length; ++i) {
            if (records[i].guid === guid)
                return i
        }
        return -1
    }
    function recordOf(guid) {
        const index = indexOf(guid)
        return index < 0 ? null : records[index]
    }
    // The guid of the next older effort when the user may merge it into this one; empty otherwise.
    function mergeableBelow(guid) {
        const index = indexOf(guid)
        if (index < 0)
            return ""
        const record = records[index]
        const older = records[index + 1]
        return older !== undefined && isOwn(record) && isOwn(older) && !record.running
               && older.contextGuid === record.contextGuid ? older.guid : ""
    }
    function watch(result, failureText) {
        errorText = ""
        EffortResult.settle(orvoSession, result, function (success, reason) {
            if (!success)
                actions.errorText = failureText.arg(reason)
        })
    }

    // Opens the editor on one of the user's own efforts; false for another's or an unknown one.
    function edit(guid) {
        const record = recordOf(guid)
        if (!isOwn(record))
            return false
        editor.openFor(timeEfforts, record)
        return true
    }
    function record() {
        editor.openFor(timeEfforts, null)
    }
    function askDelete(guid) {
        deleteQuestion.effortGuid = guid
        deleteQuestion.open()
    }
    function merge(guid) {
        const older = mergeableBelow(guid)
        if (older.length > 0)
            watch(timeEfforts.mergeEfforts(older, guid), qsTr("Nicht zusammengeführt: %1"))
    }

    // The dialogs hang on the window's overlay, not on this item: a page that goes while one of
    // them is open (the window closes, the editor's object is deleted) would otherwise take the
    // open popup's parent away under it, which crashes the program.
    EffortEditor {
        id: editor
        parent: Overlay.overlay
        namePrefix: actions.editorName
        overlapDialog: overlap
    }
    OverlapDialog {
        id: overlap
        parent: Overlay.overlay
    }

    Dialog {
        id: deleteQuestion
        property string effortGuid
        objectName: actions.namePrefix + ".deleteDialog"
        parent: Overlay.overlay
        title: qsTr("Zeit löschen?")
        modal: true
        anchors.centerIn: Overlay.overlay
        Label { text: qsTr("Die erfasste Zeit wird gelöscht.") }
        footer: Orvo.DialogButtons {
            Button {
                objectName: actions.namePrefix + ".deleteDialog.cancel"
                text: qsTr("Abbrechen")
                Accessible.name: text
                flat: true
                onClicked: deleteQuestion.reject()
            }
            Orvo.Button {
                objectName: actions.namePrefix + ".deleteDialog.confirm"
                text: qsTr("Löschen")
                Accessible.name: text
                highlighted: true
                onClicked: deleteQuestion.accept()
            }
        }
        onAccepted: actions.watch(actions.timeEfforts.deleteEffort(effortGuid), qsTr("Nicht gelöscht: %1"))
    }
}
