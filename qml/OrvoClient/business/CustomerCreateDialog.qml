import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// "Neuer Kunde": the name and firm of a customer to create, through an editor of its own that
// no other customer shares. An empty name is refused at the field and nothing is sent; the
// dialog closes once the server created the customer (created(guid) names it), so a refusal
// leaves the typed values to try again. Enter creates, Escape cancels.
OrvoDialog {
    id: dialog

    // The editor of the customer being created; a new one each time the dialog opens.
    property OpenCustomer draft: null
    property bool saving: false

    signal created(string guid)

    function openToCreate() {
        if (draft)
            draft.destroy()
        draft = draftComponent.createObject(dialog)
        nameField.text = ""
        firmField.text = ""
        nameField.message = ""
        failure.text = ""
        saving = false
        open()
        nameField.forceActiveFocus()
    }

    function submit() {
        if (saving || !draft)
            return
        const name = nameField.text.trim()
        if (name === "") {
            nameField.message = qsTr("Bitte gib dem Kunden einen Namen.")
            return
        }
        nameField.message = ""
        failure.text = ""
        draft.customerItem.name = name
        draft.customerItem.firm = firmField.text.trim()
        saving = true
        draft.save()
    }

    objectName: "newCustomer"
    title: qsTr("Neuer Kunde")
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 32 : 420)
    enterAccepts: false

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.visible
        onActivated: dialog.submit()
    }

    Component {
        id: draftComponent
        OpenCustomer {
            session: orvoSession
        }
    }

    Connections {
        target: dialog.draft
        function onCreated() {
            dialog.saving = false
            dialog.created(dialog.draft.guid)
            dialog.close()
        }
        function onSaveFailed(notice) {
            dialog.saving = false
            failure.text = notice
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        OrvoTextField {
            id: nameField
            objectName: dialog.objectName + ".name"
            label: qsTr("Name")
            enabled: !dialog.saving
            Layout.fillWidth: true
        }
        OrvoTextField {
            id: firmField
            objectName: dialog.objectName + ".firm"
            label: qsTr("Firma")
            enabled: !dialog.saving
            Layout.fillWidth: true
        }
        FieldMessage {
            id: failure
            objectName: dialog.objectName + ".failure"
            Layout.fillWidth: true
        }
    }

    footer: DialogButtons {
        Button {
            objectName: dialog.objectName + ".cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: dialog.reject()
        }
        // The dialog closes only once the server created the customer.
        Button {
            objectName: dialog.objectName + ".create"
            text: qsTr("Anlegen")
            Accessible.name: text
            highlighted: true
            enabled: !dialog.saving
            onClicked: dialog.submit()
        }
    }
}
