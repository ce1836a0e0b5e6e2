import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A user's photo as a round portrait: "Foto auswählen" picks a picture file, a file dropped on
// the portrait does the same, "Foto entfernen" takes it away. The stored photo changes only with
// the editor's save.
//
// Picking goes through pickFile(accept), which asks the user for a file and hands its URL to
// accept; tests put their own in its place, the file dialog is no test's.
//
// Controls: "user.photo", "user.photo.drop", "user.photo.pick", "user.photo.remove".
ColumnLayout {
    id: field

    property UserPersonalsBackend personals: null
    property string userName

    property var pickFile: function (accept) {
        dialogLoader.active = true
        dialogLoader.item.accept = accept
        dialogLoader.item.open()
    }

    function takeFile(url) {
        if (personals && url.toString().length > 0)
            personals.setPhoto(url)
    }

    spacing: 4

    Rectangle {
        Layout.preferredWidth: 120
        Layout.preferredHeight: 120
        radius: width / 2
        color: "transparent"
        border.width: drop.containsDrag ? 2 : 1
        border.color: drop.containsDrag ? Material.accent : Material.frameColor

        // Made only with an editor to show: a painter takes no empty picture.
        Loader {
            anchors.fill: parent
            anchors.margins: 2
            active: field.personals !== null
            sourceComponent: ImagePainter {
                objectName: "user.photo"
                visible: field.personals.hasPhoto
                image: field.personals.photo
                round: true
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Foto von %1").arg(field.userName)
            }
        }

        Label {
            anchors.centerIn: parent
            visible: field.personals === null || !field.personals.hasPhoto
            text: qsTr("Kein Foto")
            opacity: 0.6
        }

        DropArea {
            id: drop
            objectName: "user.photo.drop"
            anchors.fill: parent
            enabled: field.personals !== null
            onDropped: {
                if (drop.hasUrls && drop.urls.length > 0)
                    field.takeFile(drop.urls[0])
            }
        }
    }

    RowLayout {
        Button {
            objectName: "user.photo.pick"
            text: qsTr("Foto auswählen")
            Accessible.name: text
            enabled: field.personals !== null
            onClicked: field.pickFile(field.takeFile)
        }
        Button {
            objectName: "user.photo.remove"
            text: qsTr("Foto entfernen")
            Accessible.name: text
            enabled: field.personals !== null && field.personals.hasPhoto
            onClicked: field.personals.resetRemotePhoto()
        }
    }

    // Made on the first pick; it does not block the window.
    Loader {
        id: dialogLoader
        active: false
        sourceComponent: Dialogs.FileDialog {
            property var accept: null
            // not the program's working folder
            folder: shortcuts.home
            title: qsTr("Foto auswählen")
            selectMultiple: false
            nameFilters: [qsTr("Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp)")]
            onAccepted: {
                if (accept)
                    accept(fileUrl)
            }
        }
    }
}
