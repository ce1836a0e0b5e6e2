import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/projects"

// Gina's calendar tab of project P around 10 March 2027, shown in UTC: TPlan's planned start and
// due date make one event with both signs, and its menu takes the task off the calendar; a new
// event with "Aufgabe anlegen" makes a task in P. Each result is announced by a notice.
Item {
    id: window
    width: 640
    height: 720

    Component {
        id: pageComponent

        Item {
            property alias page: calendarPage
            property alias tree: wbsTree
            property alias project: openProject
            property string projectLabel: "P"
            anchors.fill: parent

            // Opened as the project page opens it: a session first, then a load.
            OpenProject {
                id: openProject
                session: orvoSession
            }
            WbsLineTree {
                id: wbsTree
                session: orvoSession
            }
            ProjectCalendar {
                id: calendarPage
                anchors.fill: parent
                focusDate: "2027-03-10"
                project: openProject
                wbsLineTree: wbsTree
                Component.onCompleted: controller.timezone = "UTC"
            }
            Component.onCompleted: {
                openProject.load(serverState.guid(projectLabel))
                wbsTree.load(serverState.guid(projectLabel))
            }
        }
    }

    SignalSpy {
        id: calendarsRead
        signalName: "calendarsChanged"
    }

    TestCase {
        name: "ProjectCalendar"
        when: windowShown

        function makePage(projectLabel) {
            const holder = createTemporaryObject(pageComponent, window, { projectLabel: projectLabel || "P" })
            verify(holder)
            tryVerify(function() { return findChild(holder.page, "projectCalendar.new").enabled })
            return holder.page
        }

        // The first listed event whose text holds fragment; null for none.
        function rowWith(item, fragment) {
            const children = item.children || []
            for (let i = 0; i < children.length; ++i) {
                const child = children[i]
                if (String(child.objectName).indexOf("calendar.agenda.{") === 0
                        && String(child.text).indexOf(fragment) >= 0)
                    return child
                const found = rowWith(child, fragment)
                if (found)
                    return found
            }
            return null
        }

        function typeInto(dialog, name, text) {
            const field = findChild(dialog, name)
            verify(field, name)
            field.forceActiveFocus()
            field.selectAll()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
            keyClick(Qt.Key_Tab)
        }

        function test_newEventMakesATask() {
            const page = makePage()
            const button = findChild(page, "projectCalendar.new")
            compare(button.Accessible.name, "Neuer Termin")
            mouseClick(button)
            const dialog = findChild(page, "eventDialog")
            tryCompare(dialog, "opened", true)
            typeInto(dialog, "eventDialog.title", "Baustelle begehen")
            const spawnTask = findChild(dialog, "eventDialog.spawnTask")
            compare(spawnTask.visible, true)
            compare(spawnTask.Accessible.name, "Aufgabe anlegen")
            mouseClick(spawnTask)
            mouseClick(findChild(dialog, "eventDialog.save"))
            tryCompare(dialog, "visible", false)
            compare(findChild(page, "projectCalendar.notice").text, "Termin und Aufgabe angelegt")
            verify(serverState.hasChildNamed("P", "Baustelle begehen"))
            verify(serverState.eventNamed("Baustelle begehen") !== "")
        }

        // P1 has no calendar yet: the one its first event makes stands in, and stays the same when
        // the project is read again (a push, a reload) while the dialog is open.
        function test_newEventOutlivesTheProjectReadAgain() {
            const page = makePage("P1")
            mouseClick(findChild(page, "projectCalendar.new"))
            const dialog = findChild(page, "eventDialog")
            tryCompare(dialog, "opened", true)
            typeInto(dialog, "eventDialog.title", "Abnahme vorbereiten")
            calendarsRead.clear()
            calendarsRead.target = page.backend
            page.parent.project.load(serverState.guid("P1"))
            calendarsRead.wait()
            mouseClick(findChild(dialog, "eventDialog.save"))
            tryCompare(dialog, "visible", false)
            compare(findChild(dialog, "eventDialog.calendar.error").text, "")
            verify(serverState.eventNamed("Abnahme vorbereiten") !== "")
        }

        function test_taskDateTakenOffTheCalendar() {
            const page = makePage()
            tryVerify(function() { return rowWith(page, "TPlan") !== null })
            const row = rowWith(page, "TPlan")
            // The start's rocket before the name, the due date's flag after it.
            verify(/\uD83D\uDE80\(\d+\) TPlan\uD83C\uDFC1$/.test(row.text), row.text)
            mouseClick(row)
            const menu = findChild(page, "projectCalendar.taskDateMenu")
            tryCompare(menu, "opened", true)
            const names = ["move", "start", "due", "remove"].map(function(key) {
                return findChild(page, "projectCalendar.taskDateMenu." + key).Accessible.name
            })
            compare(names, ["Termin verschieben", "Beginn ändern …", "Fälligkeit ändern …",
                            "Aus dem Kalender entfernen"])
            mouseClick(findChild(page, "projectCalendar.taskDateMenu.remove"))
            tryCompare(findChild(page, "projectCalendar.notice"), "text", "Termin gelöscht")
            compare(serverState.storedDate("startdateestimated", "TPlan"), "")
            compare(serverState.storedDate("duedate", "TPlan"), "")
            tryVerify(function() { return rowWith(page, "TPlan") === null })
        }
    }
}
