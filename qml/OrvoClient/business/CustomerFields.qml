import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../locale"

// A customer's fields in two columns where the page is wide: names, address and contact as
// plain text, the country, the hourly rate in German ("85,50") and the billing interval in
// minutes. Text goes into the customer as it is typed; the rate and the interval are read only
// when the field is left or the page saves (commitNumbers()).
GridLayout {
    id: fields

    property OpenCustomer editor: null
    property CustomerListItem customer: null
    property bool writable: false
    // A rate or interval typed and not yet taken.
    readonly property bool typed: rateField.typed || intervalField.typed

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

    // The typed rate and interval go into the customer; false (with the message at the field)
    // when one cannot be read, so that nothing is sent.
    function commitNumbers() {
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

    // The rate and the interval show the customer's values again, without messages.
    function forgetTyping() {
        rateField.typed = false
        rateField.message = ""
        intervalField.typed = false
        intervalField.message = ""
    }

    columns: width > 640 ? 2 : 1
    columnSpacing: 16
    rowSpacing: 8

    Repeater {
        model: fields.textFields

        OrvoTextField {
            required property var modelData
            objectName: "customer." + modelData.key
            label: modelData.label
            text: fields.customer ? fields.customer[modelData.key] : ""
            readOnly: !fields.writable
            Layout.fillWidth: true
            onTextEdited: fields.customer[modelData.key] = text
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
            enabled: fields.writable
            text: fields.customer && fields.customer.countryCode.length > 0
                  ? orvoLocaleSemantics.translatedCountryName(fields.customer.countryCode)
                  : qsTr("Land auswählen")
            Accessible.name: qsTr("Land: %1").arg(text)
            onClicked: countryPopup.open()

            CountryPopup {
                id: countryPopup
                objectName: "customer.countryPopup"
                y: countryButton.height
                onCountryAccepted: fields.editor.setCountryFromCode(code)
            }
        }
    }

    // The rate and the interval are read when the user leaves the field or saves; until then,
    // and while what was typed cannot be read, the field keeps the typed text (the customer's
    // other changes do not overwrite it).
    OrvoTextField {
        id: rateField
        property bool typed: false
        objectName: "customer.rate"
        label: qsTr("Stundensatz")
        readOnly: !fields.writable
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        Layout.fillWidth: true
        onTextEdited: typed = true
        onEditingFinished: fields.commitRate()
    }
    Binding {
        target: rateField
        property: "text"
        value: fields.customer ? fields.customer.rateText : ""
        when: !rateField.typed
        restoreMode: Binding.RestoreNone
    }

    OrvoTextField {
        id: intervalField
        property bool typed: false
        objectName: "customer.interval"
        label: qsTr("Abrechnungsintervall (Minuten)")
        readOnly: !fields.writable
        inputMethodHints: Qt.ImhDigitsOnly
        Layout.fillWidth: true
        onTextEdited: typed = true
        onEditingFinished: fields.commitInterval()
    }
    Binding {
        target: intervalField
        property: "text"
        value: fields.customer ? String(fields.customer.billingIntervalMinutes) : ""
        when: !intervalField.typed
        restoreMode: Binding.RestoreNone
    }
}
