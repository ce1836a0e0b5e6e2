import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../framework"
import "../locale"
import "../tasks"

// One business as its editor holds it: name and description, address with the country picked in
// the country finder, contact, tax and bank data, the texts of offers and invoices, the colour,
// the logo and the running number of its documents; the tab "Vorlagen" holds its taxes and
// invoice number templates. "Speichern" and "Verwerfen" stay in a bar above the scrolled form,
// as on the customer page, and act while something changed; a refused save keeps what was typed and shows why. The running number goes
// to the server at once: one below the highest number already given out is answered with the
// stored number and "Nummer zu niedrig".
//
// Controls are named "business.<field>" after the row's property ("business.city"), and
// "business.save", "business.discard", "business.country", "business.invoiceId",
// "business.invoiceId.apply", "business.color.<colour>", "business.logo.pick",
// "business.tab.data", "business.tab.templates", ...
Page {
    id: view

    property OpenBusiness editor: null
    readonly property BusinessListItem record: editor ? editor.businessItem : null
    // Whether the user may change businesses at all.
    property bool writable: orvoSession.accessWriteInvoice
    readonly property bool busy: editor !== null && editor.busyObject.isBusy

    objectName: "business.editor"
    // Its contents fill what the view gives it; their own widths follow from that (as the
    // customer page's do), not the other way round.
    implicitWidth: 640

    Connections {
        target: view.editor
        function onSaveFailed(notice) { error.text = notice }
        function onSaved() { error.text = "" }
        function onLoaded() {
            error.text = ""
            invoiceId.value = view.record.invoiceId
        }
        function onInvoiceIdSet(success) {
            invoiceId.value = view.record.invoiceId
            if (!success)
                tooLow.open()
        }
        function onInvoiceIdRefused(notice) { invoiceIdMessage.text = notice }
    }
    onEditorChanged: {
        error.text = ""
        invoiceIdMessage.text = ""
        invoiceId.value = record ? record.invoiceId : 0
    }

    // The actions stay in reach however far the form is scrolled.
    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8

            Label {
                objectName: "business.title"
                text: view.record && view.record.name.length > 0 ? view.record.name : qsTr("Unternehmen")
                font.pixelSize: 20
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "business.discard"
                text: qsTr("Verwerfen")
                Accessible.name: text
                visible: view.writable
                enabled: view.editor !== null && view.editor.dirtyObject.dirty && !view.busy
                onClicked: {
                    error.text = ""
                    view.editor.refresh()
                }
            }
            ToolButton {
                objectName: "business.save"
                text: qsTr("Speichern")
                Accessible.name: text
                visible: view.writable
                enabled: view.editor !== null && view.editor.dirtyObject.dirty && !view.busy
                onClicked: {
                    error.text = ""
                    view.editor.save()
                }
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.margins: 16
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12
            enabled: view.writable

            DirtyNotice {
                Layout.fillWidth: true
                keepsRoom: true
                page: "business"
                dirtyObject: view.editor ? view.editor.dirtyObject : null
                onReloadRequested: view.editor.refresh()
            }

            FieldMessage {
                id: error
                objectName: "business.error"
                Layout.fillWidth: true
            }

            TabBar {
                id: editorTabs
                objectName: "business.editorTabs"
                Accessible.name: qsTr("Unternehmensdaten")
                Layout.fillWidth: true

                TabButton {
                    objectName: "business.tab.data"
                    text: qsTr("Allgemein")
                    Accessible.name: text
                    width: implicitWidth
                }
                TabButton {
                    objectName: "business.tab.templates"
                    text: qsTr("Vorlagen")
                    Accessible.name: text
                    width: implicitWidth
                }
            }

            BusinessTemplates {
                objectName: "business.templates"
                editor: view.editor
                visible: editorTabs.currentIndex === 1
                Layout.fillWidth: true
            }

            // Two columns of sections where the window is wide enough.
            GridLayout {
                visible: editorTabs.currentIndex === 0
                Layout.fillWidth: true
                columns: scroll.availableWidth > 900 ? 2 : 1
                columnSpacing: 24
                rowSpacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 12
                    RecordField { record: view.record; key: "name"; label: qsTr("Name") }
                    RecordField { record: view.record; key: "description"; label: qsTr("Beschreibung") }

                    Label { text: qsTr("Adresse"); font.bold: true }
                    RecordField { record: view.record; key: "street"; label: qsTr("Straße") }
                    RecordField { record: view.record; key: "streetSuffix"; label: qsTr("Adresszusatz") }
                    RowLayout {
                        Layout.fillWidth: true
                        RecordField { record: view.record; key: "zipcode"; label: qsTr("PLZ"); Layout.fillWidth: false; Layout.preferredWidth: 100 }
                        RecordField { record: view.record; key: "city"; label: qsTr("Ort") }
                    }
                    RecordField { record: view.record; key: "state"; label: qsTr("Bundesland") }
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            objectName: "business.countryName"
                            text: view.record && view.record.countryCode.length > 0
                                  ? orvoLocaleSemantics.translatedCountryName(view.record.countryCode) : qsTr("Kein Land")
                            Layout.fillWidth: true
                        }
                        Button {
                            id: countryButton
                            objectName: "business.country"
                            text: qsTr("Land auswählen")
                            Accessible.name: text
                            onClicked: countryMenu.open()

                            CountryPopup {
                                id: countryMenu
                                objectName: "business.countryMenu"
                                y: countryButton.height
                                onCountryAccepted: view.editor.setCountryFromCode(code)
                            }
                        }
                    }

                    Label { text: qsTr("Bank"); font.bold: true }
                    RecordField { record: view.record; key: "bank"; label: qsTr("Bank") }
                    RecordField { record: view.record; key: "iban"; label: qsTr("IBAN") }
                    RecordField { record: view.record; key: "bic"; label: qsTr("BIC") }

                    Label { text: qsTr("Texte"); font.bold: true }
                    RecordField { record: view.record; key: "paymentTerms"; label: qsTr("Zahlungsbedingungen") }
                    RecordField { record: view.record; key: "offerValidity"; label: qsTr("Gültigkeit von Angeboten") }
                    RecordField { record: view.record; key: "offerConfirmation"; label: qsTr("Auftragsbestätigung") }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 12
                    Label { text: qsTr("Kontakt"); font.bold: true }
                    RecordField { record: view.record; key: "email"; label: qsTr("E-Mail") }
                    RecordField { record: view.record; key: "phone"; label: qsTr("Telefon") }
                    RecordField { record: view.record; key: "website"; label: qsTr("Webseite") }

                    Label { text: qsTr("Steuer"); font.bold: true }
                    RecordField { record: view.record; key: "firm"; label: qsTr("Firma") }
                    RecordField { record: view.record; key: "vatNumber"; label: qsTr("USt-IdNr.") }
                    RecordField { record: view.record; key: "taxNumber"; label: qsTr("Steuernummer") }
                    RecordField { record: view.record; key: "regNumber"; label: qsTr("Handelsregisternummer") }

                    Label { text: qsTr("Farbe"); font.bold: true }
                    TaskColorChooser {
                        objectName: "business.color"
                        color: view.record ? view.record.color : "transparent"
                        onPicked: view.record.color = color
                    }

                    BusinessLogoField {
                        id: logoField
                        objectName: "business.logoField"
                        editor: view.editor
                    }

                    Label { text: qsTr("Laufnummer"); font.bold: true; visible: invoiceRow.visible }
                    RowLayout {
                        id: invoiceRow
                        // The server numbers the documents of a stored business only.
                        visible: view.editor !== null && view.editor.guid.length > 0
                        SpinBox {
                            id: invoiceId
                            objectName: "business.invoiceId"
                            Accessible.name: qsTr("Nächste Laufnummer")
                            from: 0
                            to: 999999999
                            editable: true
                            value: view.record ? view.record.invoiceId : 0
                        }
                        Button {
                            objectName: "business.invoiceId.apply"
                            text: qsTr("Laufnummer setzen")
                            Accessible.name: text
                            enabled: !view.busy
                            onClicked: {
                                invoiceIdMessage.text = ""
                                view.editor.setInvoiceId(invoiceId.value)
                            }
                        }
                    }
                    FieldMessage {
                        id: invoiceIdMessage
                        objectName: "business.invoiceId.message"
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    OrvoDialog {
        id: tooLow
        objectName: "business.invoiceIdTooLow"
        title: view.editor ? view.editor.invoiceIdTooLowTitle() : ""
        width: 420

        Label {
            objectName: "business.invoiceIdTooLow.text"
            anchors.fill: parent
            wrapMode: Text.WordWrap
            text: view.editor && view.record ? view.editor.invoiceIdTooLowText(view.record.invoiceId) : ""
        }

        footer: DialogButtons {
            Button {
                objectName: "business.invoiceIdTooLow.ok"
                text: qsTr("OK")
                Accessible.name: text
                highlighted: true
                onClicked: tooLow.accept()
            }
        }
    }
}
