import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../projects"
import "../users"

// The sidebar list "Meine Kalender" of a CalendarBackend: each listed calendar with its colour,
// a box that switches it on or off and a button that removes it from the list; below, a
// project's or a colleague's calendar is added by picking the project or the colleague. A change
// the server does not take shows its reason above the list until the next change. A calendar the
// user may change can be shared under a public link (CalendarShareView); a shared one carries the
// share icon.
ColumnLayout {
    id: pane

    property CalendarBackend backend: null
    // The reason of the last list change that failed; empty when the last one went through.
    property string errorText: ""

    // While the backend waits for the server its list may be replaced any moment: a click
    // then would switch a calendar the user no longer sees in that state.
    readonly property bool busy: backend !== null && backend.busyObject.isBusy

    function toggle(calendar) {
        errorText = ""
        backend.toggleCalendarSubscription(calendar)
    }
    function delist(calendar) {
        errorText = ""
        backend.delistCalendar(calendar)
    }
    function addProject(projectGuid) {
        errorText = ""
        backend.subscribeToProjectCalendar(projectGuid)
    }
    function addUser(userGuid) {
        errorText = ""
        backend.subscribeToUserCalendar(userGuid)
    }

    // Sharing writes the calendar's "publishedBy": only for calendars the user may change, so
    // that no one is offered a share the server will refuse.
    function mayShare(calendar) {
        const session = backend ? backend.session : null
        if (!session || !calendar.guid)
            return false
        if (session.loggedInAdmin)
            return true
        const me = session.loggedInUserGuid
        const owner = calendar.parent || {}
        if (owner.guid)
            return owner.guid === me || (owner.type === "project" && session.accessWriteProject)
        return calendar.creator === me
    }
    function openShare(calendar) {
        // Also the same calendar again is read anew: its record may have changed meanwhile.
        shareView.calendar = null
        shareView.calendar = calendar
        shareDialog.open()
    }
    function settleShare(result) {
        const finish = function () {
            notice.show(result.success ? qsTr("Freigabe gespeichert") : qsTr("Freigabe fehlgeschlagen"))
            if (result.success)
                shareDialog.close()
        }
        if (result.finished)
            finish()
        else
            result.finishedChanged.connect(finish)
    }
    // The record is stored first; the calendar then names it (or none, when not shared).
    function saveShare() {
        const calendar = shareView.calendar
        if (!shareView.shareLink) {
            settleShare(backend.setCalendarPublisher(calendar, {}))
            return
        }
        const saved = shareView.save()
        shareView.whenFinished(saved, function (result) {
            if (!result.success) {
                notice.show(qsTr("Freigabe fehlgeschlagen"))
                return
            }
            settleShare(backend.setCalendarPublisher(calendar, result.jsonResult))
        })
    }

    objectName: "calendarList"
    spacing: 4

    Connections {
        target: pane.backend
        function onListChangeFailed(reason) { pane.errorText = reason }
    }

    RowLayout {
        Layout.fillWidth: true

        Label {
            text: qsTr("Meine Kalender")
            font.bold: true
            Layout.fillWidth: true
        }
        ToolButton {
            id: addButton
            objectName: "calendarList.add"
            text: "+"
            checkable: true
            Accessible.name: qsTr("Kalender hinzufügen")
            ToolTip.text: Accessible.name
            ToolTip.visible: hovered
        }
    }

    Label {
        objectName: "calendarList.error"
        text: pane.errorText
        visible: text !== ""
        color: TextColors.error(Material.theme)
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Repeater {
        objectName: "calendarList.calendars"
        model: pane.backend ? pane.backend.calendars : []

        RowLayout {
            id: row
            required property var modelData
            required property int index

            Layout.fillWidth: true
            spacing: 4

            Rectangle {
                objectName: "calendarList.color." + row.index
                // The list carries the colour as hex without "#".
                color: "#" + row.modelData.color
                width: 12
                height: 12
                radius: 6
            }
            CheckBox {
                objectName: "calendarList.toggle." + row.index
                text: row.modelData.name
                checked: row.modelData.subscribed
                Accessible.name: qsTr("Kalender %1 anzeigen").arg(row.modelData.name)
                Layout.fillWidth: true
                // Beside the share mark and the buttons a longer name goes on in a second line
                // instead of being cut short.
                Component.onCompleted: contentItem.wrapMode = Text.Wrap
                // Ticks at once; the list that comes back from the server confirms it.
                nextCheckState: function() {
                    if (pane.busy)
                        return checkState
                    return checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
                }
                // A click while busy kept the box as it was (nextCheckState) and changes nothing.
                onClicked: {
                    if (!pane.busy)
                        pane.toggle(row.modelData)
                }
            }
            OrvoIcon {
                objectName: "calendarList.shared." + row.index
                name: "community/share-variant"
                size: 16
                visible: (row.modelData.publishedBy || []).length > 0
                color: Material.foreground
            }
            ToolButton {
                objectName: "calendarList.share." + row.index
                // Narrower than the style's tool button: the calendar's name needs the room.
                implicitWidth: 36
                text: "\u21d7"
                visible: pane.mayShare(row.modelData)
                Accessible.name: qsTr("Kalender %1 freigeben").arg(row.modelData.name)
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: pane.openShare(row.modelData)
            }
            ToolButton {
                objectName: "calendarList.delist." + row.index
                implicitWidth: 36
                text: "\u2715"
                Accessible.name: qsTr("Kalender %1 entfernen").arg(row.modelData.name)
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                onClicked: pane.delist(row.modelData)
            }
        }
    }

    ColumnLayout {
        objectName: "calendarList.adding"
        visible: addButton.checked
        Layout.fillWidth: true

        ProjectPicker {
            id: projectPicker
            objectName: "calendarList.project"
            session: pane.backend ? pane.backend.session : null
            Layout.fillWidth: true
            // A pick adds the calendar; the field is free for the next one.
            onProjectGuidChanged: {
                if (projectGuid === "")
                    return
                pane.addProject(projectGuid)
                projectName = ""
                projectGuid = ""
            }
        }
        UserPicker {
            id: userPicker
            objectName: "calendarList.user"
            label: qsTr("Kalender eines Kollegen")
            session: pane.backend ? pane.backend.session : null
            Layout.fillWidth: true
            onUserGuidChanged: {
                if (userGuid === "")
                    return
                pane.addUser(userGuid)
                userGuid = ""
            }
        }
    }

    OrvoDialog {
        id: shareDialog
        objectName: "calendarList.shareDialog"
        title: qsTr("Kalender freigeben")
        parent: Overlay.overlay
        standardButtons: Dialog.NoButton
        // Enter saves, and the dialog closes only once the save went through.
        enterAccepts: false

        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: shareDialog.visible && shareView.enabled
            onActivated: pane.saveShare()
        }

        CalendarShareView {
            id: shareView
            objectName: "calendarList.shareView"
            width: shareDialog.availableWidth
        }

        footer: DialogButtons {
            Button {
                objectName: "calendarList.shareClose"
                text: qsTr("Schließen")
                Accessible.name: text
                flat: true
                onClicked: shareDialog.reject()
            }
            Button {
                objectName: "calendarList.shareSave"
                text: qsTr("Speichern")
                Accessible.name: text
                highlighted: true
                enabled: shareView.enabled
                onClicked: pane.saveShare()
            }
        }
    }

    Toast {
        id: notice
        objectName: "calendarList.notice"
    }
}
