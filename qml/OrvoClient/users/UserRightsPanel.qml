import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The rights of a user's own group: a check box per general right, and the user's access to
// single projects and boards ("Kein Zugriff", "Lesen", "Voll"), which can be listed and taken
// off again. Both wait for the editor's save.
//
// Controls: "user.right.<right id>" and those of UserRestrictionList ("user.restriction.…").
ColumnLayout {
    id: panel

    property UserPersonalsBackend personals: null

    Label {
        text: qsTr("Rechte")
        font.bold: true
    }

    Repeater {
        model: panel.personals ? panel.personals.implicitGroups.groupModel : null

        ColumnLayout {
            id: ownGroup
            required property var object
            Layout.fillWidth: true

            GroupRightsGrid {
                group: ownGroup.object
                namePrefix: "user"
            }

            UserRestrictionList {
                Layout.fillWidth: true
                group: ownGroup.object
                type: "project"
                title: qsTr("Projekte")
                placeholder: qsTr("Projekt")
                addText: qsTr("Projekt hinzufügen")
            }

            UserRestrictionList {
                Layout.fillWidth: true
                group: ownGroup.object
                type: "board"
                title: qsTr("Boards")
                placeholder: qsTr("Board")
                addText: qsTr("Board hinzufügen")
            }

            // The group's own entry restricts the user to what is listed: with every listed
            // context at "Kein Zugriff" the user reaches nothing. Said here, and lifted here (where
            // nothing else is listed, as an earlier version left it).
            RowLayout {
                readonly property bool restricted: (ownGroup.object.contextAccess["group"] || []).some(
                                                       function (entry) { return entry.guid === ownGroup.object.guid })
                visible: restricted
                Layout.fillWidth: true

                Label {
                    objectName: "user.restricted"
                    text: qsTr("Eingeschränkt: nur die aufgeführten Projekte und Boards sind erreichbar.")
                    Accessible.name: text
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "user.restricted.lift"
                    text: qsTr("Einschränkung aufheben")
                    Accessible.name: text
                    flat: true
                    onClicked: ownGroup.object.removeContext("group", ownGroup.object.guid)
                }
            }
        }
    }
}
