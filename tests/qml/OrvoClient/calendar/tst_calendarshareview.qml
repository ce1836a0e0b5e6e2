import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/calendar"

// Gina shares her own calendar from "Meine Kalender", fetches and copies the link, and the web
// host's side serves the calendar for the link's token; then she ends the sharing.
Item {
    id: window
    width: 480
    height: 720

    Component {
        id: paneComponent

        Item {
            anchors.fill: parent
            property alias pane: pane
            property alias backend: backend

            CalendarController {
                id: controller
                session: orvoSession
            }
            CalendarBackend {
                id: backend
                session: orvoSession
                controller: controller
            }
            CalendarListPane {
                id: pane
                backend: backend
                width: parent.width
            }
        }
    }

    TestCase {
        name: "CalendarShareView"
        when: windowShown

        function makePane() {
            const holder = createTemporaryObject(paneComponent, window)
            verify(holder)
            tryVerify(function() { return holder.backend.calendars.length >= 2 && !holder.pane.busy }, 10000)
            return holder
        }
        function rowOf(holder, guid) {
            const calendars = holder.backend.calendars
            for (let i = 0; i < calendars.length; ++i) {
                if (calendars[i].guid === guid)
                    return i
            }
            return -1
        }
        // Opens the share dialog of the calendar in row and waits until its view is ready.
        function openShare(holder, row) {
            const button = findChild(holder.pane, "calendarList.share." + row)
            verify(button.visible)
            compare(button.Accessible.name, "Kalender Gina Rauch freigeben")
            mouseClick(button)
            const dialog = findChild(holder.pane, "calendarList.shareDialog")
            tryCompare(dialog, "opened", true)
            const view = findChild(dialog, "calendarList.shareView")
            tryVerify(function() { return view.publish.publishToken !== undefined && view.enabled }, 10000)
            return { dialog: dialog, view: view }
        }
        function control(parentItem, name) {
            const item = findChild(parentItem, name)
            verify(item, name)
            verify(item.Accessible.name !== "", name)
            return item
        }

        function test_shareFetchCopyAndServe() {
            serverState.captureLog()
            const holder = makePane()
            const own = rowOf(holder, serverState.calendarOf("gina"))
            verify(own >= 0)
            // The "Projekte" calendar is nobody's to share.
            for (let i = 0; i < holder.backend.calendars.length; ++i) {
                if (i !== own && !holder.backend.calendars[i].guid)
                    verify(!findChild(holder.pane, "calendarList.share." + i).visible)
            }
            verify(!findChild(holder.pane, "calendarList.shared." + own).visible)

            let share = openShare(holder, own)
            const none = control(share.view, "calendarShare.none")
            const link = control(share.view, "calendarShare.link")
            compare(none.text, "Nicht freigeben")
            compare(link.text, "Kalender freigeben")
            verify(none.checked)
            const fetch = control(share.view, "calendarShare.fetchLink")
            compare(fetch.text, "Link zum Freigeben abrufen")
            verify(!fetch.enabled)
            mouseClick(link)
            verify(share.view.shareLink)
            // A record the server has not stored yet has no working link.
            verify(!fetch.enabled)

            const save = control(holder.pane, "calendarList.shareSave")
            compare(save.text, "Speichern")
            compare(control(holder.pane, "calendarList.shareClose").text, "Schließen")
            mouseClick(save)
            tryCompare(findChild(holder.pane, "calendarList.notice"), "text", "Freigabe gespeichert", 10000)
            tryCompare(share.dialog, "visible", false, 10000)
            // The list marks the calendar as shared once the server's change came back.
            tryVerify(function() { return (holder.backend.calendars[own].publishedBy || []).length === 1 }, 10000)
            tryVerify(function() { return findChild(holder.pane, "calendarList.shared." + own).visible }, 10000)
            compare(findChild(holder.pane, "calendarList.shared." + own).name, "community/share-variant")

            // Ending the share with Enter: the calendar names no record any more.
            share = openShare(holder, own)
            tryVerify(function() { return share.view.stored && share.view.shareLink }, 10000)
            mouseClick(findChild(share.view, "calendarShare.none"))
            const notice = findChild(holder.pane, "calendarList.notice")
            notice.text = ""
            keyClick(Qt.Key_Return)
            tryCompare(notice, "text", "Freigabe gespeichert", 10000)
            tryCompare(share.dialog, "visible", false, 10000)
            tryVerify(function() { return (holder.backend.calendars[own].publishedBy || []).length === 0 }, 10000)
            tryVerify(function() { return !findChild(holder.pane, "calendarList.shared." + own).visible }, 10000)

            // Shared again: a new record, which gets its link only once stored.
            share = openShare(holder, own)
            verify(share.view.shareNone)
            mouseClick(findChild(share.view, "calendarShare.link"))
            verify(!findChild(share.view, "calendarShare.fetchLink").enabled)
            notice.text = ""
            mouseClick(findChild(holder.pane, "calendarList.shareSave"))
            tryCompare(notice, "text", "Freigabe gespeichert", 10000)
            tryVerify(function() { return (holder.backend.calendars[own].publishedBy || []).length === 1 }, 10000)

            // Reopened on the server of an account (as the vendor runs them): the stored record,
            // the link fetched and copied.
            serverState.nameAccount("acc")
            share = openShare(holder, own)
            tryVerify(function() { return share.view.stored }, 10000)
            verify(share.view.shareLink)
            const token = share.view.publish.publishToken
            verify(token.length > 0)
            const fetchStored = findChild(share.view, "calendarShare.fetchLink")
            verify(fetchStored.enabled)
            mouseClick(fetchStored)
            const linkDialog = findChild(share.view, "calendarShare.linkDialog")
            tryCompare(linkDialog, "opened", true, 10000)
            const field = control(linkDialog, "calendarShare.linkText")
            const url = field.text
            verify(url.indexOf("https://") === 0, url)
            verify(url.indexOf("/orvo/published/calendar/") > 0, url)
            verify(field.activeFocus)
            compare(field.selectedText, url)
            const copy = control(linkDialog, "calendarShare.copy")
            compare(copy.text, "Kopieren")
            compare(control(linkDialog, "calendarShare.back").text, "Zurück")
            // The footer lays its buttons out after the dialog opened.
            waitForItemPolished(linkDialog.footer)
            waitForRendering(linkDialog.contentItem)
            mouseClick(copy)
            tryCompare(linkDialog, "visible", false)
            compare(serverState.clipboardText(), url)
            compare(findChild(share.view, "calendarShare.notice").text, "Link in die Zwischenablage kopiert")
            // Escape leaves the share dialog without a change.
            keyClick(Qt.Key_Escape)
            tryCompare(share.dialog, "visible", false)
            compare((holder.backend.calendars[own].publishedBy || []).length, 1)

            // The web host's side, last (its account server shares the database): the link
            // carries the token, and the token serves the calendar.
            const decoded = JSON.parse(serverState.decodedLink(url))
            compare(decoded.token, token)
            compare(decoded.accountId, "acc")
            serverState.nameAccount("")
            const content = serverState.served(token)
            verify(content.indexOf("BEGIN:VCALENDAR") >= 0, content)
            verify(content.indexOf("Freigegebene Planung") >= 0, content)
            compare(serverState.icalSummaries(content), ["Freigegebene Planung"])

            // What was written to the log: the loads were there, the secrets were not.
            const log = serverState.captured()
            verify(log.indexOf("content length") >= 0, "the load's line is in the log")
            verify(log.indexOf(token) < 0, "token in the log")
            verify(log.indexOf(url.split("/").pop()) < 0, "link in the log")
            verify(log.indexOf("Freigegebene Planung") < 0, "content in the log")
        }
    }
}
