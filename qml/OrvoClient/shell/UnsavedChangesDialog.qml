import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClientMaterial 1.0

// Lists the editors with unsaved changes before a logout or closing the window: "Speichern"
// goes on only once every save succeeded (a failed one stays listed with its error),
// "Verwerfen" drops the changes and goes on, "Abbrechen" stays.
OrvoDialog {
    id: dialog
    objectName: "unsaved.dialog"
    title: qsTr("Ungespeicherte Änderungen")
    enterAccepts: false
    width: 420

    // [{editor, error}] of the editors still modified.
    property var rows: []
    property var proceed: null
    property int pendingSaves: 0

    function ask(editors, then) {
        rows = editors.map(function (e) { return { editor: e, error: "" } })
        proceed = then
        pendingSaves = 0
        open()
    }

    function goOn() {
        var next = proceed
        proceed = null
        close()
        if (next)
            next()
    }

    function saveAll() {
        var current = rows
        pendingSaves = current.length
        var failed = []
        current.forEach(function (row) {
            var result = row.editor.save()
            var settle = function () {
                if (!result.success)
                    failed.push({ editor: row.editor, error: errorText(result) })
                if (--dialog.pendingSaves === 0) {
                    if (failed.length === 0)
                        dialog.goOn()
                    else
                        dialog.rows = failed
                }
            }
            // AsyncResult has a property and a signal named "finished": watch the property.
            if (result.finished === true)
                settle()
            else
                result.finishedChanged.connect(settle)
        })
    }

    // A text as the editor gave it, a response code as the session words it.
    function errorText(result) {
        var error = result.jsonError
        if (typeof error === "string" && error.length > 0)
            return error
        if (typeof error === "number" && error !== 0)
            return orvoSession.responseText(error)
        return qsTr("Speichern fehlgeschlagen.")
    }

    function discardAll() {
        rows.forEach(function (row) { row.editor.discard() })
        goOn()
    }

    onRejected: proceed = null

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            text: qsTr("Diese Änderungen sind noch nicht gespeichert:")
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Repeater {
            model: dialog.rows
            delegate: ColumnLayout {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Label {
                    objectName: "unsaved.title" + index
                    text: modelData.editor.title
                    font.bold: true
                }
                FieldMessage {
                    objectName: "unsaved.error" + index
                    text: modelData.error
                    Layout.fillWidth: true
                }
            }
        }
    }

    // Discarding loses work: it stands apart at the left, away from "Speichern".
    footer: DialogButtons {
        leading: Button {
            objectName: "unsaved.discard"
            text: qsTr("Verwerfen")
            Accessible.name: text
            flat: true
            enabled: dialog.pendingSaves === 0
            onClicked: dialog.discardAll()
        }
        Button {
            objectName: "unsaved.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "unsaved.save"
            text: qsTr("Speichern")
            Accessible.name: text
            highlighted: true
            enabled: dialog.pendingSaves === 0
            onClicked: dialog.saveAll()
        }
    }
}
