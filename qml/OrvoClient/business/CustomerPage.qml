import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Dialogs 1.3 as Dialogs
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework"
import "../locale"

// One customer's page over its OpenCustomer: the round photo (picked, dropped or removed), names,
// address and contact, the country, the hourly rate in German ("85,50") and the billing interval
// in minutes. Changes stay in the editor until "Speichern"; "Verwerfen" reloads the stored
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
    readonly property bool changed: editor !== null && (editor.dirtyObject.dirty || rateField.typed || intervalField.typed)
    // The server's refusal of the last save; empty after a save or load that went through.
    property string error: ""

    // The fields that are plain text, in the order of the form.
    readonly property var textFields: [
        { key: "name", label: qsTr("Name") },
        { key: "firm", label: qsTr("Firma") },
        { key: "email", label: qsTr("E-Mail") },
        { key: "phone", label: qsTr("Telefon") },
        { key: "website", label: qsTr("Webseite") },
        { key: "street", label: qsTr("Straße") },
        { key: "streetSuffix", label: qsTr("Adresszusatz") },
        { key: "zipcode", label: qsTr("PLZ") },
        { key: "city", label: qsTr("Ort") },
        { key: "state", label: qsTr("Bundesland") },
        { key: "vatNumber", label: qsTr("USt-IdNr.") }
    ]

    property var pickFile: function (accept) {
        dialogLoader.active = true
        dialogLoader.item.accept = accept
        dialogLoader.item.open()
    }

    function photoPicked(url) {
        photoMessage.text = ""
        if (editor && writable)
            editor.setPhoto(url)
    }

    // The typed rate and interval go into the customer; false (with the message at the field)
    // when one cannot be read, so that nothing is sent.
    function commitNumbers() {
        if (!customer)
            return false
        const rateFine = commitRate()
        const intervalFine = commitInterval()
        return rateFine && intervalFine
    }

    function commitRate() {
        if (!rateField.typed)
            return true
        const rate = rateField.text.trim()
        try {
            if (rate.length > 0)
                Number.fromLocaleString(Qt.locale(), rate)
        } catch (e) {
            rateField.message = qsTr("Bitte einen Betrag eingeben, etwa 85,50.")
            return false
        }
        rateField.message = ""
        customer.rateText = rate.length > 0 ? rate : "0"
        rateField.typed = false
        return true
    }

    function commitInterval() {
        if (!intervalField.typed)
            return true
        // Digits only: a locale's group separator ("1.000") would read as another number.
        const typed = intervalField.text.trim()
        const minutes = /^[0-9]+$/.test(typed) ? parseInt(typed, 10) : -1
        if (minutes < 0 || minutes > 10080) {
            intervalField.message = qsTr("Bitte eine Zahl von 0 bis 10080 Minuten eingeben.")
            return false
        }
        intervalField.message = ""
        customer.billingIntervalMinutes = minutes
        intervalField.typed = false
        return true
    }

    // The fields show the customer's values again, without messages.
    function forgetTyping() {
        rateField.typed = false
        rateField.message = ""
        intervalField.typed = false
        intervalField.message = ""
        photoMessage.text = ""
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
        function onPictureRefused(notice) { photoMessage.text = notice }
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

            RowLayout {
                Layout.leftMargin: 12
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
                        visible: page.customer !== null && page.customer.hasPhoto
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("Foto von %1").arg(page.customer ? page.customer.name : "")
                    }
                    Binding {
                        target: photo
                        property: "image"
                        value: page.customer ? page.customer.photo : undefined
                        when: page.customer !== null
                    }
                    DropArea {
                        objectName: "customer.photoDrop"
                        anchors.fill: parent
                        enabled: page.writable
                        onDropped: {
                            if (drop.hasUrls && drop.urls.length > 0) {
                                page.photoPicked(drop.urls[0])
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
                        visible: page.writable
                        onClicked: page.pickFile(page.photoPicked)
                    }
                    Button {
                        objectName: "customer.photoRemove"
                        text: qsTr("Foto entfernen")
                        Accessible.name: text
                        visible: page.writable
                        enabled: page.customer !== null && page.customer.hasPhoto
                        onClicked: page.photoPicked("")
                    }
                    FieldMessage {
                        id: photoMessage
                        objectName: "customer.photoMessage"
                        Layout.maximumWidth: 320
                    }
                }
            }

            GridLayout {
                columns: width > 640 ? 2 : 1
                columnSpacing: 16
                rowSpacing: 8
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12

                Repeater {
                    model: page.textFields

                    OrvoTextField {
                        required property var modelData
                        objectName: "customer." + modelData.key
                        label: modelData.label
                        text: page.customer ? page.customer[modelData.key] : ""
                        readOnly: !page.writable
                        Layout.fillWidth: true
                        onTextEdited: page.customer[modelData.key] = text
                    }
                }

                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        text: qsTr("Land")
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                    Button {
                        id: countryButton
                        objectName: "customer.country"
                        flat: true
                        enabled: page.writable
                        text: page.customer && page.customer.countryCode.length > 0
                              ? orvoLocaleSemantics.translatedCountryName(page.customer.countryCode)
                              : qsTr("Land auswählen")
                        Accessible.name: qsTr("Land: %1").arg(text)
                        onClicked: countryPopup.open()

                        CountryPopup {
                            id: countryPopup
                            objectName: "customer.countryPopup"
                            y: countryButton.height
                            onCountryAccepted: page.editor.setCountryFromCode(code)
                        }
                    }
                }

                // The rate and the interval are read when the user leaves the field or saves;
                // until then, and while what was typed cannot be read, the field keeps the typed
                // text (the customer's other changes do not overwrite it).
                OrvoTextField {
                    id: rateField
                    property bool typed: false
                    objectName: "customer.rate"
                    label: qsTr("Stundensatz")
                    readOnly: !page.writable
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    Layout.fillWidth: true
                    onTextEdited: typed = true
                    onEditingFinished: page.commitRate()
                }
                Binding {
                    target: rateField
                    property: "text"
                    value: page.customer ? page.customer.rateText : ""
                    when: !rateField.typed
                    restoreMode: Binding.RestoreNone
                }

                OrvoTextField {
                    id: intervalField
                    property bool typed: false
                    objectName: "customer.interval"
                    label: qsTr("Abrechnungsintervall (Minuten)")
                    readOnly: !page.writable
                    inputMethodHints: Qt.ImhDigitsOnly
                    Layout.fillWidth: true
                    onTextEdited: typed = true
                    onEditingFinished: page.commitInterval()
                }
                Binding {
                    target: intervalField
                    property: "text"
                    value: page.customer ? String(page.customer.billingIntervalMinutes) : ""
                    when: !intervalField.typed
                    restoreMode: Binding.RestoreNone
                }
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
