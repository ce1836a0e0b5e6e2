import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClientMaterial 1.0
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import "effortresult.js" as EffortResult

// Corrects one of the user's efforts (begin, end, description, tag), or records a finished one
// by hand when no effort is given. A field that cannot be read, a begin in the future or an end
// not after the begin says so at the field and nothing is sent; an end in the future becomes
// now. The new times go first and the description and tag only once the times were accepted;
// the dialog closes when every request was accepted. A refusal keeps what was typed, and an
// overlap opens its report above the dialog. Enter saves, Escape cancels.
Dialog {
    id: editor

    // Names the dialog and its controls, so that two pages' editors in one window stay apart.
    property string namePrefix: "effortEditor"
    // The backend of the effort (or of the object to record on).
    property var timeEfforts: null
    // The effort corrected; empty records a new one.
    property string effortGuid: ""
    property string errorText: ""
    property bool saving: false

    readonly property string dateFormat: "dd.MM.yyyy hh:mm"
    // What the fields were filled with, so that an untouched time keeps its seconds.
    property var shownBegin: null
    property var shownEnd: null
    property string shownDescription: ""
    property string shownTag: ""

    objectName: namePrefix
    title: effortGuid.length > 0 ? qsTr("Zeit bearbeiten") : qsTr("Zeit nachtragen")
    modal: true
    anchors.centerIn: Overlay.overlay
    closePolicy: Popup.CloseOnEscape
    focus: true

    // Opens on a record of TimeEffortBackend.effortList(), or empty for a new effort.
    function openFor(backend, record) {
        timeEfforts = backend
        effortGuid = record ? record.guid : ""
        const now = new Date()
        shownBegin = record ? record.begin : new Date(now.getTime() - 3600 * 1000)
        shownEnd = record ? (record.running ? null : record.end) : now
        shownDescription = record ? record.annotation : ""
        shownTag = record ? record.tag : ""
        beginField.text = Qt.formatDateTime(shownBegin, dateFormat)
        endField.text = shownEnd ? Qt.formatDateTime(shownEnd, dateFormat) : ""
        descriptionField.text = shownDescription
        tagField.text = shownTag
        beginField.message = ""
        endField.message = ""
        errorText = ""
        saving = false
        open()
        beginField.forceActiveFocus()
    }

    // The typed moment; the shown value when the text is unchanged; null when unreadable.
    function typedDateTime(field, shown) {
        const text = field.text.trim()
        if (shown && text === Qt.formatDateTime(shown, dateFormat))
            return new Date(shown.getTime())
        const parsed = Date.fromLocaleString(Qt.locale("de_DE"), text, dateFormat)
        return isNaN(parsed.getTime()) ? null : parsed
    }

    function save() {
        if (saving)
            return
        errorText = ""
        beginField.message = ""
        endField.message = ""
        const begin = typedDateTime(beginField, shownBegin)
        // A running effort may stay running: its end field stays empty.
        const keepRunning = effortGuid.length > 0 && shownEnd === null && endField.text.trim().length === 0
        let end = keepRunning ? null : typedDateTime(endField, shownEnd)
        if (begin === null)
            beginField.message = qsTr("Bitte Datum und Uhrzeit wie 16.12.2026 09:30 eingeben.")
        else if (timeEfforts.isDateTimeAfterNow(begin))
            beginField.message = qsTr("Der Beginn darf nicht in der Zukunft liegen.")
        if (!keepRunning && end === null)
            endField.message = qsTr("Bitte Datum und Uhrzeit wie 16.12.2026 09:30 eingeben.")
        if (beginField.message.length > 0 || endField.message.length > 0)
            return
        if (end !== null) {
            end = timeEfforts.limitDateTimeToNow(end)
            if (end.getTime() <= begin.getTime()) {
                endField.message = qsTr("Das Ende muss nach dem Beginn liegen.")
                return
            }
        }
        saving = true
        if (effortGuid.length === 0)
            create(begin, end)
        else
            correct(begin, end)
    }

    function refused(reason) {
        saving = false
        errorText = qsTr("Nicht gespeichert: %1").arg(reason)
    }

    function create(begin, end) {
        const result = timeEfforts.createEffort(begin, end, orvoSession.loggedInUserGuid, tagField.text.trim(),
                                                descriptionField.text.trim())
        EffortResult.settle(orvoSession, result, function (success, reason) {
            if (success)
                editor.finish()
            else
                editor.refused(reason)
        })
    }

    function correct(begin, end) {
        const same = function (a, b) { return a === null ? b === null : b !== null && a.getTime() === b.getTime() }
        const moved = !same(begin, shownBegin) || !same(end, shownEnd)
        if (!moved) {
            describe()
            return
        }
        EffortResult.settle(orvoSession, timeEfforts.moveEffort(effortGuid, begin, end), function (success, reason) {
            if (!success) {
                editor.refused(reason)
                return
            }
            // Accepted: a later refusal of the rest must not send the times again.
            editor.shownBegin = begin
            editor.shownEnd = end
            editor.describe()
        })
    }

    // The description and the tag, each when changed; closes once all were accepted.
    function describe() {
        const description = descriptionField.text.trim()
        const tag = tagField.text.trim()
        let pending = 0
        let failure = ""
        const settled = function (accept) {
            return function (success, reason) {
                if (success)
                    accept()
                else if (failure.length === 0)
                    failure = reason
                if (--pending > 0)
                    return
                if (failure.length > 0)
                    editor.refused(failure)
                else
                    editor.finish()
            }
        }
        const requests = []
        if (description !== shownDescription)
            requests.push([timeEfforts.setEffortDescription(effortGuid, description),
                           function () { editor.shownDescription = description }])
        if (tag !== shownTag)
            requests.push([timeEfforts.setEffortTag(effortGuid, tag), function () { editor.shownTag = tag }])
        pending = requests.length
        if (pending === 0) {
            finish()
            return
        }
        for (const request of requests)
            EffortResult.settle(orvoSession, request[0], settled(request[1]))
    }

    function finish() {
        saving = false
        close()
    }

    // Shows a blocking refusal above the editor; the holder of the editor places it.
    property var overlapDialog: null
    Connections {
        target: editor.visible ? editor.timeEfforts : null
        function onBlockingEffortsUpdated() {
            editor.overlapDialog.blockingError = editor.timeEfforts.blockingError
            editor.overlapDialog.open()
        }
    }

    footer: DialogButtons {
        Button {
            objectName: editor.namePrefix + ".cancel"
            text: qsTr("Abbrechen")
            Accessible.name: text
            flat: true
            onClicked: editor.close()
        }
        Button {
            objectName: editor.namePrefix + ".save"
            text: qsTr("Speichern")
            Accessible.name: text
            highlighted: true
            enabled: !editor.saving
            onClicked: editor.save()
        }
    }

    GridLayout {
        columns: 2
        columnSpacing: 12

        Label { text: qsTr("Beginn") }
        EffortDateField {
            id: beginField
            name: editor.namePrefix + ".begin"
            accessibleName: qsTr("Beginn")
            onAccepted: editor.save()
        }
        Label { text: qsTr("Ende") }
        EffortDateField {
            id: endField
            name: editor.namePrefix + ".end"
            accessibleName: qsTr("Ende")
            onAccepted: editor.save()
        }
        Label { text: qsTr("Beschreibung") }
        TextField {
            id: descriptionField
            objectName: editor.namePrefix + ".description"
            Accessible.name: qsTr("Beschreibung")
            Layout.preferredWidth: 260
            onAccepted: editor.save()
        }
        Label { text: qsTr("Tag") }
        TextField {
            id: tagField
            objectName: editor.namePrefix + ".tag"
            Accessible.name: qsTr("Tag")
            Layout.preferredWidth: 260
            onAccepted: editor.save()
        }
        Label {
            objectName: editor.namePrefix + ".error"
            Accessible.name: text
            visible: text.length > 0
            text: editor.errorText
            color: TextColors.error(Material.theme)
            wrapMode: Text.Wrap
            Layout.columnSpan: 2
            Layout.maximumWidth: 420
        }
    }
}
