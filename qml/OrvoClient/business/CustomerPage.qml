import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework"

// One customer's page over its OpenCustomer: the round photo (CustomerPhotoField: picked, dropped
// or removed), the fields (CustomerFields: names, address and contact, the country, the hourly
// rate in German ("85,50") and the billing interval in minutes) and the description. Changes stay in the editor until "Speichern"; "Verwerfen" reloads the stored
// customer. Without write_user everything only shows.
//
// Picking goes through pickFile(accept), which asks the user for a picture file and hands its URL
// to accept; tests put their own in its place (the picker seam). A dropped file goes the same way
// into photoPicked(url).
//
// Controls: "customer.<field>" for the text fields (name, firm, email, phone, website, street,
// streetSuffix, zipcode, city, state, vatNumber), "customer.description", "customer.rate",
// "customer.interval", "customer.country", "customer.photo", "customer.photoPick",
// "customer.photoRemove", "customer.save", "customer.discard", "customer.error".
Page {
    id: page
    objectName: "customer.page"
    // Its contents fill what the area gives it; their own widths follow from that.
    implicitWidth: 640

    property OpenCustomer editor: null
    readonly property CustomerListItem customer: editor ? editor.customerItem : null
    readonly property bool writable: orvoSession.accessWriteUser
    readonly property bool busy: editor ? editor.busyObject.isBusy : false
    // Changes in the editor, or a rate or interval typed and not yet taken.
    readonly property bool changed: editor !== null && (editor.dirtyObject.dirty || fields.typed)
    // The server's refusal of the last save; empty after a save or load that went through.
    property string error: ""

    property var pickFile: function (accept) {
        dialogLoader.active = true
        dialogLoader.item.accept = accept
        dialogLoader.item.open()
    }

    function photoPicked(url) {
        photoField.message = ""
        if (editor && writable)
            editor.setPhoto(url)
    }

    // The typed rate and interval go into the customer; false (with the message at the field)
    // when one cannot be read, so that nothing is sent.
    function commitNumbers() {
        if (!customer)
            return false
        return fields.commitNumbers()
    }

    // The fields show the customer's values again, without messages.
    function forgetTyping() {
        fields.forgetTyping()
        photoField.message = ""
    }

    function save() {
        if (!editor || !writable || !commitNumbers())
            return
        error = ""
        editor.save()
    }

    function discard() {
        forgetTyping()
        error = ""
        editor.refresh()
    }

    onEditorChanged: {
        error = ""
        forgetTyping()
    }

    Connections {
        target: page.editor
        function onSaveFailed(notice) { page.error = notice }
        function onSaved() { page.error = "" }
        function onLoaded() {
            page.error = ""
            page.forgetTyping()
        }
        function onPictureRefused(notice) { photoField.message = notice }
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
            selectExisting: true
            selectMultiple: false
            nameFilters: [qsTr("Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp)")]
            onAccepted: {
                if (accept)
                    accept(fileUrl)
            }
        }
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8

            Label {
                objectName: "customer.title"
                text: !page.customer ? "" : page.customer.name.trim().length > 0 ? page.customer.name
                                                                                  : qsTr("Kunde ohne Namen")
                font.pixelSize: 20
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "customer.discard"
                text: qsTr("Verwerfen")
                Accessible.name: text
                visible: page.writable
                enabled: page.changed && !page.busy
                onClicked: page.discard()
            }
            ToolButton {
                objectName: "customer.save"
                text: qsTr("Speichern")
                Accessible.name: text
                visible: page.writable
                enabled: page.changed && !page.busy
                onClicked: page.save()
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        enabled: page.customer !== null

        ColumnLayout {
            width: parent.width
            spacing: 12

            DirtyNotice {
                Layout.fillWidth: true
                keepsRoom: true
                Layout.margins: 12
                page: "customer"
                dirtyObject: page.editor ? page.editor.dirtyObject : null
                onReloadRequested: page.discard()
            }

            FieldMessage {
                objectName: "customer.error"
                text: page.error
                Layout.fillWidth: true
                Layout.leftMargin: 12
            }

            CustomerPhotoField {
                id: photoField
                customer: page.customer
                writable: page.writable
                Layout.leftMargin: 12
                onPickRequested: page.pickFile(page.photoPicked)
                onRemoveRequested: page.photoPicked("")
                onDropped: page.photoPicked(file)
            }

            CustomerFields {
                id: fields
                editor: page.editor
                customer: page.customer
                writable: page.writable
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
            }

            OrvoTextArea {
                id: description
                objectName: "customer.description"
                label: qsTr("Beschreibung")
                readOnly: !page.writable
                text: page.customer ? page.customer.description : ""
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                Layout.margins: 12
            }
            // A text area tells no edits apart from loads: only a text that differs is the user's.
            Connections {
                target: description.textArea
                function onTextChanged() {
                    if (page.customer && page.writable && description.text !== page.customer.description)
                        page.customer.description = description.text
                }
            }
        }
    }
}
