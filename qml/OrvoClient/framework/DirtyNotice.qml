import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// What an editor page shows of its DirtyObject, above its fields: the mark of unsaved changes
// while `dirty`, and while `otherModify.active` who else changed the object and when, with
// "Neu laden". The page decides what reloading means (reloadRequested) and passes its page name
// for the objectNames ("<page>.unsaved", "<page>.otherModify", "<page>.reload").
ColumnLayout {
    id: notice

    required property DirtyObject dirtyObject
    required property string page

    // The mark's line stays while nothing is unsaved, so that the fields below do not move when it
    // appears under the user's typing.
    property bool keepsRoom: false
    readonly property bool unsavedShown: dirtyObject !== null && dirtyObject.dirty

    // The user chose "Neu laden"; the page loads the object again (dropping unsaved changes).
    signal reloadRequested()

    readonly property var otherUser: dirtyObject ? dirtyObject.otherModify.user : null
    // The full name, else the login name while the user's record has none.
    readonly property string otherUserName: !otherUser ? ""
                                            : otherUser.userFullname.length > 0 ? otherUser.userFullname
                                                                                : otherUser.userName

    spacing: 4

    Pane {
        objectName: notice.page + ".otherModify"
        visible: notice.dirtyObject !== null && notice.dirtyObject.otherModify.active
        Layout.fillWidth: true
        Material.theme: Material.Light
        Material.background: Material.color(Material.Amber, Material.Shade200)

        RowLayout {
            anchors.fill: parent
            spacing: 12

            Label {
                objectName: notice.page + ".otherModify.text"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                // The name goes in last, so that a "%2" in it stays text; both go in through
                // functions, since a replacement text would expand "$&", "$1", ... of a name.
                text: qsTr("Geändert von %1 · %2")
                          .replace("%2", function () {
                              return notice.dirtyObject ? notice.dirtyObject.otherModify.sinceText : ""
                          })
                          .replace("%1", function () { return notice.otherUserName })
                Accessible.name: text
            }
            Button {
                objectName: notice.page + ".reload"
                text: qsTr("Neu laden")
                Accessible.name: text
                flat: true
                onClicked: notice.reloadRequested()
            }
        }
    }

    Item {
        visible: notice.keepsRoom || notice.unsavedShown
        implicitWidth: unsaved.implicitWidth
        implicitHeight: unsaved.implicitHeight
        Layout.fillWidth: true

        Label {
            id: unsaved
            objectName: notice.page + ".unsaved"
            visible: notice.unsavedShown
            text: qsTr("Ungespeicherte Änderungen")
            Accessible.name: text
            font.italic: true
            color: Material.accent
        }
    }
}
