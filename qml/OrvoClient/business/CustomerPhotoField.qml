import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A customer's photo, round, with "Foto auswählen" and "Foto entfernen" beside it and, below them,
// why the last picture was refused. What the user picks, drops or removes goes up to the page,
// whose picker seam and editor it is.
RowLayout {
    id: field

    property CustomerListItem customer: null
    property bool writable: false
    // The reason the last picture was refused; empty for none.
    property alias message: photoMessage.text

    // "Foto auswählen": the page asks for a file.
    signal pickRequested()
    // "Foto entfernen".
    signal removeRequested()
    // A file dropped on the photo.
    signal dropped(url file)

    spacing: 16

    // The photo, round; a picture file dropped here is picked.
    Item {
        Layout.preferredWidth: 96
        Layout.preferredHeight: 96

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Material.color(Material.Grey, Material.Shade300)
            visible: !photo.visible
            OrvoIcon {
                anchors.centerIn: parent
                name: "community/account"
                size: 48
                color: Material.color(Material.Grey)
            }
        }
        ImagePainter {
            id: photo
            objectName: "customer.photo"
            anchors.fill: parent
            round: true
            visible: field.customer !== null && field.customer.hasPhoto
            Accessible.role: Accessible.Graphic
            Accessible.name: qsTr("Foto von %1").arg(field.customer ? field.customer.name : "")
        }
        Binding {
            target: photo
            property: "image"
            value: field.customer ? field.customer.photo : undefined
            when: field.customer !== null
        }
        DropArea {
            objectName: "customer.photoDrop"
            anchors.fill: parent
            enabled: field.writable
            onDropped: {
                if (drop.hasUrls && drop.urls.length > 0) {
                    field.dropped(drop.urls[0])
                    drop.accept()
                }
            }
        }
    }

    ColumnLayout {
        Button {
            objectName: "customer.photoPick"
            text: qsTr("Foto auswählen")
            Accessible.name: text
            visible: field.writable
            onClicked: field.pickRequested()
        }
        Button {
            objectName: "customer.photoRemove"
            text: qsTr("Foto entfernen")
            Accessible.name: text
            visible: field.writable
            enabled: field.customer !== null && field.customer.hasPhoto
            onClicked: field.removeRequested()
        }
        FieldMessage {
            id: photoMessage
            objectName: "customer.photoMessage"
            Layout.maximumWidth: 320
        }
    }
}
