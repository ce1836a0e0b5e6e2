import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
// After QtQuick: its Binding, with restoreMode.
import QtQml 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo
import "../tasks"
import "../users"
import "../calendar"

// The fields of a project's overview (a ProjectOverviewBackend): name, status, priority,
// colour, private flag, description, tags, planning dates, estimates, responsible user, the
// parent project to attach it to with its branch, and the facts and the status history that only
// show. The page around
// it saves; it asks inputAcceptable() first, so that nothing is sent while a field holds input
// it cannot read (a blank name, a date or duration not understood). objectNames start with
// the form's own ("project" unless set).
ColumnLayout {
    id: form

    property ProjectOverviewBackend overview: null
    property bool readOnly: false

    // False, with the reason at the field, while a field holds what cannot be saved.
    function inputAcceptable() {
        let acceptable = true
        if (!form.overview || form.overview.name.trim().length === 0) {
            name.message = qsTr("Bitte einen Projektnamen eingeben.")
            acceptable = false
        }
        return acceptable && startDate.acceptable && dueDate.acceptable
               && duration.message === "" && effort.message === ""
    }

    function clearMessages() {
        name.message = ""
    }

    objectName: "project"
    enabled: overview !== null
    spacing: 8

    // The estimates as spans from the epoch, so that the duration fields can read and show them.
    Orvo.PrettyTimespan {
        id: durationSpan
        onTimespanChanged: {
            // Named through the span: "duration" alone would be the field of that id.
            if (form.overview && form.overview.estimatedDuration !== durationSpan.duration)
                form.overview.estimatedDuration = durationSpan.duration
        }
    }
    Orvo.PrettyTimespan {
        id: effortSpan
        onTimespanChanged: {
            // A project without an estimate shows 0 and keeps having none until one is typed.
            if (form.overview && form.overview.estimatedEffort < 0 && effortSpan.duration === 0)
                return
            if (form.overview && form.overview.estimatedEffort !== effortSpan.duration)
                form.overview.estimatedEffort = effortSpan.duration
        }
    }
    Connections {
        target: form.overview
        function onEstimatedDurationChanged() {
            durationSpan.setTimespan(0, form.overview.estimatedDuration)
        }
        function onEstimatedEffortChanged() {
            effortSpan.setTimespan(0, Math.max(0, form.overview.estimatedEffort))
        }
        function onNameChanged() {
            if (form.overview.name.trim().length > 0)
                name.message = ""
        }
    }
    onOverviewChanged: {
        if (!overview)
            return
        durationSpan.setTimespan(0, overview.estimatedDuration)
        effortSpan.setTimespan(0, Math.max(0, overview.estimatedEffort))
    }

    UserListDataItem {
        id: creator
        session: form.overview ? form.overview.session : null
        userGuid: form.overview ? form.overview.creatorUser.userGuid : ""
    }

    Orvo.OrvoTextField {
        id: name
        objectName: form.objectName + ".name"
        label: qsTr("Name")
        text: form.overview ? form.overview.name : ""
        readOnly: form.readOnly
        Layout.fillWidth: true
        onTextEdited: form.overview.name = text
    }

    GridLayout {
        columns: 2
        columnSpacing: 12
        Layout.fillWidth: true

        Label { text: qsTr("Status") }
        ComboBox {
            objectName: form.objectName + ".status"
            Accessible.name: qsTr("Status")
            enabled: !form.readOnly
            model: [ProjectSemantics.Open, ProjectSemantics.InProgress, ProjectSemantics.Paused,
                ProjectSemantics.Closed, ProjectSemantics.Deprecated]
            displayText: form.overview ? orvoProjectSemantics.statusText(form.overview.status) : ""
            currentIndex: form.overview ? model.indexOf(form.overview.status) : -1
            delegate: MenuItem {
                required property var modelData
                objectName: form.objectName + ".status." + modelData
                Accessible.name: text
                text: orvoProjectSemantics.statusText(modelData)
                width: parent ? parent.width : implicitWidth
            }
            onActivated: form.overview.status = model[index]
            Layout.fillWidth: true
        }

        Label { text: qsTr("Priorität") }
        ComboBox {
            objectName: form.objectName + ".priority"
            Accessible.name: qsTr("Priorität")
            enabled: !form.readOnly
            model: [ProjectSemantics.Low, ProjectSemantics.Normal, ProjectSemantics.High, ProjectSemantics.Critical]
            displayText: form.overview ? orvoProjectSemantics.priorityText(form.overview.priority) : ""
            currentIndex: form.overview ? model.indexOf(form.overview.priority) : -1
            delegate: MenuItem {
                required property var modelData
                objectName: form.objectName + ".priority." + modelData
                Accessible.name: text
                text: orvoProjectSemantics.priorityText(modelData)
                width: parent ? parent.width : implicitWidth
            }
            onActivated: form.overview.priority = model[index]
            Layout.fillWidth: true
        }

        Label { text: qsTr("Farbe") }
        TaskColorChooser {
            objectName: form.objectName + ".color"
            enabled: !form.readOnly
            color: form.overview ? form.overview.color : "transparent"
            onPicked: function (picked) { form.overview.color = picked }
        }
    }

    CheckBox {
        objectName: form.objectName + ".private"
        Accessible.name: text
        text: qsTr("Privat")
        enabled: !form.readOnly
        checked: form.overview ? form.overview.privateObject : false
        onToggled: form.overview.privateObject = checked
    }

    Label { text: qsTr("Beschreibung"); font.bold: true }
    Orvo.OrvoTextArea {
        id: explanation
        objectName: form.objectName + ".explanation"
        label: qsTr("Beschreibung")
        visible: !form.readOnly
        text: form.overview ? form.overview.annotation : ""
        Layout.fillWidth: true
        Layout.preferredHeight: 120
        Connections {
            target: explanation.textArea
            function onTextChanged() {
                if (explanation.textArea.activeFocus && form.overview
                        && form.overview.annotation !== explanation.text)
                    form.overview.annotation = explanation.text
            }
        }
    }
    Orvo.MarkdownText {
        objectName: form.objectName + ".explanation.preview"
        label: qsTr("Vorschau")
        markdown: form.overview ? form.overview.annotation : ""
        Layout.fillWidth: true
    }

    Label { text: qsTr("Schlagwörter"); font.bold: true }
    TagEditor {
        objectName: form.objectName + ".tags"
        tagsBackend: form.overview ? form.overview.activeTags : null
        readOnly: form.readOnly
        Layout.fillWidth: true
    }

    Orvo.DateTimeField {
        id: startDate
        objectName: form.objectName + ".start"
        label: qsTr("Beginn")
        event: form.overview ? form.overview.estimatedStartDate : null
        withTime: true
        linkPage: dateEventLink
        enabled: !form.readOnly
        Layout.fillWidth: true
    }
    Orvo.DateTimeField {
        id: dueDate
        objectName: form.objectName + ".due"
        label: qsTr("Fällig am")
        event: form.overview ? form.overview.dueDate : null
        withTime: true
        linkPage: dateEventLink
        enabled: !form.readOnly
        Layout.fillWidth: true
    }
    Orvo.DurationField {
        id: duration
        objectName: form.objectName + ".duration"
        label: qsTr("Geschätzte Dauer")
        timespan: durationSpan
        readOnly: form.readOnly
        Layout.fillWidth: true
    }
    Orvo.DurationField {
        id: effort
        objectName: form.objectName + ".effort"
        label: qsTr("Geschätzter Aufwand")
        timespan: effortSpan
        readOnly: form.readOnly
        Layout.fillWidth: true
    }

    UserPicker {
        objectName: form.objectName + ".responsible"
        label: qsTr("Verantwortlich")
        session: form.overview ? form.overview.session : null
        enabled: !form.readOnly
        userGuid: form.overview ? form.overview.responsibleUser.userGuid : ""
        onUserGuidChanged: {
            if (form.overview && form.overview.responsibleUser.userGuid !== userGuid)
                form.overview.responsibleUser.userGuid = userGuid
        }
        Layout.fillWidth: true
    }

    // The parent is sent with the next save and forgotten once the server attached the project.
    Label { text: qsTr("Unterordnen unter") }
    ProjectPicker {
        id: parentPicker
        objectName: form.objectName + ".parent"
        session: form.overview ? form.overview.session : null
        requireWriteable: true
        enabled: !form.readOnly
        onProjectGuidChanged: {
            if (form.overview && form.overview.parentProjectGuid !== projectGuid)
                form.overview.parentProjectGuid = projectGuid
        }
        Layout.fillWidth: true
    }
    // The parent of the project shown; a binding of the picker's own would end with the first pick.
    Binding {
        target: parentPicker
        property: "projectGuid"
        value: form.overview ? form.overview.parentProjectGuid : ""
        restoreMode: Binding.RestoreNone
    }
    Orvo.OrvoTextField {
        objectName: form.objectName + ".branch"
        label: qsTr("Zweig")
        readOnly: form.readOnly
        text: form.overview && form.overview.branch.name !== undefined ? form.overview.branch.name : ""
        onEditingFinished: {
            const branchName = text.trim()
            if (form.overview && branchName !== (form.overview.branch.name || ""))
                form.overview.branch = { "name": branchName }
        }
        Layout.fillWidth: true
    }

    GridLayout {
        objectName: form.objectName + ".facts"
        columns: 2
        columnSpacing: 12

        Label { text: qsTr("Nummer") }
        Label {
            objectName: form.objectName + ".facts.id"
            Accessible.name: qsTr("Nummer")
            text: form.overview && form.overview.projectId > 0 ? "#" + form.overview.projectId : ""
        }
        Label { text: qsTr("Erstellt") }
        Label {
            objectName: form.objectName + ".facts.created"
            Accessible.name: qsTr("Erstellt")
            text: form.overview ? form.overview.creationDate : ""
        }
        Label { text: qsTr("Erstellt von") }
        Label {
            objectName: form.objectName + ".facts.creator"
            Accessible.name: qsTr("Erstellt von")
            text: creator.userFullname.length > 0 ? creator.userFullname : creator.userName
        }
        Label { text: qsTr("Rechnungen") }
        Label {
            objectName: form.objectName + ".facts.invoices"
            Accessible.name: qsTr("Rechnungen")
            text: form.overview ? String(form.overview.invoiceGuids.length) : ""
        }
        Label { text: qsTr("Angebote") }
        Label {
            objectName: form.objectName + ".facts.offers"
            Accessible.name: qsTr("Angebote")
            text: form.overview ? String(form.overview.offerGuids.length) : ""
        }
    }

    ProjectStatusHistory {
        objectName: form.objectName + ".history"
        entries: form.overview ? form.overview.statusHistory : []
        session: form.overview ? form.overview.session : null
        Layout.fillWidth: true
    }

    // The page of the date popups that links a date to an existing date event.
    Component {
        id: dateEventLink

        DateEventLinkPage {}
    }
}
