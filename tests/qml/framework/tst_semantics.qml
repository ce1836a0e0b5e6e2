import QtQuick 2.15
import QtTest 1.15
import OrvoClient 1.0

// The framework's vocabularies as QML reaches them: enumerators through the uncreatable types,
// the objects through the "orvo..." context properties.
TestCase {
    id: testCase
    name: "Semantics"

    Component {
        id: watcher
        Connections {
            property bool done: false
            function onFinished() { done = true }
        }
    }

    function creationError(module, type) {
        try {
            Qt.createQmlObject("import " + module + " 1.0\n" + type + " {}\n", testCase)
        } catch (e) {
            return e.qmlErrors[0].message
        }
        return ""
    }

    function test_uncreatable_data() {
        return [
            { tag: "AccessRightsSemantics", module: "OrvoClient" },
            { tag: "AsyncSemantics", module: "OrvoClient" },
            { tag: "AsyncSemantics (Material)", type: "AsyncSemantics", module: "OrvoClientMaterial" },
            { tag: "BoardSemantics", module: "OrvoClient" },
            { tag: "BusinessSemantics", module: "OrvoClient" },
            { tag: "BusinessSemantics (Material)", type: "BusinessSemantics", module: "OrvoClientMaterial" },
            { tag: "CustomerSemantics", module: "OrvoClient" },
            { tag: "CustomerSemantics (Material)", type: "CustomerSemantics", module: "OrvoClientMaterial" },
            { tag: "EntitySemantics", module: "OrvoClient" },
            { tag: "FileSemantics", module: "OrvoClient" },
            { tag: "GroupSemantics", module: "OrvoClient" },
        ]
    }

    function test_uncreatable(data) {
        var type = data.type || data.tag
        compare(creationError(data.module, type), type + " is not a creatable type")
    }

    function test_contextPropertyHoldsTheInstance_data() {
        return [
            { tag: "AccessRightsSemantics", object: orvoAccessRightsSemantics },
            { tag: "AsyncSemantics", object: orvoAsync },
            { tag: "BoardSemantics", object: orvoBoardSemantics },
            { tag: "BusinessSemantics", object: orvoBusinessSemantics },
            { tag: "CustomerSemantics", object: orvoCustomerSemantics },
            { tag: "EntitySemantics", object: orvoEntitySemantics },
            { tag: "FileSemantics", object: orvoFileSemantics },
            { tag: "GroupSemantics", object: orvoGroupSemantics },
        ]
    }

    function test_contextPropertyHoldsTheInstance(data) {
        verify(data.object !== null)
        verify(data.object === registry.instanceOf(data.tag))
    }

    function test_enumeratorsByName() {
        compare(AccessRightsSemantics.WriteTags, 3)
        compare(AccessRightsSemantics.WriteTemplate, 7)
        compare(AccessRightsSemantics.WriteContext, 10)
        compare(FileSemantics.StatusAttached, 0)
        compare(FileSemantics.StatusReUpload, 3)
        compare(GroupSemantics.Null, 0)
        compare(GroupSemantics.Chat, 3)
        compare(GroupSemantics.StatusUndefined, 0)
        compare(GroupSemantics.StatusRemove, 3)
        compare(EntitySemantics.EntityAny, 0)
        compare(EntitySemantics.EntityBoardColumn, 23)
    }

    // Every enumerator against the registry that the application definition filled.
    function test_entityTypes_data() {
        var names = ["any", "user", "file", "tag", "group", "template", "snapshot", "task", "project",
                     "timeEffort", "mail", "action", "event", "note", "invoice", "offer", "lineItem",
                     "customer", "business", "calendar", "alarm", "publish", "board", "boardColumn"]
        var enumerators = [EntitySemantics.EntityAny, EntitySemantics.EntityUser, EntitySemantics.EntityFile,
                           EntitySemantics.EntityTag, EntitySemantics.EntityGroup,
                           EntitySemantics.EntityTemplate, EntitySemantics.EntitySnapshot,
                           EntitySemantics.EntityTask, EntitySemantics.EntityProject,
                           EntitySemantics.EntityTimeEffort, EntitySemantics.EntityMail,
                           EntitySemantics.EntityAction, EntitySemantics.EntityEvent,
                           EntitySemantics.EntityNote, EntitySemantics.EntityInvoice,
                           EntitySemantics.EntityOffer, EntitySemantics.EntityLineItem,
                           EntitySemantics.EntityCustomer, EntitySemantics.EntityBusiness,
                           EntitySemantics.EntityCalendar, EntitySemantics.EntityAlarm,
                           EntitySemantics.EntityPublish, EntitySemantics.EntityBoard,
                           EntitySemantics.EntityBoardColumn]
        var rows = []
        for (var i = 0; i < names.length; ++i)
            rows.push({ tag: names[i], value: enumerators[i], index: i })
        return rows
    }

    function test_entityTypes(data) {
        compare(data.value, data.index)
        compare(registry.idOf(data.tag), data.value)
        compare(orvoEntitySemantics.entityTypeFromString(data.tag), data.value)
        compare(orvoEntitySemantics.stringFromEntityType(data.value), data.tag)
    }

    function test_entityTypeEdges() {
        compare(registry.typeCount(), 24)
        compare(orvoEntitySemantics.entityTypeFromString("BoardColumn"), EntitySemantics.EntityAny)
        compare(orvoEntitySemantics.entityTypeFromString(""), EntitySemantics.EntityAny)
        compare(orvoEntitySemantics.stringFromEntityType(24), "")
    }

    function test_rights_data() {
        return [
            { tag: "WriteProject", value: 0, id: "write_project", text: "Projekte bearbeiten", global: true },
            { tag: "WriteTask", value: 1, id: "write_task", text: "Aufgaben bearbeiten", global: true },
            { tag: "WriteUser", value: 2, id: "write_user", text: "Mitarbeiter verwalten", global: true },
            { tag: "WriteTags", value: 3, id: "write_tags", text: "Stichworte erstellen", global: true },
            { tag: "WriteGroups", value: 4, id: "write_groups", text: "Gruppen bearbeiten", global: true },
            { tag: "WriteInvoice", value: 5, id: "write_invoice", text: "Rechnungslegung", global: true },
            { tag: "WriteTemplate", value: 7, id: "write_template", text: "Vorlagen verwalten", global: true },
            { tag: "Login", value: 8, id: "login", text: "Anmelden", global: true },
            { tag: "ReadContext", value: 9, id: "read_context", text: "Lesen", global: false },
            { tag: "WriteContext", value: 10, id: "write_context", text: "Bearbeiten", global: false },
        ]
    }

    function test_rights(data) {
        var rights = orvoAccessRightsSemantics
        compare(AccessRightsSemantics[data.tag], data.value)
        compare(rights.idFromEnum(data.value), data.id)
        compare(rights.textFromEnum(data.value), data.text)
        compare(rights.enumFromId(data.id), data.global ? data.value : AccessRightsSemantics.WriteProject)
        compare(rights.allAccess.indexOf(data.value) >= 0, data.global)
    }

    function test_rightsEdges() {
        var rights = orvoAccessRightsSemantics
        compare(rights.allAccess, [0, 1, 2, 3, 4, 5, 7, 8])
        compare(rights.enumFromId("WRITE_INVOICE"), AccessRightsSemantics.WriteProject)
        compare(rights.enumFromId(""), AccessRightsSemantics.WriteProject)
        compare(rights.idFromEnum(11), "")
        compare(rights.idFromEnum(6), "")
        compare(rights.textFromEnum(-1), "")
    }

    function test_groups() {
        compare(orvoGroupSemantics.typeFromString("role"), GroupSemantics.Role)
        compare(orvoGroupSemantics.typeFromString("chat"), GroupSemantics.Chat)
        compare(orvoGroupSemantics.typeFromString("Role"), GroupSemantics.Null)
        compare(orvoGroupSemantics.stringFromType(GroupSemantics.Implicit), "implicit")
        compare(orvoGroupSemantics.stringFromType(GroupSemantics.Null), "")
        compare(orvoGroupSemantics.stringFromType(4), "")
    }

    function test_icons() {
        compare(orvoBoardSemantics.boardIcon, "community/view-dashboard")
        compare(orvoBusinessSemantics.businessIcon, "community/home-analytics")
        compare(orvoBusinessSemantics.createBusinessIcon, "community/plus")
        compare(orvoBusinessSemantics.attachBusinessIcon, "community/attachment")
        compare(orvoCustomerSemantics.customerIcon, "community/briefcase-account")
        compare(orvoCustomerSemantics.createCustomerIcon, "community/plus")
        compare(orvoCustomerSemantics.attachCustomerIcon, "community/attachment")
    }

    function test_delayNeverFinishesInsideTheCall() {
        var delay = orvoAsync.makeDelay(0)
        var seen = watcher.createObject(testCase, { target: delay })
        // Connected after the call, still in time.
        compare(delay.finished, false)
        compare(seen.done, false)
        tryCompare(seen, "done", true)
        seen.destroy()
    }

    function test_openResultIsFinishedByTheScript() {
        var result = orvoAsync.makeAsyncResult()
        var seen = watcher.createObject(testCase, { target: result })
        wait(0)
        compare(seen.done, false)
        result.setSuccess()
        result.setFinished()
        compare(seen.done, false)
        tryCompare(seen, "done", true)
        seen.destroy()
    }
}
