import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/tasks"

// Tara's active tasks: "TP" (in P, with the actions "Angebot lesen" and "Preis prüfen"), "TP2"
// (below P2 in P) and "TQ" (in Q, tagged "kunde"), all open. Each case works on its own task.
Item {
    id: window
    width: 900
    height: 700

    Component {
        id: pageComponent

        ActiveTasksPage {
            anchors.fill: parent
        }
    }

    Component {
        id: openSpy

        SignalSpy {
            signalName: "openTaskRequested"
        }
    }

    TestCase {
        name: "ActiveTasksPage"
        when: windowShown

        property bool cleanupFaults: false

        function cleanup() {
            if (cleanupFaults)
                serverState.failNextStatements("", 0)
            cleanupFaults = false
        }

        function makePage() {
            const page = createTemporaryObject(pageComponent, window)
            verify(page)
            const list = findChild(page, "activeTasks.list")
            verify(list)
            tryVerify(function() { return list.count > 0 && !page.backend.busyObject.isBusy }, 10000)
            return { page: page, list: list }
        }

        // Rows a Repeater makes are visual children only, which findChild does not walk.
        function visualChild(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = visualChild(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        // The row of the task of that name, by its name label.
        function rowOf(f, name) {
            for (let row = 0; row < f.list.count; ++row) {
                const label = findChild(f.list, "activeTasks.row." + row + ".name")
                if (label && label.text === name)
                    return findChild(f.list, "activeTasks.row." + row)
            }
            return null
        }

        function control(row, suffix) {
            const found = visualChild(row, row.objectName + suffix)
            verify(found, row.objectName + suffix)
            return found
        }

        function test_sectionsByRootProject() {
            const f = makePage()
            compare(f.list.section.property, "rootProjectName")
            const sections = {}
            for (let row = 0; row < f.list.count; ++row) {
                const item = f.page.backend.sectionedModel.get(row)
                sections[item.name] = item.rootProjectName
            }
            compare(sections["TP"], "P")
            compare(sections["TP2"], "P")
            compare(sections["TQ"], "Q")
            tryVerify(function() { return findChild(f.list, "activeTasks.section.Q") !== null })

            const spy = createTemporaryObject(openSpy, window, { target: f.page })
            const row = rowOf(f, "TQ")
            compare(control(row, ".id").text, "#" + row.object.id)
            mouseClick(control(row, ".open"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], serverState.guid("TQ"))
        }

        function test_collapsedRowIsStored() {
            const f = makePage()
            const row = rowOf(f, "TP")
            tryVerify(function() { return visualChild(row, row.objectName + ".action.1") !== null })
            const collapse = control(row, ".collapse")
            compare(collapse.Accessible.name, "Zuklappen")
            mouseClick(collapse)
            verify(row.object.collapsed)
            compare(collapse.Accessible.name, "Aufklappen")
            // The title line stays, the checklist goes.
            verify(!visualChild(row, row.objectName + ".action.0"))
            verify(control(row, ".name").visible)
            tryVerify(function() {
                const stored = serverState.activeTasksDocument().collapsed
                return stored !== undefined && stored.length === 1 && stored[0] === serverState.guid("TP")
            }, 10000)

            mouseClick(collapse)
            tryVerify(function() {
                const stored = serverState.activeTasksDocument().collapsed
                return stored !== undefined && stored.length === 0
            }, 10000)
            verify(visualChild(row, row.objectName + ".action.0"))
        }

        function test_sortSwitchKeepsTheSetting() {
            const f = makePage()
            const sort = findChild(f.page, "activeTasks.sortByModified")
            verify(!sort.checked)
            mouseClick(sort)
            verify(orvoSettings.sortActiveTasksByModifiedTime)
            verify(f.page.backend.sortByLastModified)
            mouseClick(sort)
            verify(!orvoSettings.sortActiveTasksByModifiedTime)
            verify(!f.page.backend.sortByLastModified)
        }

        function test_statusThroughTheMenu() {
            const f = makePage()
            const row = rowOf(f, "TQ")
            const button = control(row, ".status")
            compare(button.text, "Offen")
            mouseClick(button)
            const menu = findChild(row, row.objectName + ".statusMenu")
            tryCompare(menu, "opened", true)
            const texts = []
            for (let i = 0; i < menu.count; ++i)
                texts.push(menu.itemAt(i).text)
            compare(texts, ["Offen", "In Bearbeitung", "Zur Ansicht", "Pausiert", "Abgeschlossen", "Aufgeschoben",
                            "Veraltet"])
            const closed = menu.itemAt(4)
            compare(closed.objectName, row.objectName + ".status.16")
            mouseClick(closed)
            tryVerify(function() { return serverState.status("TQ") === "closed" }, 10000, "stored")
            // The row follows with the reload the change pushes.
            tryCompare(button, "text", "Abgeschlossen", 10000)
        }

        function test_refusedStatusShowsWhy() {
            const f = makePage()
            const row = rowOf(f, "TP")
            const error = control(row, ".error")
            verify(!error.visible)
            compare(serverState.failNextStatements("BEGIN", 1), 0)
            // Also when a check below fails, the injected failure must not reach the next case.
            cleanupFaults = true
            mouseClick(control(row, ".status"))
            const menu = findChild(row, row.objectName + ".statusMenu")
            tryCompare(menu, "opened", true)
            mouseClick(menu.itemAt(1))
            tryCompare(error, "text", "Der Server konnte die Änderung nicht ausführen.", 10000)
            verify(error.visible)
            compare(serverState.failNextStatements("", 0), 0)
            cleanupFaults = false
            compare(serverState.status("TP"), "open")
            compare(control(row, ".status").text, "Offen")

            // A request that goes through takes the message away.
            mouseClick(control(row, ".status"))
            tryCompare(menu, "opened", true)
            mouseClick(menu.itemAt(1))
            tryCompare(error, "visible", false, 10000)
            tryVerify(function() { return serverState.status("TP") === "pending" }, 10000)
            tryCompare(control(row, ".status"), "text", "In Bearbeitung", 10000)
        }

        function test_tickAnAction() {
            const f = makePage()
            const row = rowOf(f, "TP")
            tryVerify(function() { return visualChild(row, row.objectName + ".action.1") !== null })
            const box = control(row, ".action.1")
            compare(box.text, "Preis prüfen")
            verify(!box.checked)
            compare(serverState.actionValue("Preis prüfen"), "0")
            mouseClick(box)
            verify(box.checked)
            tryVerify(function() { return serverState.actionValue("Preis prüfen") === "100" }, 10000)
            compare(serverState.actionValue("Angebot lesen"), "0")
        }

        function test_trackTimeUnderATag() {
            const f = makePage()
            const row = rowOf(f, "TQ")
            tryVerify(function() { return visualChild(row, row.objectName + ".tag.0") !== null }, 10000)
            compare(control(row, ".tag.0.name").text, "#kunde")
            const track = control(row, ".tag.0.track")
            const clock = control(row, ".tag.0.clock")
            compare(track.Accessible.name, "Zeiterfassung für kunde starten")
            verify(!clock.visible)
            mouseClick(track)
            // Running once the server's list names the new effort.
            tryVerify(function() { return clock.visible }, 10000)
            verify(/^\d\d:\d\d:\d\d$/.test(clock.text), clock.text)
            compare(track.Accessible.name, "Zeiterfassung für kunde beenden")
            mouseClick(track)
            tryVerify(function() { return !clock.visible }, 10000)
            compare(track.Accessible.name, "Zeiterfassung für kunde starten")
        }

        function test_setInactiveRemovesTheRow() {
            const f = makePage()
            const count = f.list.count
            mouseClick(control(rowOf(f, "TP2"), ".inactive"))
            tryCompare(f.list, "count", count - 1, 10000)
            verify(!rowOf(f, "TP2"))
            verify(!f.page.backend.isTaskActive(serverState.guid("TP2")))
        }

        function test_filter() {
            const f = makePage()
            const field = findChild(f.page, "activeTasks.filter")
            compare(field.placeholderText, "Aufgaben filtern")
            field.forceActiveFocus()
            keyClick("t")
            keyClick("q")
            tryCompare(f.list, "count", 1)
            verify(rowOf(f, "TQ"))
            keyClick("x")
            tryCompare(f.list, "count", 0)
            verify(findChild(f.page, "activeTasks.empty").visible)
        }

        function test_everyControlIsNamed() {
            const f = makePage()
            const row = rowOf(f, "TP")
            const controls = [findChild(f.page, "activeTasks.filter"), findChild(f.page, "activeTasks.sortByModified")]
            for (const suffix of [".collapse", ".status", ".open", ".inactive"])
                controls.push(control(row, suffix))
            for (let i = 0; i < controls.length; ++i) {
                verify(controls[i], "control " + i)
                verify(controls[i].objectName.length > 0 && controls[i].Accessible.name.length > 0,
                       controls[i].objectName)
            }
            compare(findChild(f.page, "activeTasks.sortByModified").text, "Nach letzter Änderung sortieren")
            compare(control(row, ".inactive").text, "Nicht mehr aktiv")
            compare(control(row, ".open").text, "Öffnen")
        }
    }
}
