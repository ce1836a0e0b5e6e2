import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/tasks"

// Anna's finder over the account's tasks in P: "Angebot prüfen" and "Rechnung schreiben" (open),
// "Angebot senden" (in progress), "Alte Aufgabe" (closed) and 150 tasks "Sichtung nnn" for review.
// Bert Kurz answers for "Angebot senden", Anna for "Rechnung schreiben"; Nils Ohne is archived.
Item {
    id: window
    width: 640
    height: 560

    Component {
        id: pageComponent

        TaskFinderPage {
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
        name: "TaskFinderPage"
        when: windowShown

        function makePage() {
            const page = createTemporaryObject(pageComponent, window)
            verify(page)
            const f = {
                page: page,
                list: findChild(page, "taskFinder.list"),
                field: findChild(page, "taskFinder.field"),
                dialog: findChild(page, "taskFinder.settingsDialog")
            }
            verify(f.list && f.field && f.dialog)
            // The stored document has arrived and the first page with it.
            tryCompare(page.backend.busyObject, "isBusy", false)
            // Every test starts from the defaults, stored.
            openSettings(f)
            mouseClick(control(f, "taskFinder.settingsReset"))
            keyClick(Qt.Key_Return)
            tryCompare(f.dialog, "visible", false)
            verify(page.backend.config.isDefault)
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
                          || visualChild(f.page.settingsItem, name)
            verify(found, name)
            return found
        }

        function openSettings(f) {
            mouseClick(control(f, "taskFinder.settings"))
            tryCompare(f.dialog, "opened", true)
        }

        function search(f, text) {
            f.field.forceActiveFocus()
            f.field.selectAll()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            compare(f.field.text, text)
        }

        function rowTexts(f) {
            // The count follows the model at once, the rows only with the view's next layout:
            // laid out now, every row of the count is there to read.
            f.list.forceLayout()
            const texts = []
            for (let row = 0; row < f.list.count; ++row) {
                const item = findChild(f.list, "taskFinder.row." + row)
                verify(item, "row " + row)
                texts.push(findChild(item, "taskFinder.row." + row + ".name").text + " | "
                           + findChild(item, "taskFinder.row." + row + ".status").text)
            }
            return texts.sort()
        }

        function userTexts(f) {
            const box = control(f, "taskFinder.users")
            const texts = []
            for (let row = 0; row < box.count; ++row)
                texts.push(box.textAt(row))
            return texts
        }

        function pickUser(f, text) {
            const box = control(f, "taskFinder.users")
            const row = box.find(text)
            verify(row >= 0, text)
            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            const entry = visualChild(box.popup.contentItem, "taskFinder.users." + row)
            verify(entry, text)
            compare(entry.Accessible.name, text)
            mouseClick(entry)
            tryCompare(box.popup, "visible", false)
            compare(box.displayText, text)
        }

        // The user filter of Anna's last list request.
        function lastSentUsers() {
            const sent = fixture.sentUserGuids(0)
            return sent[sent.length - 1] || []
        }

        // Waits until the server received a list request for these users and the list shows
        // the rows of its answer (the view makes its delegates a frame later, and each row's
        // texts follow its task's cache record, which loads by itself).
        function listAsked(f, users, rows) {
            tryVerify(function () { return JSON.stringify(lastSentUsers()) === JSON.stringify(users) }, 10000)
            tryCompare(f.page.backend.busyObject, "isBusy", false)
            tryVerify(function () {
                if (f.list.count !== rows.length)
                    return false
                for (let row = 0; row < f.list.count; ++row) {
                    if (!findChild(f.list, "taskFinder.row." + row))
                        return false
                }
                return JSON.stringify(rowTexts(f)) === JSON.stringify(rows)
            }, 10000)
            compare(rowTexts(f), rows)
        }

        function test_responsibleUserPickedByName() {
            const f = makePage()
            const box = control(f, "taskFinder.users")
            const everyone = ["Alle Benutzer", "Meine Aufgaben", "Anna Berg", "admin admin", "Bert Kurz",
                              "Carla Ott", "Gina Rauch", "Olga Eigen"]
            tryVerify(function () { return userTexts(f).length === everyone.length }, 10000)
            compare(userTexts(f), everyone)

            pickUser(f, "Bert Kurz")
            listAsked(f, [fixture.guid("bkurz")], ["Angebot senden | In Bearbeitung"])

            // Renamed elsewhere: the entry follows, stays picked and asks the server nothing new.
            const requests = fixture.sentRequests()
            verify(fixture.renameUser("bkurz", "Kurzweil"))
            tryCompare(box, "displayText", "Bert Kurzweil", 10000)
            compare(box.currentIndex, everyone.indexOf("Bert Kurz"))
            // Longer than the typing pause the page waits for before it asks.
            wait(500)
            tryCompare(f.page.backend.busyObject, "isBusy", false)
            compare(fixture.sentRequests(), requests)
            compare(rowTexts(f), ["Angebot senden | In Bearbeitung"])
            verify(fixture.renameUser("bkurz", "Kurz"))
            tryCompare(box, "displayText", "Bert Kurz", 10000)

            pickUser(f, "Meine Aufgaben")
            listAsked(f, [fixture.guid("aberg")], ["Rechnung schreiben | Offen"])

            // Back to everyone's tasks; a name narrows them to a page's worth.
            search(f, "Angebot")
            pickUser(f, "Alle Benutzer")
            listAsked(f, [], ["Angebot prüfen | Offen", "Angebot senden | In Bearbeitung"])
        }

        function test_searchAndUntickOpen() {
            const f = makePage()
            search(f, "Angebot")
            tryCompare(f.list, "count", 2)
            compare(rowTexts(f), ["Angebot prüfen | Offen", "Angebot senden | In Bearbeitung"])
            const open = control(f, "taskFinder.settings.status.1")
            compare(open.text, "Offen")

            // Escape discards the unticked box.
            openSettings(f)
            verify(open.checked)
            mouseClick(open)
            verify(!open.checked)
            keyClick(Qt.Key_Escape)
            tryCompare(f.dialog, "visible", false)
            compare(f.page.backend.config.statusFilter, 15)

            // Enter applies it: stored, and the list asks again.
            openSettings(f)
            verify(open.checked)
            mouseClick(open)
            keyClick(Qt.Key_Return)
            tryCompare(f.dialog, "visible", false)
            compare(f.page.backend.config.statusFilter, 14)
            tryCompare(f.list, "count", 1)
            compare(rowTexts(f), ["Angebot senden | In Bearbeitung"])
            tryVerify(function() {
                const stored = fixture.storedDocument("TaskFinder")
                return stored.statusFilter !== undefined && stored.statusFilter.open === false
                       && stored.statusFilter.pending === true && stored.statusFilter.closed === false
            })

            // A reset inside the dialog goes with the dialog's Escape.
            openSettings(f)
            mouseClick(control(f, "taskFinder.settingsReset"))
            verify(open.checked)
            verify(f.page.backend.config.isDefault)
            keyClick(Qt.Key_Escape)
            tryCompare(f.dialog, "visible", false)
            compare(f.page.backend.config.statusFilter, 14)
            tryCompare(f.page.backend.busyObject, "isBusy", false)
            compare(rowTexts(f), ["Angebot senden | In Bearbeitung"])

            const spy = createTemporaryObject(openSpy, window, { target: f.page })
            mouseClick(findChild(f.list, "taskFinder.row.0"))
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], fixture.guid("Angebot senden"))
        }

        function test_scrollingToTheEndLoadsTheNextPage() {
            const f = makePage()
            search(f, "Sichtung")
            tryCompare(f.list, "count", 100)
            tryCompare(f.page.backend.busyObject, "isBusy", false)
            f.list.positionViewAtEnd()
            tryCompare(f.list, "count", 150)
            tryCompare(f.page.backend.busyObject, "isBusy", false)
            f.list.positionViewAtEnd()
            wait(50)
            tryCompare(f.page.backend.busyObject, "isBusy", false)
            compare(f.list.count, 150)
        }

        function test_everyControlIsNamed() {
            const f = makePage()
            openSettings(f)
            const names = ["taskFinder.field", "taskFinder.tags", "taskFinder.users", "taskFinder.settings",
                           "taskFinder.list", "taskFinder.settingsReset", "taskFinder.settingsApply",
                           "taskFinder.settingsCancel", "taskFinder.settings.sortRole",
                           "taskFinder.settings.ascending", "taskFinder.settings.option.1",
                           "taskFinder.settings.option.16"]
            for (let status = 1; status <= 64; status *= 2)
                names.push("taskFinder.settings.status." + status)
            for (let i = 0; i < names.length; ++i)
                verify(control(f, names[i]).Accessible.name.length > 0, names[i])
            const texts = []
            for (let status = 1; status <= 64; status *= 2)
                texts.push(control(f, "taskFinder.settings.status." + status).text)
            compare(texts, ["Offen", "In Bearbeitung", "Zur Ansicht", "Pausiert", "Abgeschlossen", "Aufgeschoben",
                            "Veraltet"])
            compare(control(f, "taskFinder.settingsReset").text, "Standard wiederherstellen")
            // The relevant finder's ignore options are not a classic finder's.
            verify(!visualChild(f.page.settingsItem, "taskFinder.settings.option.2"))
            keyClick(Qt.Key_Escape)
            tryCompare(f.dialog, "visible", false)
        }
    }
}
