import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import OrvoClient 1.0
import "qrc:/OrvoClient/links"

// Anna adds a link to task TP by searching "TA", flags the stored link to TB for removal, and
// the save stores exactly TP blocking TA; without write access nothing can be changed.
Item {
    id: window
    width: 500
    height: 700

    Component {
        id: panelComponent

        Item {
            property alias panel: panel
            property alias backend: blocking
            anchors.fill: parent

            LinksBackend {
                id: blocking
                session: testSession
                linkType: LinkSemantics.TypeBlocking
                resolveEntityTypes: true
            }

            LinksPanel {
                id: panel
                width: parent.width
                page: "task.links"
                backends: [blocking]
                writeAccess: true
                searchModel: testServer.searchModel
                onSearchTextChanged: testServer.search(searchText)
            }
        }
    }

    TestCase {
        name: "LinksPanel"
        when: windowShown

        function init() {
            verify(testServer.resetBlocking())
        }

        function makePanel() {
            const host = createTemporaryObject(panelComponent, window)
            verify(host)
            host.backend.load(testServer.guids.TP)
            tryCompare(host.backend.model, "count", 1)
            tryCompare(host.backend.busyObject, "isBusy", false)
            return host
        }

        function control(host, name) {
            let found = null
            tryVerify(function() {
                found = findChild(host, name)
                return found !== null && found.visible
            }, 5000, name)
            return found
        }

        function typeText(field, text) {
            mouseClick(field)
            verify(field.activeFocus)
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        // Every visible control a person can use, with its objectName and Accessible.name.
        function checkAccessible(item) {
            const interactive = item instanceof AbstractButton || item instanceof TextField
            if (interactive && item.visible) {
                verify(item.objectName.length > 0, "objectName of " + item)
                verify(item.Accessible.name.length > 0, "Accessible.name of " + item.objectName)
            }
            for (let i = 0; i < item.children.length; ++i)
                checkAccessible(item.children[i])
        }

        function test_addByLinkSearchFlagAndSave() {
            const host = makePanel()
            const ta = testServer.guids.TA
            const tb = testServer.guids.TB
            compare(control(host, "task.links.blocking.title").text, "Blockiert")
            compare(control(host, "task.links.blocking.row." + tb + ".name").text, "TB")
            compare(control(host, "task.links.blocking.row." + tb + ".type").text, "Aufgabe")

            typeText(control(host, "task.links.blocking.search"), "TA")
            const result = control(host, "task.links.blocking.result." + ta)
            compare(result.text, "TA")
            checkAccessible(host)
            mouseClick(result)
            tryCompare(host.backend.model, "count", 2)
            const added = control(host, "task.links.blocking.row." + ta + ".action")
            compare(added.text, "Zurücknehmen")
            compare(control(host, "task.links.blocking.search").text, "")

            // The same object again: the backend's German message.
            typeText(control(host, "task.links.blocking.search"), "TA")
            mouseClick(control(host, "task.links.blocking.result." + ta))
            tryCompare(control(host, "task.links.blocking.message"), "text", "Element ist bereits verbunden.")

            const removal = control(host, "task.links.blocking.row." + tb + ".action")
            compare(removal.text, "Entfernen")
            mouseClick(removal)
            compare(removal.text, "Rückgängig")
            verify(control(host, "task.links.blocking.row." + tb + ".name").font.strikeout)
            mouseClick(removal)
            compare(removal.text, "Entfernen")
            mouseClick(removal)
            verify(control(host, "task.links.blocking.unsaved").visible)
            checkAccessible(host)
            compare(testServer.storedBlocking("TP"), ["TB"])

            host.backend.save()
            tryCompare(host.backend.model, "count", 1)
            tryCompare(host.backend.busyObject, "isBusy", false)
            compare(testServer.storedBlocking("TP"), ["TA"])
            compare(control(host, "task.links.blocking.row." + ta + ".action").text, "Entfernen")
            verify(!findChild(host, "task.links.blocking.unsaved").visible)
            verify(!findChild(host, "task.links.blocking.saveError").visible)
        }

        function test_pendingAdditionTakenBack() {
            const host = makePanel()
            const tc = testServer.guids.TC
            typeText(control(host, "task.links.blocking.search"), "TC")
            mouseClick(control(host, "task.links.blocking.result." + tc))
            tryCompare(host.backend.model, "count", 2)
            mouseClick(control(host, "task.links.blocking.row." + tc + ".action"))
            tryCompare(host.backend.model, "count", 1)
            host.backend.save()
            tryCompare(host.backend.busyObject, "isBusy", false)
            compare(testServer.storedBlocking("TP"), ["TB"])
        }

        function test_reloadAfterAnotherUsersChangeDropsPendingRows() {
            const host = makePanel()
            const tb = testServer.guids.TB
            const tc = testServer.guids.TC
            typeText(control(host, "task.links.blocking.search"), "TC")
            mouseClick(control(host, "task.links.blocking.result." + tc))
            tryCompare(host.backend.model, "count", 2)
            mouseClick(control(host, "task.links.blocking.row." + tb + ".action"))
            host.backend.dirtyObject.processModifyByOtherUser(testServer.guids.TA)
            const reload = control(host, "task.links.blocking.reload")
            compare(reload.text, "Neu laden")
            mouseClick(reload)
            tryCompare(host.backend.model, "count", 1)
            tryCompare(host.backend.busyObject, "isBusy", false)
            compare(control(host, "task.links.blocking.row." + tb + ".action").text, "Entfernen")
            verify(!findChild(host, "task.links.blocking.unsaved").visible)
            verify(!findChild(host, "task.links.blocking.otherModify").visible)
            compare(testServer.storedBlocking("TP"), ["TB"])
        }

        function test_readOnlyWithoutWriteAccess() {
            const host = makePanel()
            host.panel.writeAccess = false
            const tb = testServer.guids.TB
            verify(control(host, "task.links.blocking.row." + tb + ".name"))
            verify(!findChild(host, "task.links.blocking.search").visible)
            verify(!findChild(host, "task.links.blocking.row." + tb + ".action").visible)
        }
    }
}
