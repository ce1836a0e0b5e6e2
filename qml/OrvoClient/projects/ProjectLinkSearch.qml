import QtQuick 2.15
import QtQml.Models 2.15
import OrvoClient 1.0
import "../links/searchresults.js" as SearchResults

// The search a project editor's links panel offers: the projects whose text matches `text`, as
// rows with the roles "guid" and "name" (the panel's search model), without the edited project
// itself. The server is asked once the user pauses typing.
Item {
    id: search

    property string text
    // The editor whose project is left out; its session asks.
    property var openProject: null
    readonly property ListModel results: resultModel

    visible: false

    function fill() {
        const own = search.openProject ? search.openProject.projectGuid : ""
        const wanted = []
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.objectAt(i)
            if (row && row.guid !== own)
                wanted.push({ guid: row.guid, name: row.name })
        }
        SearchResults.update(resultModel, wanted)
    }

    onTextChanged: timer.restart()

    ProjectListBackend {
        id: backend
        filter: search.text
    }

    Timer {
        id: timer
        interval: 200
        onTriggered: {
            // The list gets its session only once the user searches: with one it reads its
            // settings and asks the server at once.
            if (search.text.length > 0 && search.openProject) {
                backend.session = search.openProject.session
                backend.loadEntityList()
            }
        }
    }

    ListModel { id: resultModel }

    Instantiator {
        id: rows
        model: backend.model
        delegate: QtObject {
            required property var object
            readonly property string guid: object.projectGuid
            readonly property string name: object.name
            onNameChanged: Qt.callLater(search.fill)
        }
        onObjectAdded: Qt.callLater(search.fill)
        onObjectRemoved: Qt.callLater(search.fill)
    }
}
