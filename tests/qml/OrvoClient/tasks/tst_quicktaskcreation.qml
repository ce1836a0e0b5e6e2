import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/tasks"

// Anna writes tasks and projects in P, Carla only reads P and may write no task; the account has
// the tag "kunde". orvoSession is Anna's unless fixture.createAs names another user.
Item {
    id: window
    width: 800
    height: 400

    Component {
        id: viewComponent

        Item {
            property alias backend: list
            property alias view: quick
            anchors.fill: parent

            ActiveTasksListBackend {
                id: list
                session: orvoSession
            }

            QuickTaskCreation {
                id: quick
                width: parent.width
                backend: list
            }
        }
    }

    TestCase {
        name: "QuickTaskCreation"
        when: windowShown

        function cleanup() {
            fixture.destroyCreated()
        }

        function control(root, name) {
            const found = findChild(root, name)
            verify(found, name)
            return found
        }

        function typeInto(item, text) {
            item.forceActiveFocus()
            // Key events carry ASCII only; other letters are typed as an input method would.
            for (let i = 0; i < text.length; ++i) {
                if (text.charCodeAt(i) > 127)
                    item.insert(item.cursorPosition, text[i])
                else
                    keyClick(text[i])
            }
        }

        function pickProject(root, name) {
            const field = control(root, "quickCreate.project.field")
            typeInto(field, name)
            // The picker's list may still show the projects it had before the typed text was
            // asked for; a row found there can move away before the click lands.
            const backend = control(root, "quickCreate.project").listBackend
            tryVerify(function () { return backend.filter === name && !backend.busyObject.isBusy }, 10000,
                      "list for " + name)
            const list = control(root, "quickCreate.project.list")
            let row = null
            tryVerify(function () {
                for (let i = 0; i < list.count; ++i) {
                    list.currentIndex = i
                    if (list.currentItem && list.currentItem.text === name) {
                        row = list.currentItem
                        return true
                    }
                }
                return false
            }, 5000, "project " + name)
            mouseClick(row)
            compare(control(root, "quickCreate.project").projectName, name)
        }

        function test_createsTaggedTaskInProject() {
            const root = createTemporaryObject(viewComponent, window)
            verify(root)
            tryCompare(root.backend.busyObject, "isBusy", false)
            verify(root.view.visible)
            const create = control(root, "quickCreate.create")
            verify(!create.enabled)

            typeInto(control(root, "quickCreate.name.input"), "Angebot prüfen #kunde")
            compare(root.view.taskName, "Angebot prüfen")
            pickProject(root, "P")
            verify(create.enabled)
            mouseClick(create)

            // Success clears the input; the task is active, in P, with its tag.
            tryCompare(control(root, "quickCreate.name.input"), "text", "", 10000)
            compare(control(root, "quickCreate.error").text, "")
            compare(fixture.storedTasks("Angebot prüfen"), ["P|kunde"])
            tryVerify(function () { return root.backend.isTaskActive(fixture.taskGuid("Angebot prüfen")) })
        }

        function test_offeredOnlyWithTheRightToWriteTasks_data() {
            return [
                { tag: "Anna writes tasks", user: "aberg", offered: true },
                { tag: "Carla only reads", user: "cott", offered: false }
            ]
        }

        function test_offeredOnlyWithTheRightToWriteTasks(data) {
            const root = fixture.createAs(data.user, viewComponent, window)
            verify(root)
            compare(root.backend.session.loggedInUserGuid, fixture.guid(data.user))
            tryCompare(root.backend.busyObject, "isBusy", false)
            compare(root.view.visible, data.offered)
            compare(root.view.enabled, data.offered)

            // A name that reaches the hidden input all the same creates nothing and asks nothing.
            const name = "Versuch " + data.user
            const input = control(root, "quickCreate.name.input")
            input.text = name
            root.view.create()
            compare(control(root, "quickCreate.error").text, "")
            if (data.offered)
                tryCompare(input, "text", "", 10000)
            else
                compare(input.text, name)
            verify(!root.view.creating)
            compare(fixture.storedTasks(name), data.offered ? ["|"] : [])
        }

        function test_refusalKeepsTheInput() {
            const root = createTemporaryObject(viewComponent, window)
            verify(root)
            tryCompare(root.backend.busyObject, "isBusy", false)
            typeInto(control(root, "quickCreate.name.input"), "Fremd anlegen #kunde")
            // Q is not Anna's to write in: the picker would not offer it, a stale choice could.
            control(root, "quickCreate.project").projectGuid = fixture.guid("Q")
            typeInto(control(root, "quickCreate.branch"), "Planung")
            // Enter in the name creates, and starts no second line.
            control(root, "quickCreate.name.input").forceActiveFocus()
            keyClick(Qt.Key_Return)

            tryCompare(control(root, "quickCreate.error"), "text", "Dafür fehlen dir die Rechte.", 10000)
            compare(control(root, "quickCreate.name.input").text, "Fremd anlegen #kunde")
            compare(control(root, "quickCreate.branch").text, "Planung")
            compare(control(root, "quickCreate.project").projectGuid, fixture.guid("Q"))
            verify(control(root, "quickCreate.create").enabled)
        }
    }
}
