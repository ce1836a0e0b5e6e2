import QtQuick 2.15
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
    }
}
