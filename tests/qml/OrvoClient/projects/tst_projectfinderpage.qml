import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/projects"

// Anna's finder over the projects of P's tree: P1, P2, "Kundenportal", "Altprojekt" (closed)
// and 120 projects "Ausbau nnn".
Item {
    id: window
    width: 640
    height: 560

    Component {
        id: pageComponent

        ProjectFinderPage {
            anchors.fill: parent
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    TestCase {
        name: "ProjectFinderPage"
        when: windowShown

        function makePage() {
            const page = createTemporaryObject(pageComponent, window)
            verify(page)
            const f = {
                page: page,
                list: findChild(page, "projectFinder.list"),
                field: findChild(page, "projectFinder.field"),
                dialog: findChild(page, "projectFinder.settingsDialog"),
                mark: findChild(page, "projectFinder.settingsModified")
            }
            verify(f.list && f.field && f.dialog && f.mark)
            // The stored document has arrived and the first page with it.
            tryCompare(page.backend.busyObject, "isBusy", false)
            // Every test starts from the defaults, stored.
            openSettings(f)
            const reset = control(f, "projectFinder.settingsReset")
            compare(reset.text, "Auf Standardeinstellungen zurücksetzen")
            mouseClick(reset)
            keyClick(Qt.Key_Return)
            tryCompare(f.dialog, "visible", false)
            verify(page.backend.config.isDefault)
            tryCompare(page.backend.busyObject, "isBusy", false)
            return f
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

        function control(f, name) {
            const found = findChild(f.page, name) || findChild(f.dialog, name)
                          || (f.page.settingsItem && visualChild(f.page.settingsItem, name))
            verify(found, name)
            return found
        }

        function openSettings(f) {
            mouseClick(control(f, "projectFinder.settings"))
            tryCompare(f.dialog, "opened", true)
        }

        function search(f, text) {
            f.field.forceActiveFocus()
            f.field.selectAll()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            compare(f.field.text, text)
        }

        // The rows' names once the list shows count rows with their delegates and names.
        function rowNames(f, count) {
            tryVerify(function () {
                if (f.list.count !== count)
                    return false
                for (let row = 0; row < Math.min(count, 3); ++row) {
                    const name = findChild(f.list, "projectFinder.row." + row + ".name")
                    if (!name || name.text === "")
                        return false
                }
                return true
            }, 10000)
            const names = []
            for (let row = 0; row < Math.min(count, 3); ++row)
                names.push(findChild(f.list, "projectFinder.row." + row + ".name").text)
            return names
        }

        function test_searchAsTypedAndOpen() {
            const f = makePage()
            compare(f.list.count, 100)
            const spy = createTemporaryObject(spyComponent, window, { target: f.page,
                                                                      signalName: "openProjectRequested" })
            search(f, "Kundenp")
            // One request once the typing settled, not one per key.
            tryCompare(f.page.backend, "filter", "Kundenp")
            compare(rowNames(f, 1), ["Kundenportal"])
            const row = findChild(f.list, "projectFinder.row.0")
            compare(row.Accessible.name, "Kundenportal")
            compare(findChild(row, "projectFinder.row.0.status").text, "In Planung")
            mouseClick(row)
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], kundenportalGuid)
        }

        function test_settingsMarkAndReset() {
            const f = makePage()
            verify(!f.mark.visible)
            openSettings(f)
            // Closed projects only.
            for (const status of [ProjectSemantics.Open, ProjectSemantics.InProgress, ProjectSemantics.Paused,
                                  ProjectSemantics.Closed]) {
                const box = control(f, "projectFinder.settings.status." + status)
                compare(box.Accessible.name, orvoProjectSemantics.statusText(status))
                mouseClick(box)
            }
            keyClick(Qt.Key_Return)
            tryCompare(f.dialog, "visible", false)
            compare(f.page.backend.config.statusFilter, ProjectSemantics.Closed)
            compare(rowNames(f, 1), ["Altprojekt"])
            verify(f.mark.visible)
            compare(f.mark.Accessible.name, "Sucheinstellungen geändert")

            // Escape discards a reset made in the dialog.
            openSettings(f)
            mouseClick(control(f, "projectFinder.settingsReset"))
            keyClick(Qt.Key_Escape)
            tryCompare(f.dialog, "visible", false)
            compare(f.page.backend.config.statusFilter, ProjectSemantics.Closed)
            verify(f.mark.visible)

            openSettings(f)
            mouseClick(control(f, "projectFinder.settingsReset"))
            keyClick(Qt.Key_Return)
            tryCompare(f.dialog, "visible", false)
            verify(!f.mark.visible)
            tryCompare(f.list, "count", 100, 10000)
        }

        function test_moreRowsOnScrolling() {
            const f = makePage()
            compare(f.list.count, 100)
            f.list.positionViewAtEnd()
            // P, P1, P2, "Kundenportal" and the 120 "Ausbau" projects; "Altprojekt" is closed.
            tryCompare(f.list, "count", 124, 10000)
        }

        function test_relevantModeReloads() {
            const f = makePage()
            const relevant = control(f, "projectFinder.relevant")
            compare(relevant.Accessible.name, "Nur relevante")
            mouseClick(relevant)
            compare(f.page.backend.mode, ProjectSemantics.RelevantFinder)
            tryCompare(f.page.backend.busyObject, "isBusy", false)
            tryCompare(f.list, "count", 100, 10000)
            mouseClick(relevant)
            compare(f.page.backend.mode, ProjectSemantics.ClassicFinder)
        }

        function test_newProject() {
            const f = makePage()
            const spy = createTemporaryObject(spyComponent, window, { target: f.page,
                                                                      signalName: "newProjectRequested" })
            const button = control(f, "projectFinder.newProject")
            compare(button.Accessible.name, "Neues Projekt")
            mouseClick(button)
            compare(spy.count, 1)
        }

        function test_controlsAreNamed_data() {
            return [
                { tag: "field", name: "projectFinder.field", accessible: "Suchen" },
                { tag: "tags", name: "projectFinder.tags", accessible: "Schlagwörter" },
                { tag: "users", name: "projectFinder.users", accessible: "Benutzer" },
                { tag: "settings", name: "projectFinder.settings", accessible: "Sucheinstellungen" },
                { tag: "list", name: "projectFinder.list", accessible: "Projekte" },
                { tag: "busy", name: "projectFinder.busy", accessible: "Projekte werden geladen" }
            ]
        }

        function test_controlsAreNamed(data) {
            const f = makePage()
            compare(control(f, data.name).Accessible.name, data.accessible)
        }
    }
}
