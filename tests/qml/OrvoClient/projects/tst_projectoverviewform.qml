import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/projects"

// Anna's overview form over the project P1 (below P, which she may write).
Item {
    id: window
    width: 720
    height: 900

    Component {
        id: formComponent

        Flickable {
            id: flick
            property alias form: form
            anchors.fill: parent
            contentHeight: form.implicitHeight + 24
            clip: true

            ProjectOverviewForm {
                id: form
                x: 12
                y: 12
                width: flick.width - 24
                overview: ProjectOverviewBackend {
                    session: orvoSession
                }
            }
        }
    }

    TestCase {
        name: "ProjectOverviewForm"
        when: windowShown

        // A form over P1 as stored.
        function openForm() {
            const flick = createTemporaryObject(formComponent, window)
            verify(flick)
            const overview = flick.form.overview
            verify(finishes(overview.load(serverState.guid("P1"))))
            tryCompare(overview.busyObject, "isBusy", false)
            return flick
        }

        // Whether the result succeeds, once it finished. A result deletes itself after it
        // finished, so its outcome is read as it finishes.
        function finishes(result) {
            let outcome = null
            if (result.finished === true)
                outcome = result.success
            else
                result.finishedChanged.connect(function () { outcome = result.success })
            tryVerify(function () { return outcome !== null }, 10000)
            return outcome
        }

        function control(flick, name) {
            const found = findChild(flick, name) || visualChild(flick, name)
            verify(found, name)
            return found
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

        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        // Scrolls to the control, so that a click reaches it.
        function click(flick, name) {
            const item = control(flick, name)
            const y = item.mapToItem(flick.contentItem, 0, 0).y
            flick.contentY = Math.max(0, Math.min(y - 40, flick.contentHeight - flick.height))
            mouseClick(item)
            return item
        }

        function choose(flick, name, value) {
            const box = click(flick, name)
            tryCompare(box.popup, "opened", true)
            const entry = visualChild(box.popup.contentItem, name + "." + value)
            verify(entry, name + "." + value)
            mouseClick(entry)
            tryCompare(box.popup, "visible", false)
        }

        function test_editAndSave() {
            const flick = openForm()
            const overview = flick.form.overview
            compare(control(flick, "project.name").text, "P1")
            verify(!overview.dirtyObject.dirty)

            typeInto(control(flick, "project.name"), "Umbau Halle 2")
            choose(flick, "project.status", ProjectSemantics.Paused)
            compare(control(flick, "project.status").displayText, "Pausiert")
            choose(flick, "project.priority", ProjectSemantics.High)
            compare(control(flick, "project.priority").displayText, "Hoch")
            typeInto(control(flick, "project.due.date"), "3.4.2027")
            keyClick(Qt.Key_Return)
            compare(control(flick, "project.due.date").text, "3. April 2027")
            typeInto(control(flick, "project.duration"), "2h30m")
            keyClick(Qt.Key_Return)
            compare(overview.estimatedDuration, 9000)
            verify(overview.dirtyObject.dirty)

            verify(flick.form.inputAcceptable())
            verify(finishes(overview.save()))
            tryCompare(overview.dirtyObject, "dirty", false)
            compare(serverState.field("field_name_data", "P1"), "Umbau Halle 2")
            compare(serverState.option("status", "P1"), "paused")
            compare(serverState.option("priority", "P1"), "high")
            // Midnight in Berlin, stored in UTC.
            compare(serverState.date("field_duedate_data", "P1"), "2027-04-02 22:00:00")

            // A fresh form reads back what was saved.
            const again = openForm()
            compare(control(again, "project.name").text, "Umbau Halle 2")
            compare(control(again, "project.status").displayText, "Pausiert")
            compare(control(again, "project.due.date").text, "3. April 2027")
            compare(again.form.overview.estimatedDuration, 9000)
            verify(control(again, "project.facts.id").text.length > 1)
        }

        function test_badInputIsHeldBack_data() {
            return [
                { tag: "blank name", field: "project.name", text: " ", message: "Bitte einen Projektnamen eingeben." },
                { tag: "date", field: "project.due.date", text: "irgendwann", message: "Datum nicht erkannt" },
                { tag: "duration", field: "project.duration", text: "lange", message: "Dauer nicht erkannt" },
                { tag: "effort", field: "project.effort", text: "viel", message: "Dauer nicht erkannt" }
            ]
        }

        function test_badInputIsHeldBack(data) {
            const flick = openForm()
            const overview = flick.form.overview
            const stored = overview.name
            const kept = [overview.estimatedDuration, overview.estimatedEffort, overview.dueDate.valid]
            const field = control(flick, data.field)
            typeInto(field, data.text)
            keyClick(Qt.Key_Return)
            verify(!flick.form.inputAcceptable())
            compare(field.message, data.message)
            // What cannot be read changes nothing.
            compare([overview.estimatedDuration, overview.estimatedEffort, overview.dueDate.valid], kept)
            compare(serverState.field("field_name_data", "P1"), stored)
        }

        // The visible controls a person can use, without objectName or accessible name.
        function unnamedControls(item, found) {
            if (!item.visible)
                return found
            const clickable = typeof item.clicked === "function" && typeof item.checkable === "boolean"
            const typable = typeof item.cursorPosition === "number" && item.readOnly === false
            const box = typeof item.popup === "object" && typeof item.currentIndex === "number"
            if ((clickable || typable || box) && (item.objectName === "" || !item.Accessible.name))
                found.push(item + " in " + item.parent + " " + item.parent.objectName)
            if (box)
                return found
            for (let i = 0; i < item.children.length; ++i)
                unnamedControls(item.children[i], found)
            return found
        }

        function test_everyControlNamed() {
            const flick = openForm()
            compare(unnamedControls(flick.contentItem, []), [])
        }
    }
}
