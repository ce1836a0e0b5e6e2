import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/tasks"

// Anna's editors of the tasks "TP" and "U" in P, and Carla's of the same task,
// which she may read but not write.
Item {
    id: window
    width: 720
    height: 900

    Component {
        id: editorComponent

        TaskEditor {
            anchors.fill: parent
        }
    }

    Component {
        id: taskComponent

        OpenTask {}
    }

    Component {
        id: openTasksComponent

        OpenTasksView {
            anchors.fill: parent
            backend: OpenTasksBackend {
                session: orvoSession
            }
        }
    }

    TestCase {
        name: "TaskEditor"
        when: windowShown

        // An editor over a loaded task of the session.
        function openEditor(session, label) {
            const task = createTemporaryObject(taskComponent, window, { session: session })
            verify(task)
            verify(finishes(task.load(serverState.guid(label))))
            tryCompare(task.busyObject, "isBusy", false)
            const editor = createTemporaryObject(editorComponent, window, { openTask: task })
            verify(editor)
            return editor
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

        function control(editor, name) {
            const found = findChild(editor, name) || visualChild(editor, name)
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

        // Scrolls the editor to the control, so that a click reaches it.
        function click(editor, name) {
            const item = control(editor, name)
            const y = item.mapToItem(editor.contentItem, 0, 0).y
            editor.contentY = Math.max(0, Math.min(y - 40, editor.contentHeight - editor.height))
            // Layouts place items just before a frame: an item that appeared or moved since the
            // last one is clicked where it now stands only after the next.
            waitForRendering(editor, 200)
            mouseClick(item)
            return item
        }

        // Opens the combo box and clicks its entry of that value.
        function choose(editor, name, value) {
            const box = click(editor, name)
            tryCompare(box.popup, "opened", true)
            const entry = visualChild(box.popup.contentItem, name + "." + value)
            verify(entry, name + "." + value)
            mouseClick(entry)
            tryCompare(box.popup, "visible", false)
        }

        function save(editor) {
            tryCompare(control(editor, "task.save"), "enabled", true, 10000)
            click(editor, "task.save")
            tryCompare(editor.openTask.dirtyObject, "dirty", false, 10000)
            tryCompare(editor.openTask.busyObject, "isBusy", false)
            compare(editor.errorText, "")
        }

        function test_editAndSave() {
            const editor = openEditor(orvoSession, "TP")
            const task = editor.openTask
            compare(control(editor, "task.synopsis").text, "TP")
            compare(control(editor, "task.status").displayText, "Offen")
            // TP was stored without a priority.
            compare(control(editor, "task.priority").displayText, "")
            verify(!control(editor, "task.save").enabled)

            typeInto(control(editor, "task.explanation.text"), "Erst **lesen**")
            choose(editor, "task.status", TaskSemantics.InProgress)
            compare(control(editor, "task.status").displayText, "In Bearbeitung")
            choose(editor, "task.priority", TaskSemantics.High)
            compare(control(editor, "task.priority").displayText, "Hoch")

            click(editor, "task.actions.add")
            const step = control(editor, "task.actions.0.name")
            tryVerify(function () { return step.activeFocus })
            for (const key of "Angebot lesen")
                keyClick(key)
            click(editor, "task.actions.0.done")
            verify(control(editor, "task.actions.0.done").checked)

            typeInto(control(editor, "task.due.date"), "3.4.2027")
            keyClick(Qt.Key_Return)
            compare(control(editor, "task.due.date").text, "3. April 2027")
            compare(control(editor, "task.due.date").message, "")

            typeInto(control(editor, "task.duration"), "2 Stunden")
            keyClick(Qt.Key_Return)
            typeInto(control(editor, "task.effort"), "90 Minuten")
            keyClick(Qt.Key_Return)
            compare(control(editor, "task.duration").message, "")
            compare(control(editor, "task.effort").message, "")

            verify(control(editor, "task.unsaved").visible)
            save(editor)
            verify(!control(editor, "task.unsaved").visible)

            compare(serverState.field("field_explanation_data", "TP"), "Erst **lesen**")
            compare(serverState.option("status", "TP"), orvoTaskSemantics.valueFromStatus(TaskSemantics.InProgress))
            compare(serverState.option("priority", "TP"), orvoTaskSemantics.valueFromPriority(TaskSemantics.High))
            // Midnight in Berlin, stored in UTC.
            compare(serverState.date("field_duedate_data", "TP"), "2027-04-02 22:00:00")
            compare(serverState.actions("TP"), ["Angebot lesen:" + orvoActionObjectSemantics.valueEnabledComplete])
            // The estimates in seconds.
            compare(serverState.field("field_durationestimated_data", "TP"), "7200")
            compare(serverState.field("field_estimated_effort_data", "TP"), "5400")

            // A fresh editor reads back what was saved.
            const again = openEditor(orvoSession, "TP")
            compare(control(again, "task.status").displayText, "In Bearbeitung")
            compare(control(again, "task.priority").displayText, "Hoch")
            compare(control(again, "task.due.date").text, "3. April 2027")
            verify(control(again, "task.actions.0.done").checked)
            verify(!again.openTask.dirtyObject.dirty)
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
            // A combo box's field and indicator are its own parts.
            if (box)
                return found
            for (let i = 0; i < item.children.length; ++i)
                unnamedControls(item.children[i], found)
            return found
        }

        function test_everyControlNamed() {
            const editor = openEditor(orvoSession, "TP")
            click(editor, "task.actions.add")
            compare(unnamedControls(editor.contentItem, []), [])
            click(editor, "task.discard")
            tryCompare(editor.openTask.dirtyObject, "dirty", false)
        }

        function test_badInputSendsNothing_data() {
            return [
                { tag: "blank name", field: "task.synopsis", text: " ", message: "Bitte einen Namen eingeben." },
                { tag: "date", field: "task.due.date", text: "irgendwann", message: "Datum nicht erkannt" },
                { tag: "duration", field: "task.duration", text: "lange", message: "Dauer nicht erkannt" },
                { tag: "effort", field: "task.effort", text: "viel", message: "Dauer nicht erkannt" }
            ]
        }

        function test_badInputSendsNothing(data) {
            const editor = openEditor(orvoSession, "U")
            // A change that could be sent, so that only the bad field holds the save back.
            typeInto(control(editor, "task.explanation.text"), "Entwurf")
            const field = control(editor, data.field)
            typeInto(field, data.text)
            keyClick(Qt.Key_Return)
            click(editor, "task.save")
            compare(field.message, data.message)
            wait(200)
            verify(editor.openTask.dirtyObject.dirty)
            compare(editor.errorText, "")
            compare(serverState.field("field_name_data", "U"), "U")
            compare(serverState.field("field_explanation_data", "U"), "")

            // Discarding shows the stored values again.
            click(editor, "task.discard")
            tryCompare(editor.openTask.dirtyObject, "dirty", false, 10000)
            tryCompare(editor.openTask.busyObject, "isBusy", false)
            compare(control(editor, "task.synopsis").text, "U")
            compare(control(editor, "task.explanation.text").text, "")
        }

        function test_explanationShowsMarkupAsText() {
            const editor = openEditor(orvoSession, "TP")
            typeInto(control(editor, "task.explanation.text"),
                     "<b>fett</b> <img src=\"file:///etc/hostname\"> [Datei](file:///etc/passwd)")
            const preview = control(editor, "task.explanation.preview")
            const shown = preview.getText(0, preview.length)
            verify(shown.indexOf("<b>fett</b>") >= 0, shown)
            verify(shown.indexOf("<img") >= 0, shown)
            const refusal = control(editor, "task.explanation.preview.linkRefused")
            verify(!refusal.visible)
            preview.linkActivated("file:///etc/passwd")
            tryCompare(refusal, "visible", true)
            compare(refusal.text, "Link kann nicht geöffnet werden")
            click(editor, "task.discard")
            tryCompare(editor.openTask.dirtyObject, "dirty", false)
        }

        function test_carlaReadsOnly() {
            const editor = openEditor(carlaSession, "TP")
            tryCompare(editor.openTask, "writeAccess", false)
            verify(editor.readOnly)
            verify(control(editor, "task.synopsis").readOnly)
            verify(!control(editor, "task.status").enabled)
            verify(!control(editor, "task.priority").enabled)
            verify(!control(editor, "task.private").enabled)
            verify(!control(editor, "task.due.date").enabled)
            verify(!control(editor, "task.explanation").visible)
            verify(!control(editor, "task.actions.add").visible)
            verify(!control(editor, "task.save").enabled)
            verify(!control(editor, "task.subscribers.add").visible)
            // Readers may still follow the task and set it active.
            verify(control(editor, "task.subscribe").enabled)
            verify(control(editor, "task.active").enabled)
        }

        function test_twoDirtyEditorsTwoMarks() {
            const view = createTemporaryObject(openTasksComponent, window)
            verify(view)
            const backend = view.backend
            const editor = findChild(view, "openTasks.editor")
            const names = {}
            for (const label of ["TP", "U"]) {
                backend.openTask(serverState.guid(label))
                tryVerify(function () {
                    return backend.currentTask && backend.currentTask.taskGuid === serverState.guid(label)
                }, 10000)
                tryCompare(backend.busyObject, "isBusy", false)
                names[label] = backend.currentTask.overviewBackend.name
                typeInto(control(editor, "task.synopsis"), names[label] + " neu")
                verify(backend.currentTask.dirtyObject.dirty)
            }
            tryCompare(backend.model, "count", 2)
            compare(unnamedControls(view, []), [])
            for (let row = 0; row < 2; ++row) {
                const tab = control(view, "openTasks.tab." + row)
                verify(control(view, "openTasks.tab." + row + ".unsaved").visible, "tab " + row)
                compare(tab.Accessible.name, tab.name + ", nicht gespeichert")
            }

            // Discarding the current one takes its mark away and keeps the other.
            click(editor, "task.discard")
            tryCompare(backend.currentTask.dirtyObject, "dirty", false, 10000)
            const current = backend.indexOfTask(backend.currentTask)
            tryCompare(control(view, "openTasks.tab." + current + ".unsaved"), "visible", false)
            verify(control(view, "openTasks.tab." + (1 - current) + ".unsaved").visible)
        }

        function test_refusalShownAndValuesKept() {
            const editor = openEditor(doraSession, "U")
            tryCompare(editor.openTask, "writeAccess", true)
            typeInto(control(editor, "task.synopsis"), "Von Dora")
            click(editor, "task.save")
            tryCompare(editor, "errorText", "Dafür fehlen dir die Rechte.", 10000)
            verify(control(editor, "task.error").visible)
            tryCompare(editor.openTask.busyObject, "isBusy", false)
            verify(editor.openTask.dirtyObject.dirty)
            compare(control(editor, "task.synopsis").text, "Von Dora")
            compare(serverState.field("field_name_data", "U"), "U")
        }

        // Picks the user through the subscribers' picker, as typed into its field.
        function pickSubscriber(editor, login, typed) {
            click(editor, "task.subscribers.add.field")
            for (const key of typed)
                keyClick(key)
            // The popup's rows live in the window's overlay, outside the editor's item tree.
            const list = control(editor, "task.subscribers.add.list")
            let entry = null
            tryVerify(function () {
                entry = findChild(list, "task.subscribers.add.user." + login)
                return entry !== null
            }, 10000)
            mouseClick(entry)
            compare(control(editor, "task.subscribers.add").userGuid, "")
        }

        function test_subscriberAddedAndRemoved() {
            const editor = openEditor(orvoSession, "U")
            const task = editor.openTask
            const row = "task.subscribers.subscription.row." + serverState.guid("bkurz")
            compare(serverState.links("U", "subscription"), [])
            verify(!control(editor, "task.subscribers.subscription.search").visible)

            pickSubscriber(editor, "bkurz", "Kurz")
            tryVerify(function () { return visualChild(editor, row) !== null }, 10000)
            tryCompare(control(editor, row + ".name"), "text", "Bert Kurz", 10000)
            compare(control(editor, row + ".action").text, "Zurücknehmen")
            verify(task.dirtyObject.dirty)
            save(editor)
            compare(serverState.links("U", "subscription"), ["bkurz"])
            tryCompare(control(editor, row + ".action"), "text", "Entfernen", 10000)

            // Flagged, picked again: he stays; flagged once more and saved: he is gone.
            click(editor, row + ".action")
            compare(control(editor, row + ".action").text, "Rückgängig")
            verify(task.dirtyObject.dirty)
            pickSubscriber(editor, "bkurz", "Bert")
            compare(control(editor, row + ".action").text, "Entfernen")
            click(editor, row + ".action")
            save(editor)
            compare(serverState.links("U", "subscription"), [])
            tryVerify(function () { return visualChild(editor, row) === null }, 10000)
        }

        function test_blockingTaskFoundAndSaved() {
            const editor = openEditor(orvoSession, "U")
            typeInto(control(editor, "task.links.blocking.search"), "TP2")
            const result = "task.links.blocking.result." + serverState.guid("TP2")
            tryVerify(function () { return visualChild(editor, result) !== null }, 10000)
            click(editor, result)
            tryVerify(function () { return editor.openTask.dirtyObject.dirty }, 10000)
            save(editor)
            compare(serverState.links("U", "blocking"), ["TP2"])
        }
    }
}
