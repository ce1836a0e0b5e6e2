import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework"
import "../framework/refusal.js" as Refusal

// The page of one user: the notice of unsaved or another user's changes, "Speichern",
// "Verwerfen", "Schließen" and "Passwort zurücksetzen", then the photo, names, description,
// archived, the e-mail change, the roles and the rights. A refused save shows why and keeps
// every typed value.
//
// Controls: "user.save", "user.discard", "user.close", "user.resetPassword", "user.error",
// "user.username", "user.firstname", "user.lastname", "user.description", "user.archived", and
// those of UserPhotoField, UserEmailChange, UserRolesField ("user.roles") and UserRightsPanel.
Flickable {
    id: page

    property OpenUsersBackend openUsers: null
    property OpenUser editor: null
    readonly property UserPersonalsBackend personals: editor ? editor.personals : null
    readonly property bool busy: personals !== null && personals.busyObject.isBusy

    signal resetPasswordRequested()

    objectName: "user.editor"
    contentHeight: content.implicitHeight + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    function save() {
        error.text = ""
        if (personals.username.trim().length === 0) {
            username.message = qsTr("Bitte einen Anmeldenamen eingeben.")
            return
        }
        const result = editor.save()
        const settle = function () {
            if (!result.success)
                error.text = qsTr("Der Benutzer wurde nicht gespeichert: %1")
                                 .arg(Refusal.reasonText(orvoSession, result.jsonError))
        }
        // AsyncResult has a property and a signal named "finished": watch the property.
        if (result.finished === true)
            settle()
        else
            result.finishedChanged.connect(settle)
    }

    onEditorChanged: error.text = ""

    Label {
        anchors.centerIn: parent
        visible: page.editor === null
        text: qsTr("Kein Benutzer geöffnet")
        opacity: 0.6
    }

    ColumnLayout {
        id: content
        x: 12
        y: 12
        width: page.width - 24
        visible: page.editor !== null
        spacing: 8

        DirtyNotice {
            Layout.fillWidth: true
            page: "user"
            dirtyObject: page.editor ? page.editor.dirtyObject : null
            onReloadRequested: page.editor.refresh()
        }

        // The buttons wrap into a second row where the editor is narrow.
        Flow {
            Layout.fillWidth: true
            spacing: 8

            Button {
                objectName: "user.save"
                text: qsTr("Speichern")
                Accessible.name: text
                enabled: page.editor !== null && page.editor.dirtyObject.dirty && !page.busy
                onClicked: page.save()
            }
            Button {
                objectName: "user.discard"
                text: qsTr("Verwerfen")
                Accessible.name: text
                enabled: page.editor !== null && page.editor.dirtyObject.dirty
                onClicked: {
                    error.text = ""
                    page.editor.refresh()
                }
            }
            Button {
                objectName: "user.close"
                text: qsTr("Schließen")
                Accessible.name: text
                onClicked: page.openUsers.closeUser(page.editor.userGuid)
            }
            Button {
                objectName: "user.resetPassword"
                text: qsTr("Passwort zurücksetzen")
                Accessible.name: text
                enabled: page.editor !== null && page.editor.userGuid.length > 0
                onClicked: page.resetPasswordRequested()
            }
        }

        Label {
            id: error
            objectName: "user.error"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            color: TextColors.error(Material.theme)
        }

        RowLayout {
            spacing: 16

            UserPhotoField {
                objectName: "user.photoField"
                personals: page.personals
                userName: (firstname.text + " " + lastname.text).trim()
            }

            ColumnLayout {
                Layout.fillWidth: true
                OrvoTextField {
                    id: username
                    objectName: "user.username"
                    Layout.fillWidth: true
                    label: qsTr("Anmeldename")
                    text: page.personals ? page.personals.username : ""
                    onTextEdited: {
                        message = ""
                        page.personals.username = text
                    }
                }
                OrvoTextField {
                    id: firstname
                    objectName: "user.firstname"
                    Layout.fillWidth: true
                    label: qsTr("Vorname")
                    text: page.personals ? page.personals.firstname : ""
                    onTextEdited: page.personals.firstname = text
                }
                OrvoTextField {
                    id: lastname
                    objectName: "user.lastname"
                    Layout.fillWidth: true
                    label: qsTr("Nachname")
                    text: page.personals ? page.personals.lastname : ""
                    onTextEdited: page.personals.lastname = text
                }
                CheckBox {
                    objectName: "user.archived"
                    text: qsTr("Archiviert")
                    Accessible.name: text
                    checked: page.personals !== null && page.personals.archived
                    onToggled: page.personals.archived = checked
                }
            }
        }

        Label {
            text: qsTr("Beschreibung")
            font.bold: true
        }
        OrvoTextArea {
            objectName: "user.description"
            Layout.fillWidth: true
            Layout.preferredHeight: 100
            label: qsTr("Beschreibung")
            text: page.personals ? page.personals.description : ""
            textArea.onTextChanged: {
                if (page.personals && textArea.text !== page.personals.description)
                    page.personals.description = textArea.text
            }
        }

        UserEmailChange {
            Layout.fillWidth: true
            editor: page.editor
        }

        // Roles, rights and restrictions are groups: the save sends them only with the right to
        // write groups, so without it they are shown, not offered for editing.
        UserRolesField {
            objectName: "user.roles"
            Layout.fillWidth: true
            personals: page.personals
            enabled: orvoSession.accessWriteGroups
        }

        UserRightsPanel {
            Layout.fillWidth: true
            personals: page.personals
            enabled: orvoSession.accessWriteGroups
        }
    }
}
