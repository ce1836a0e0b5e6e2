import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// A business's logo: the picture as the editor shows it (scaled to at most 400 pixels on its
// longer side), "Logo auswählen" picks a picture file, a file dropped on the picture does the
// same, "Logo entfernen" takes it away. The stored logo changes only with the editor's save.
//
// Picking goes through pickFile(accept), which asks the user for a file and hands its URL to
// accept; tests put their own in its place (the picker seam), the file dialog is no test's.
ColumnLayout {
    id: field

    property OpenBusiness editor: null
    readonly property BusinessListItem record: editor ? editor.businessItem : null

    property var pickFile: function (accept) {
        dialogLoader.active = true
        dialogLoader.item.accept = accept
        dialogLoader.item.open()
    }

    function takeFile(url) {
        refusal.text = ""
        if (editor && url.toString().length > 0)
            editor.setLogo(url)
    }

    spacing: 4

    Label {
        text: qsTr("Logo")
        font.pixelSize: 12
        opacity: 0.7
    }

    Rectangle {
        Layout.preferredWidth: 200
        Layout.preferredHeight: 100
        color: "transparent"
        border.width: drop.containsDrag ? 2 : 1
        border.color: drop.containsDrag ? Material.accent : Material.frameColor

        // Made only with a record to show: a painter takes no empty picture.
        Loader {
            anchors.fill: parent
            anchors.margins: 2
            active: field.record !== null
            sourceComponent: ImagePainter {
                objectName: "business.logo"
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Logo von %1").arg(field.record.name)
                visible: field.record.hasLogo
                image: field.record.logo
            }
        }

        Label {
            anchors.centerIn: parent
            visible: field.record === null || !field.record.hasLogo
            text: qsTr("Kein Logo")
            opacity: 0.6
        }

        DropArea {
            id: drop
            objectName: "business.logo.drop"
            anchors.fill: parent
            enabled: field.editor !== null
            onDropped: {
                if (drop.hasUrls && drop.urls.length > 0)
                    field.takeFile(drop.urls[0])
            }
        }
    }

    RowLayout {
        Button {
            objectName: "business.logo.pick"
            text: qsTr("Logo auswählen")
            Accessible.name: text
            enabled: field.editor !== null
            onClicked: field.pickFile(field.takeFile)
        }
        Button {
            objectName: "business.logo.remove"
            text: qsTr("Logo entfernen")
            Accessible.name: text
            enabled: field.record !== null && field.record.hasLogo
            onClicked: {
                refusal.text = ""
                field.editor.setLogo("")
            }
        }
    }

    FieldMessage {
        id: refusal
        objectName: "business.logo.message"
        Layout.fillWidth: true
    }

    Connections {
        target: field.editor
        function onPictureRefused(notice) { refusal.text = notice }
    }

    // Made on the first pick; it does not block the window.
    Loader {
        id: dialogLoader
        active: false
        sourceComponent: Dialogs.FileDialog {
            property var accept: null
            // not the program's working folder
            folder: shortcuts.home
            title: qsTr("Logo auswählen")
            selectMultiple: false
            nameFilters: [qsTr("Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp)")]
            onAccepted: {
                if (accept)
                    accept(fileUrl)
            }
        }
    }
}
