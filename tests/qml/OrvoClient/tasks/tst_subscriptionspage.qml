import QtQuick 2.15
import QtTest 1.15
import "qrc:/OrvoClient/tasks"

// Gina's subscriptions: TQ (in Q), TP2 and TP (in P) and the sub-project P1 of P. Rows sit under
// their root project's section, opening announces the guid, and ending a subscription removes
// the row once the server stored it.
Item {
    id: window
    width: 640
    height: 720

    Component {
        id: pageComponent

        SubscriptionsPage {
            anchors.fill: parent
        }
    }

    Component {
        id: signalSpy

        SignalSpy {}
    }

    TestCase {
        name: "SubscriptionsPage"
        when: windowShown

        function makePage() {
            const page = createTemporaryObject(pageComponent, window)
            verify(page)
            tryVerify(function() { return findChild(page, "subscriptions.task." + serverState.guid("TP")) !== null })
            return page
        }

        function row(page, kind, label) {
            return findChild(page, "subscriptions." + kind + "." + serverState.guid(label))
        }

        function test_sectionsAndNames() {
            const page = makePage()
            const tasks = findChild(page, "subscriptions.tasks")
            compare(tasks.count, 3)
            compare(tasks.Accessible.name, "Abonnierte Aufgaben")
            // In the root project's order, and in subscription order within one.
            const tp2 = row(page, "task", "TP2")
            const tp = row(page, "task", "TP")
            const tq = row(page, "task", "TQ")
            verify(tp2.y < tp.y)
            verify(tp.y < tq.y)
            verify(findChild(page, "subscriptions.section.P"))
            verify(findChild(page, "subscriptions.section.Q"))
            // Number, name and status read through the task's shared item.
            const name = findChild(page, "subscriptions.task." + serverState.guid("TQ") + ".name")
            tryVerify(function() { return /^#[1-9][0-9]* TQ$/.test(name.text) })
            const status = findChild(page, "subscriptions.task." + serverState.guid("TQ") + ".status")
            tryCompare(status, "text", "Offen")
            compare(status.Accessible.name, status.text)
            tryVerify(function() { return row(page, "project", "P1") !== null })
            compare(findChild(page, "subscriptions.project." + serverState.guid("P1") + ".name").text, "P1")
            compare(findChild(page, "subscriptions.empty").visible, false)
        }

        function test_openAnnouncesTheGuid() {
            const page = makePage()
            const openedTask = createTemporaryObject(signalSpy, window, { target: page, signalName: "openTaskRequested" })
            const openedProject = createTemporaryObject(signalSpy, window,
                                                        { target: page, signalName: "openProjectRequested" })
            const open = findChild(page, "subscriptions.task." + serverState.guid("TQ") + ".open")
            compare(open.Accessible.name, "Aufgabe öffnen")
            mouseClick(open)
            compare(openedTask.count, 1)
            compare(openedTask.signalArguments[0][0], serverState.guid("TQ"))
            tryVerify(function() { return row(page, "project", "P1") !== null })
            const openProject = findChild(page, "subscriptions.project." + serverState.guid("P1") + ".open")
            compare(openProject.Accessible.name, "Projekt öffnen")
            mouseClick(openProject)
            compare(openedProject.signalArguments[0][0], serverState.guid("P1"))
            compare(openedTask.count, 1)
        }

        // Last: it ends a subscription for good.
        function test_zz_unsubscribeRemovesRowAndLink() {
            const page = makePage()
            compare(serverState.subscribers("TP"), ["gina"])
            const button = findChild(page, "subscriptions.task." + serverState.guid("TP") + ".unsubscribe")
            compare(button.Accessible.name, "Abonnement beenden")
            compare(button.text, "Abonnement beenden")
            mouseClick(button)
            tryVerify(function() { return row(page, "task", "TP") === null })
            compare(findChild(page, "subscriptions.tasks").count, 2)
            compare(serverState.subscribers("TP"), [])
            compare(serverState.subscribers("TQ"), ["gina"])
        }
    }
}
