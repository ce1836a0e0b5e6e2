import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../tasks"
import "../users"

// A commissioned offer becomes work on request: first the question whether to make its project
// now, then the form for the person responsible, the colour and the tags of everything made, and
// at the end the made project ("Anzeigen" opens it) or the reason nothing was made.
//
// Controls: "offerProject.question" with ".question.later" and ".question.create";
// "offerProject.form" with ".form.responsible", ".form.color.<colour key>", ".form.tags",
// ".form.cancel", ".form.confirm"; "offerProject.done" with ".done.show", ".done.close" and its
// text ".done.message".
Item {
    id: dialogs

    property var invoice: null
    // The colour picked in the form; transparent for none.
    property color color: "transparent"

    signal openProjectRequested(string guid)

    function ask() {
        question.open()
    }

    // The form's values as the editor takes them: tags and colour only when given.
    function properties() {
        const result = { "responsibleUser": responsible.userGuid }
        if (dialogs.color.a > 0)
            result.color = { "r": dialogs.color.r, "g": dialogs.color.g, "b": dialogs.color.b, "a": dialogs.color.a }
        const named = []
        tags.text.split(",").forEach(function (part) {
            const name = part.trim()
            if (name.length > 0)
                named.push({ "name": name })
        })
        if (named.length > 0)
            result.tags = named
        return result
    }

    function confirm() {
        form.close()
        done.guid = ""
        done.message = ""
        dialogs.invoice.spawnProject(properties())
    }

    Connections {
        target: dialogs.invoice
        function onSpawnedProject(guid) {
            done.guid = guid
            done.message = qsTr("Projekt erstellt")
            done.open()
        }
        function onSpawnFailed(notice) {
            done.guid = ""
            done.message = notice
            done.open()
        }
    }

    OrvoDialog {
        id: question
        objectName: "offerProject.question"
        title: qsTr("Projekt erstellen")
        width: 420

        Label {
            text: qsTr("Möchtest du gleich ein Projekt passend zu diesem Angebot erstellen?")
            wrapMode: Text.WordWrap
            width: question.availableWidth
        }

        footer: DialogButtons {
            Button {
                objectName: "offerProject.question.later"
                text: qsTr("Nicht jetzt")
                Accessible.name: text
                flat: true
                onClicked: question.reject()
            }
            Button {
                objectName: "offerProject.question.create"
                text: qsTr("Projekt erstellen")
                Accessible.name: text
                highlighted: true
                onClicked: {
                    question.close()
                    form.open()
                }
            }
        }
    }

    OrvoDialog {
        id: form
        objectName: "offerProject.form"
        title: qsTr("Projekt erstellen")
        width: 480
        onAboutToShow: {
            responsible.userGuid = orvoSession.loggedInUserGuid
            dialogs.color = "transparent"
            tags.text = ""
        }

        ColumnLayout {
            width: form.availableWidth
            spacing: 8

            UserPicker {
                id: responsible
                objectName: "offerProject.form.responsible"
                label: qsTr("Verantwortliche Person")
                Layout.fillWidth: true
            }
            Label { text: qsTr("Farbe wählen") }
            TaskColorChooser {
                objectName: "offerProject.form.color"
                color: dialogs.color
                onPicked: function (picked) { dialogs.color = picked }
            }
            OrvoTextField {
                id: tags
                objectName: "offerProject.form.tags"
                label: qsTr("Stichworte")
                placeholder: qsTr("durch Kommas getrennt")
                Layout.fillWidth: true
            }
        }

        footer: DialogButtons {
            Button {
                objectName: "offerProject.form.cancel"
                text: qsTr("Abbrechen")
                Accessible.name: text
                flat: true
                onClicked: form.reject()
            }
            Button {
                objectName: "offerProject.form.confirm"
                text: qsTr("Bestätigen")
                Accessible.name: text
                highlighted: true
                onClicked: dialogs.confirm()
            }
        }
    }

    OrvoDialog {
        id: done

        property string guid: ""
        property string message: ""

        objectName: "offerProject.done"
        width: 420
        title: guid !== "" ? qsTr("Projekt erstellt") : qsTr("Projekt nicht erstellt")

        Label {
            objectName: "offerProject.done.message"
            text: done.message
            Accessible.name: text
            wrapMode: Text.WordWrap
            width: done.availableWidth
            color: done.guid !== "" ? Material.foreground : TextColors.error(Material.theme)
        }

        footer: DialogButtons {
            Button {
                objectName: "offerProject.done.close"
                text: qsTr("Schließen")
                Accessible.name: text
                flat: done.guid !== ""
                // Without a project to show, closing is the only answer.
                highlighted: done.guid === ""
                onClicked: done.close()
            }
            Button {
                objectName: "offerProject.done.show"
                text: qsTr("Anzeigen")
                Accessible.name: text
                visible: done.guid !== ""
                highlighted: true
                onClicked: {
                    const guid = done.guid
                    done.close()
                    dialogs.openProjectRequested(guid)
                }
            }
        }
    }
}
