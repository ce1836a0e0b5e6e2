import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One calendar's sharing: not shared, or shared under a public link. The record comes from the
// calendar's "publishedBy" (or is made new); the calendar list saves it through save() and then
// relates the calendar to it. The link can be fetched only for a stored record: the server
// gives a new record a token of its own, so a link made before would never work. An account
// that no one else reaches (a local one) has no link at all: the view says so.
ColumnLayout {
    id: view

    // The calendar (Calendar JSON) whose sharing this shows.
    property var calendar: null
    // The current publish record (Publish JSON); empty before the calendar's is known.
    property var publish: ({})
    property alias shareNone: noneButton.checked
    property alias shareLink: linkButton.checked
    readonly property bool stored: publish !== undefined && publish !== null && (publish.creator || "") !== ""
    // False once the server said that it makes no link for this account.
    property bool reachable: true

    // Stores publish; the result carries the stored record.
    function save() {
        return backend.save(publish)
    }

    function whenFinished(result, handler) {
        if (result.finished) {
            handler(result)
            return
        }
        result.finishedChanged.connect(function () { handler(result) })
    }

    function takeCalendar() {
        if (!calendar)
            return
        // Any token will do to learn whether the account has links at all.
        whenFinished(backend.buildUrl("calendar", ""), function (result) {
            view.reachable = result.success || result.jsonError !== "local_account"
        })
        const publishers = calendar.publishedBy || []
        if (publishers.length === 0) {
            publish = backend.makePublish()
            return
        }
        whenFinished(backend.load([publishers[0]]), function (result) {
            const loaded = backend.publishers
            publish = loaded.length > 0 ? loaded[0] : ({})
        })
    }

    function fetchLink() {
        whenFinished(backend.buildUrl("calendar", publish.publishToken || ""), function (result) {
            // Without success the result holds the German text to show instead of a link.
            linkDialog.linkFetched = result.success
            linkField.text = result.jsonResult || ""
            linkDialog.open()
        })
    }

    objectName: "calendarShare"
    enabled: !backend.busyObject.isBusy
    spacing: 8

    // The backend gets its session only once the view exists: look at the calendar a turn later.
    // Until the calendar's record is known, nothing of another calendar's stays on show.
    onCalendarChanged: {
        publish = ({})
        Qt.callLater(takeCalendar)
    }
    onPublishChanged: {
        if (publish && (publish.creator || "") !== "")
            linkButton.checked = true
        else
            noneButton.checked = true
    }

    PublishBackend {
        id: backend
        session: orvoSession
    }

    Label {
        objectName: "calendarShare.name"
        text: view.calendar ? view.calendar.name : ""
        font.bold: true
        Layout.fillWidth: true
    }
    RadioButton {
        id: noneButton
        objectName: "calendarShare.none"
        text: qsTr("Nicht freigeben")
        Accessible.name: text
        checked: true
    }
    RadioButton {
        id: linkButton
        objectName: "calendarShare.link"
        text: qsTr("Kalender freigeben")
        Accessible.name: text
    }
    Button {
        objectName: "calendarShare.fetchLink"
        text: qsTr("Link zum Freigeben abrufen")
        Accessible.name: text
        enabled: linkButton.checked && view.stored && view.reachable
        onClicked: view.fetchLink()
    }
    Label {
        objectName: "calendarShare.unreachable"
        text: qsTr("Dieser Kalender liegt in einem lokalen Konto: Niemand außer dir kann ihn über einen Link erreichen.")
        visible: !view.reachable
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    OrvoDialog {
        id: linkDialog

        // Whether the field holds a link, not the reason there is none.
        property bool linkFetched: false

        objectName: "calendarShare.linkDialog"
        title: qsTr("Link zum Freigeben")
        parent: Overlay.overlay
        standardButtons: Dialog.NoButton
        enterAccepts: linkFetched
        width: 480

        onOpened: {
            linkField.forceActiveFocus()
            linkField.selectAll()
        }
        onAccepted: {
            if (!linkFetched)
                return
            linkField.selectAll()
            linkField.copy()
            notice.show(qsTr("Link in die Zwischenablage kopiert"))
        }

        // The whole link, broken over lines: a one-line field would show only a part of it.
        TextArea {
            id: linkField
            objectName: "calendarShare.linkText"
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            Accessible.name: qsTr("Link zum Freigeben")
            width: linkDialog.availableWidth
        }

        footer: DialogButtons {
            Button {
                objectName: "calendarShare.back"
                text: qsTr("Zurück")
                Accessible.name: text
                flat: true
                onClicked: linkDialog.reject()
            }
            Button {
                objectName: "calendarShare.copy"
                text: qsTr("Kopieren")
                Accessible.name: text
                highlighted: true
                enabled: linkDialog.linkFetched
                onClicked: linkDialog.accept()
            }
        }
    }

    Toast {
        id: notice
        objectName: "calendarShare.notice"
    }
}
