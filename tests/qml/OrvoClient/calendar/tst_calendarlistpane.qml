import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/calendar"

// Gina's "Meine Kalender": her own calendar and "Projekte" listed at first; each change made in
// the list is checked in what the server stores, the settings document "CalendarBackend" and the
// user property "subscribedCalendars".
Item {
    id: window
    width: 360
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
        name: "CalendarListPane"
        when: windowShown

        // A case that stopped early leaves no failure behind for the next.
        function cleanup() {
            verify(serverState.failNext("BEGIN", 0))
        }

        function makePane() {
            const holder = createTemporaryObject(paneComponent, window)
            verify(holder)
            tryVerify(function() { return holder.backend.calendars.length >= 2 && !holder.pane.busy }, 10000)
            return holder
        }

        // The stored calendar owned by ownerGuid ("parent"); undefined for none.
        function storedOf(ownerGuid) {
            return serverState.listed().find(function(c) { return c.parent && c.parent.guid === ownerGuid })
        }
        function listedRow(holder, ownerGuid) {
            const calendars = holder.backend.calendars
            for (let i = 0; i < calendars.length; ++i) {
                if (calendars[i].parent && calendars[i].parent.guid === ownerGuid)
                    return i
            }
            return -1
        }
        function settle(holder) {
            tryVerify(function() { return !holder.pane.busy }, 10000)
        }

        // The row of a picker's list that shows text, once the list holds it. Rows are reached
        // through the list: the popup holds them outside the pane's object tree.
        function rowNamed(list, text) {
            let row = null
            tryVerify(function() {
                for (let i = 0; i < list.count; ++i) {
                    const item = list.itemAtIndex(i)
                    if (item && item.text === text) {
                        row = item
                        return true
                    }
                }
                return false
            }, 10000, text)
            return row
        }

        function typeInto(field, text) {
            field.forceActiveFocus()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        // The stored state of the listed calendar guid: true, false, or undefined when unlisted.
        function storedSubscribed(guid) {
            const stored = serverState.listed().find(function(c) { return c.guid === guid })
            return stored === undefined ? undefined : stored.subscribed
        }

        function test_switchOffAndOn() {
            const holder = makePane()
            const own = findChild(holder.pane, "calendarList.toggle.0")
            compare(own.text, "Gina Rauch")
            compare(own.Accessible.name, "Kalender Gina Rauch anzeigen")
            compare(findChild(holder.pane, "calendarList.color.0").color, "#" + holder.backend.calendars[0].color)
            compare(findChild(holder.pane, "calendarList.toggle.1").text, "Projekte")
            const ownGuid = serverState.calendarOf("gina")
            compare(holder.backend.calendars[0].guid, ownGuid)
            verify(own.checked)

            mouseClick(own)
            // Ticked off at once, and stored off in both places.
            compare(own.checked, false)
            tryVerify(function() { return storedSubscribed(ownGuid) === false }, 10000)
            tryVerify(function() { return serverState.subscribedCalendars().indexOf(ownGuid) < 0 }, 10000)
            settle(holder)
            tryCompare(findChild(holder.pane, "calendarList.toggle.0"), "checked", false)

            mouseClick(findChild(holder.pane, "calendarList.toggle.0"))
            tryVerify(function() { return storedSubscribed(ownGuid) === true }, 10000)
            tryVerify(function() { return serverState.subscribedCalendars().indexOf(ownGuid) >= 0 }, 10000)
            settle(holder)
            tryCompare(findChild(holder.pane, "calendarList.toggle.0"), "checked", true)
            compare(findChild(holder.pane, "calendarList.error").visible, false)
        }

        function test_clickWhileBusyIsIgnored() {
            const holder = makePane()
            const before = JSON.stringify(serverState.listed())
            // A synchronisation is on its way: the list may change under the click.
            holder.backend.sync()
            verify(holder.pane.busy)
            const projects = findChild(holder.pane, "calendarList.toggle.1")
            mouseClick(projects)
            compare(projects.checked, true)
            settle(holder)
            compare(holder.backend.calendars[1].subscribed, true)
            compare(JSON.stringify(serverState.listed()), before)
        }

        function test_addProjectAndColleagueThenDelist() {
            const holder = makePane()
            const add = findChild(holder.pane, "calendarList.add")
            compare(add.Accessible.name, "Kalender hinzufügen")
            mouseClick(add)

            const projectQ = serverState.guidOf("Q")
            typeInto(findChild(holder.pane, "calendarList.project.field"), "Q")
            const projectBackend = findChild(holder.pane, "calendarList.project").listBackend
            tryVerify(function() { return projectBackend.filter === "Q" && !projectBackend.busyObject.isBusy }, 10000)
            mouseClick(rowNamed(findChild(holder.pane, "calendarList.project.list"), "Q"))
            tryVerify(function() { return storedOf(projectQ) !== undefined }, 10000)
            compare(storedOf(projectQ).parent.type, "project")
            compare(storedOf(projectQ).subscribed, true)
            tryVerify(function() { return listedRow(holder, projectQ) >= 0 }, 10000)
            // The field is free for the next pick.
            compare(findChild(holder.pane, "calendarList.project.field").text, "")

            const anna = serverState.guidOf("aberg")
            typeInto(findChild(holder.pane, "calendarList.user.field"), "Anna")
            mouseClick(rowNamed(findChild(holder.pane, "calendarList.user.list"), "Anna Berg (@aberg)"))
            tryVerify(function() { return storedOf(anna) !== undefined }, 10000)
            compare(storedOf(anna).name, "Anna Berg")
            compare(storedOf(anna)["class"], "currentUser")
            tryVerify(function() { return listedRow(holder, anna) >= 0 }, 10000)
            settle(holder)
            const annaRow = listedRow(holder, anna)
            compare(findChild(holder.pane, "calendarList.toggle." + annaRow).text, "Anna Berg")
            verify(findChild(holder.pane, "calendarList.toggle." + annaRow).checked)

            for (const owner of [anna, projectQ]) {
                const row = listedRow(holder, owner)
                const delist = findChild(holder.pane, "calendarList.delist." + row)
                compare(delist.Accessible.name, "Kalender " + holder.backend.calendars[row].name + " entfernen")
                mouseClick(delist)
                tryVerify(function() { return storedOf(owner) === undefined }, 10000)
                tryVerify(function() { return listedRow(holder, owner) < 0 }, 10000)
                settle(holder)
            }
        }

        function test_failedChangeIsShown() {
            const holder = makePane()
            const error = findChild(holder.pane, "calendarList.error")
            compare(error.visible, false)
            // The user property's write fails on the server.
            verify(serverState.failNext("BEGIN", 1))
            settle(holder)
            mouseClick(findChild(holder.pane, "calendarList.toggle.1"))
            compare(findChild(holder.pane, "calendarList.toggle.1").checked, false)
            tryCompare(error, "text", "Der Server konnte die Änderung nicht ausführen.")
            verify(error.visible)
            verify(serverState.failNext("BEGIN", 0))
            settle(holder)
            // The next change goes through and clears the reason.
            mouseClick(findChild(holder.pane, "calendarList.toggle.1"))
            compare(error.visible, false)
            tryVerify(function() {
                const stored = serverState.listed().find(function(c) { return c.guid === holder.backend.calendars[1].guid })
                return stored !== undefined && stored.subscribed === true
            }, 10000)
            settle(holder)
        }
    }
}
