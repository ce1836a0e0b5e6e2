import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The window's answers to the working copies' questions: whether to load a changed copy over
// anew, to upload what changed here, to download what changed on the server, and which side wins
// a conflict. Each question is taken at once and asked in one dialog, one after the other; the
// answer finishes the question's reply, and closing the dialog answers "no". After a yes the
// outcome of the work shows: a notice, or a dialog that holds the periodic check back until the
// user has read it.
Item {
    id: questions

    readonly property LocalFileStorage storage: orvoSession.localFileStorage

    // Questions not answered yet: {kind, reply, process, names}; the first one is shown.
    property var pending: []
    readonly property var current: pending.length > 0 ? pending[0] : null

    // The dialog's title and buttons of each kind; "answer" is what the reply gets: true for yes,
    // false for no, a text for the conflict's choice. The buttons stand in this order, the
    // "primary" one (the yes) last and highlighted; a conflict's two sides weigh the same.
    readonly property var kinds: ({
        "overwrite": {
            title: qsTr("Konflikt festgestellt"),
            text: qsTr("Diese Datei wurde auf diesem Rechner geändert:"),
            buttons: [{ name: "openLocal", text: qsTr("Lokale Kopie öffnen"), answer: false },
                      { name: "download", text: qsTr("Vom Server Laden"), answer: true, primary: true }]
        },
        "download": {
            title: qsTr("Remote-Änderungen festgestellt"),
            text: qsTr("Diese Dateien wurden auf dem Server geändert:"),
            buttons: [{ name: "later", text: qsTr("Später"), answer: false },
                      { name: "now", text: qsTr("Jetzt synchronisieren"), answer: true, primary: true }]
        },
        "upload": {
            title: qsTr("Lokale Änderungen festgestellt"),
            text: qsTr("Diese Dateien wurden auf diesem Rechner geändert:"),
            buttons: [{ name: "later", text: qsTr("Später"), answer: false },
                      { name: "now", text: qsTr("Jetzt synchronisieren"), answer: true, primary: true }]
        },
        "conflict": {
            title: qsTr("Versionskonflikt"),
            text: qsTr("Diese Datei wurde hier und auf dem Server geändert:"),
            buttons: [{ name: "ignore", text: qsTr("Ignorieren"), answer: false },
                      { name: "download", text: qsTr("Vom Server Laden"), answer: "download" },
                      { name: "upload", text: qsTr("Meine Version Hochladen"), answer: "upload" }]
        }
    })

    function namesOf(entries) {
        return entries.map(function (entry) { return entry.name })
    }

    function ask(kind, reply, process, entries, event) {
        event.setSuccess()
        pending = pending.concat([{ kind: kind, reply: reply, process: process, names: namesOf(entries) }])
        if (!dialog.visible)
            dialog.open()
    }

    // Finishes the shown question's reply with answer and goes on to the next question.
    function answer(value) {
        const question = current
        if (!question)
            return
        pending = pending.slice(1)
        if (typeof value === "string") {
            question.reply.jsonResult = value
            question.reply.setSuccess()
        } else if (value === true) {
            question.reply.setSuccess()
        }
        if (value === true && question.process)
            follow(question.kind, question.process)
        question.reply.setFinished()
        dialog.close()
        if (pending.length > 0)
            dialog.open()
    }

    // The outcome of the work a yes started.
    function follow(kind, process) {
        process.finishedChanged.connect(function () {
            if (process.success) {
                notice.show(qsTr("Änderungen synchronisiert"))
                return
            }
            const stillOpen = kind === "overwrite" || (kind === "download" && process.jsonError === "fail_move_to_legacy")
            failedDialog.show(stillOpen ? qsTr("Die Datei scheint noch in einem Programm geöffnet zu sein. Schließe sie und versuche es noch einmal.")
                                        : qsTr("Die Synchronisierung ist fehlgeschlagen."))
        })
    }

    // Questions of a session that ended go unanswered: the next login asks anew.
    Connections {
        target: orvoSession
        function onSigLoggedOut() {
            const open = questions.pending
            questions.pending = []
            dialog.close()
            open.forEach(function (question) { question.reply.setFinished() })
        }
    }

    Connections {
        target: questions.storage
        function onQueryDownloadOverwrite(reply, process, entry, event) {
            questions.ask("overwrite", reply, process, [entry], event)
        }
        function onQueryDownloadRemoteChange(reply, process, entries, event) {
            questions.ask("download", reply, process, entries, event)
        }
        function onQueryUploadLocalChange(reply, process, entries, event) {
            questions.ask("upload", reply, process, entries, event)
        }
        function onQueryConflictChange(reply, entry, event) {
            questions.ask("conflict", reply, null, [entry], event)
        }
    }

    OrvoDialog {
        id: dialog
        objectName: "sync.dialog"
        title: questions.current ? questions.kinds[questions.current.kind].title : ""
        enterAccepts: false
        width: 440

        // Escape or a click beside it: no, or later.
        onRejected: questions.answer(false)

        ColumnLayout {
            anchors.fill: parent
            spacing: 4
            Label {
                objectName: "sync.dialog.text"
                text: questions.current ? questions.kinds[questions.current.kind].text : ""
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Repeater {
                model: questions.current ? questions.current.names : []
                delegate: Label {
                    required property var modelData
                    required property int index
                    objectName: "sync.dialog.file." + index
                    // Names others chose show as written, never as markup.
                    textFormat: Text.PlainText
                    text: modelData
                    font.bold: true
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
            }
        }

        footer: DialogButtons {
            Repeater {
                model: questions.current ? questions.kinds[questions.current.kind].buttons : []
                delegate: Button {
                    required property var modelData
                    objectName: "sync.dialog." + modelData.name
                    text: modelData.text
                    Accessible.name: text
                    highlighted: modelData.primary === true
                    flat: !highlighted
                    onClicked: questions.answer(modelData.answer)
                }
            }
        }
    }

    OrvoDialog {
        id: failedDialog
        objectName: "sync.failed"
        title: qsTr("Das hat nicht funktioniert")
        width: 420

        // The periodic check waits while this shows: it would only fail again.
        property bool holding: false

        function show(message) {
            failedText.text = message
            if (!holding) {
                holding = true
                questions.storage.busyObject.busy()
            }
            open()
        }

        onClosed: {
            if (holding) {
                holding = false
                questions.storage.busyObject.idle()
            }
        }

        Label {
            id: failedText
            objectName: "sync.failed.text"
            wrapMode: Text.WordWrap
            width: failedDialog.availableWidth
        }

        footer: DialogButtons {
            Button {
                objectName: "sync.failed.ok"
                text: qsTr("Ok")
                Accessible.name: text
                highlighted: true
                onClicked: failedDialog.close()
            }
        }
    }

    Toast {
        id: notice
        objectName: "sync.notice"
    }
}
