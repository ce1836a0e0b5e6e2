import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// The tab "Benutzer": the user finder with the unsaved users below it, and the page of the user
// opened beside them. "Benutzer einladen" and "Eigenes Passwort ändern" open their dialogs.
//
// Controls: "users.invite", "users.ownPassword", "users.modified.<row>".
Item {
    id: view

    property OpenUsersBackend openUsers: null

    objectName: "usersView"

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.preferredWidth: 340
            Layout.maximumWidth: 340
            Layout.fillHeight: true
            Layout.margins: 8

            // The two buttons wrap where the column is too narrow for both in one line.
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "users.invite"
                    text: qsTr("Benutzer einladen")
                    Accessible.name: text
                    onClicked: inviteDialog.open()
                }
                Button {
                    objectName: "users.ownPassword"
                    text: qsTr("Eigenes Passwort ändern")
                    Accessible.name: text
                    onClicked: passwordDialog.openOwn()
                }
            }

            UserFinder {
                Layout.fillWidth: true
                Layout.fillHeight: true
                openUsers: view.openUsers
            }

            Label {
                visible: unsaved.count > 0
                text: qsTr("Nicht gespeicherte Änderungen")
                font.bold: true
            }
            Repeater {
                id: unsaved
                model: view.openUsers ? view.openUsers.modifiedUsersFilter : null

                ItemDelegate {
                    required property int index
                    required property var object
                    objectName: "users.modified." + index
                    Layout.fillWidth: true
                    text: unsavedTitles.titleOf(object.personals)
                    Accessible.name: text
                    onClicked: view.openUsers.openUser(object.userGuid)
                }
            }
        }

        ToolSeparator {
            Layout.fillHeight: true
        }

        UserEditor {
            Layout.fillWidth: true
            Layout.fillHeight: true
            openUsers: view.openUsers
            editor: view.openUsers ? view.openUsers.currentUser : null
            onResetPasswordRequested: passwordDialog.openFor(editor.personals, false)
        }
    }

    UnsavedUsers { id: unsavedTitles }

    InviteUserDialog {
        id: inviteDialog
        onInvited: function (guid) { view.openUsers.openUser(guid) }
    }

    PasswordDialog {
        id: passwordDialog
        onPasswordSet: passwordDone.show(qsTr("Das Passwort wurde geändert."))
    }

    Toast {
        id: passwordDone
        objectName: "users.passwordDone"
    }
}
