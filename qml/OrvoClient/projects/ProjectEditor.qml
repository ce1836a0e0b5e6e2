import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../framework"

// The editor of one project (an OpenProject): "Speichern", "Verwerfen" and "Schließen" above
// the project's parts, each part a tab. Nothing is sent while a field holds input it cannot
// read (a blank name, a date or duration not understood); the field says why. A refused save
// keeps every typed value and shows the server's reason. Without write access the fields only
// show.
//
// Controls: "projectEditor.save", "projectEditor.discard", "projectEditor.close",
// "projectEditor.error", the parts' tabs "projectEditor.tab.<part>", and the overview's fields
// "project.<field>".
Flickable {
    id: editor

    // The OpenProject shown; null shows nothing.
    property var openProject: null
    readonly property ProjectOverviewBackend overview: openProject ? openProject.overviewBackend : null
    // Writing needs the account's right to write projects and write access to this project.
    readonly property bool readOnly: !openProject || !openProject.writeAccess || !orvoSession.accessWriteProject
    // The German text of the last failed save; empty otherwise.
    readonly property alias errorText: error.text

    // The user closes the editor; the page asks about unsaved changes first.
    signal closeRequested()
    // The user drops the changes; the page knows how this editor reloads.
    signal discardRequested()

    objectName: "projectEditor"
    // The layout's height, not its implicit height: asking the layout inside this binding
    // re-ran the binding whenever the wrapped error text appeared.
    contentHeight: content.height + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    function save() {
        error.text = ""
        if (!overviewForm.inputAcceptable())
            return
        const result = editor.openProject.save()
        const settle = function () {
            if (!result.success)
                error.text = qsTr("Das Projekt wurde nicht gespeichert: %1").arg(refusalText(result.jsonError))
        }
        // AsyncResult has a property and a signal named "finished": watch the property.
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    function refusalText(code) {
        if (typeof code === "number" && code !== 0)
            return orvoSession.responseText(code)
        if (typeof code === "string" && code.length > 0)
            return code
        return qsTr("Speichern fehlgeschlagen.")
    }

    function discard() {
        error.text = ""
        overviewForm.clearMessages()
        editor.discardRequested()
    }

    // Another editor shown here starts without the last one's messages.
    onOpenProjectChanged: {
        error.text = ""
        overviewForm.clearMessages()
    }

    ColumnLayout {
        id: content
        x: 12
        y: 12
        width: editor.width - 24
        spacing: 8

        DirtyNotice {
            Layout.fillWidth: true
            page: "projectEditor"
            dirtyObject: editor.openProject ? editor.openProject.dirtyObject : null
            onReloadRequested: editor.discard()
        }

        Label {
            id: error
            objectName: "projectEditor.error"
            Accessible.name: text
            visible: text.length > 0
            color: Material.color(Material.Red)
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "projectEditor.save"
                Accessible.name: text
                text: qsTr("Speichern")
                highlighted: true
                // While a part still loads or saves, a save would miss it.
                enabled: !editor.readOnly && editor.openProject.dirtyObject.dirty
                         && !editor.openProject.busyObject.isBusy
                onClicked: editor.save()
            }
            Button {
                objectName: "projectEditor.discard"
                Accessible.name: text
                text: qsTr("Verwerfen")
                enabled: editor.openProject !== null && editor.openProject.dirtyObject.dirty
                onClicked: editor.discard()
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "projectEditor.close"
                Accessible.name: text
                text: qsTr("Schließen")
                flat: true
                onClicked: editor.closeRequested()
            }
        }

        // The project's parts. Each part with a backend of the editor gets its tab here, in the
        // order overview, links, subscribers, work breakdown, calendar.
        TabBar {
            id: parts
            objectName: "projectEditor.tabs"
            Accessible.name: qsTr("Projektbereiche")
            Layout.fillWidth: true

            TabButton {
                objectName: "projectEditor.tab.overview"
                text: qsTr("Übersicht")
                Accessible.name: text
                width: implicitWidth
            }
        }

        StackLayout {
            currentIndex: parts.currentIndex
            Layout.fillWidth: true

            ProjectOverviewForm {
                id: overviewForm
                overview: editor.overview
                readOnly: editor.readOnly
            }
        }
    }
}
