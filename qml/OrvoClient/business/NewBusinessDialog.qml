import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// "Neues Unternehmen": a name, and "Anlegen" creates the business on the server; the page then
// opens it (created(guid)). A blank name is refused at the field, a refusal of the server shows
// below it and keeps the dialog open with what was typed.
OrvoDialog {
    id: dialog

    signal created(string guid)

    // The editor of the business being made; a fresh one for every opening.
    property OpenBusiness draft: null

    objectName: "business.newDialog"
    title: qsTr("Neues Unternehmen")
    width: 420
    // Enter creates; the dialog closes only once the server made the business.
    enterAccepts: false

    onAboutToShow: {
        if (draft)
            draft.destroy()
        draft = draftComponent.createObject(dialog)
        name.text = ""
        name.message = ""
        failure.text = ""
        name.forceActiveFocus()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible
        onActivated: dialog.create()
    }

    function create() {
        if (name.text.trim().length === 0) {
            name.message = qsTr("Bitte einen Namen eingeben.")
            return
        }
        name.message = ""
        failure.text = ""
        draft.businessItem.name = name.text.trim()
        draft.save()
    }

    Component {
        id: draftComponent
        OpenBusiness {
            session: orvoSession
            onCreated: {
                dialog.close()
                dialog.created(guid)
            }
            onSaveFailed: failure.text = notice
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        OrvoTextField {
            id: name
            objectName: "business.newDialog.name"
            label: qsTr("Name")
            Layout.fillWidth: true
        }
        FieldMessage {
            id: failure
            objectName: "business.newDialog.error"
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        Button {
            objectName: "business.newDialog.cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "business.newDialog.create"
            text: qsTr("Anlegen")
            Accessible.name: text
            highlighted: true
            enabled: dialog.draft !== null && !dialog.draft.busyObject.isBusy
            onClicked: dialog.create()
        }
    }
}
