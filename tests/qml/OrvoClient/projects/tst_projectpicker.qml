import QtQuick 2.15
import QtQuick.Window 2.15
import QtTest 1.15
import "qrc:/OrvoClient/projects"

// Typing narrows the projects and a click picks one; a name that matches nothing becomes a new
// project's name, but only where new projects are allowed and the user may create them.
Item {
    id: window
    width: 400
    height: 600

    Component {
        id: pickerComponent

        ProjectPicker {
            width: 300
        }
    }

    TestCase {
        name: "ProjectPicker"
        when: windowShown

        function makePicker(properties) {
            const picker = createTemporaryObject(pickerComponent, window, properties)
            verify(picker)
            const field = findChild(picker, "projectPicker.field")
            verify(field)
            compare(field.Accessible.name, "Projekt")
            return { picker: picker, field: field }
        }

        function typeText(field, text) {
            mouseClick(field)
            verify(field.activeFocus)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        // A visible control of the picker once it shows a text. Rows of the list are reached
        // through the list: the popup holds them outside the picker's object tree.
        function findShown(find) {
            let control = null
            tryVerify(function() {
                control = find()
                return control !== null && control.visible && control.text !== ""
            }, 10000)
            return control
        }

        function test_typingAndClickingPicksTheProject() {
            const p = makePicker({ session: annaSession, allowNew: true })
            typeText(p.field, "kunden")
            const list = findChild(p.picker, "projectPicker.list")
            verify(list)
            compare(list.Accessible.name, "Projekte")
            tryCompare(list, "count", 1, 10000)
            const row = findShown(function() { return list.itemAtIndex(0) })
            compare(row.objectName, "projectPicker.project.0")
            compare(row.text, "Kundenportal")
            compare(row.Accessible.name, "Kundenportal")
            // A project matches: nothing new is offered.
            verify(!findChild(p.picker, "projectPicker.newProject").visible)

            mouseClick(row)
            compare(p.picker.projectGuid, kundenportalGuid)
            compare(p.picker.projectName, "Kundenportal")
            compare(p.picker.newProjectName, "")
            compare(p.field.text, "Kundenportal")

            // Typing without picking changes nothing: leaving shows the choice again.
            typeText(p.field, "x")
            compare(p.field.text.length, "Kundenportal".length + 1)
            keyClick(Qt.Key_Escape)
            compare(p.field.text, "Kundenportal")
            compare(p.picker.projectGuid, kundenportalGuid)
        }

        // The list takes a changed answer into its rows only in its next layout. Enter pressed
        // before that (a fast typist, a busy window) picks the project the list holds, not the
        // row of one the answer just removed.
        function test_enterRightAfterTheListNarrowedPicksTheProjectShown() {
            const p = makePicker({ session: annaSession })
            typeText(p.field, "p")
            const list = findChild(p.picker, "projectPicker.list")
            // P2 above P1 (the newest first).
            tryVerify(function() { return list.count === 3 && list.itemAtIndex(1) && list.itemAtIndex(1).text === "P1" }, 10000)
            // The model's own signal comes as the rows go, before the list lays them out.
            const model = p.picker.listBackend.model
            let pressed = false
            const pressEnter = function() {
                if (model.count !== 1 || pressed)
                    return
                pressed = true
                keyClick(Qt.Key_Return)
            }
            model.countChanged.connect(pressEnter)
            try {
                keyClick("1")
                tryVerify(function() { return pressed }, 10000, "the list narrowed")
            } finally {
                model.countChanged.disconnect(pressEnter)
            }
            compare(p.picker.projectName, "P1")
            compare(p.field.text, "P1")
        }

        function test_newNameBecomesNewProject() {
            const p = makePicker({ session: annaSession, allowNew: true, projectGuid: kundenportalGuid })
            tryCompare(p.field, "text", "Kundenportal", 10000)
            p.field.text = ""
            typeText(p.field, "Messestand")
            const entry = findShown(function() { return findChild(p.picker, "projectPicker.newProject") })
            compare(entry.text, "Neues Projekt „Messestand“")
            compare(entry.Accessible.name, "Neues Projekt „Messestand“")
            compare(findChild(p.picker, "projectPicker.list").count, 0)

            mouseClick(entry)
            compare(p.picker.newProjectName, "Messestand")
            compare(p.picker.projectName, "Messestand")
            compare(p.picker.projectGuid, "")
        }

        function test_newProjectNeedsTheRightAndTheChoice_data() {
            return [
                { tag: "no right", session: nilsSession, allowNew: true },
                { tag: "not allowed here", session: annaSession, allowNew: false },
            ]
        }

        function test_newProjectNeedsTheRightAndTheChoice(data) {
            const p = makePicker({ session: data.session, allowNew: data.allowNew })
            typeText(p.field, "Messestand")
            // Once the list answered for the text, and after Enter, nothing new was offered.
            const backend = p.picker.listBackend
            tryVerify(function() { return backend.filter === "Messestand" && !backend.busyObject.isBusy }, 10000)
            compare(findChild(p.picker, "projectPicker.list").count, 0)
            keyClick(Qt.Key_Return)
            verify(!findChild(p.picker, "projectPicker.newProject").visible)
            compare(p.picker.newProjectName, "")
        }

        // A window that ends too soon below the field, with more room above, opens the list above
        // it. With more rows than the room above holds, the list stays inside the window and
        // scrolls: were it taller, the popup's placing would cut it to the window's top and grow it
        // back in every layout pass (the watch ends the test then).
        function test_listAboveTheFieldStaysInTheWindow() {
            const view = window.Window.window
            const fullHeight = view.height
            view.height = 140
            tryCompare(view, "height", 140)
            try {
                const p = makePicker({ session: annaSession, y: 70 })
                typeText(p.field, "p")
                const list = findChild(p.picker, "projectPicker.list")
                // Kundenportal and P, more than the 70 pixels above the field hold.
                tryVerify(function() { return list.count >= 2 && list.contentHeight > 70 }, 10000, "rows")
                const popup = findChild(p.picker, "projectPicker.popup")
                verify(popup.opened)
                tryVerify(function() { return list.height < list.contentHeight }, 5000, "the list scrolls")
                // Whole in the window, right above the field.
                const top = popup.contentItem.mapToItem(null, 0, 0).y
                verify(top >= 0, "top " + top)
                fuzzyCompare(top + popup.height, p.field.mapToItem(null, 0, 0).y, 1)
            } finally {
                view.height = fullHeight
            }
        }
    }
}
