import QtQuick 2.15
import QtQuick.Controls 2.15
import OrvoClient 1.0

// A task or project in short, "#12 Name" with its icon, read from the session's shared records;
// a click opens it.
Button {
    id: view

    property string guid
    property bool project: false
    property string name: "object"

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    readonly property string shownName: project ? projectItem.name : taskItem.name
    readonly property int shownId: project ? projectItem.id : taskItem.id

    objectName: name
    flat: true
    text: shownName !== "" ? "#" + shownId + " " + shownName : (project ? qsTr("Projekt") : qsTr("Aufgabe"))
    Accessible.name: project ? qsTr("Projekt %1 öffnen").arg(text) : qsTr("Aufgabe %1 öffnen").arg(text)
    icon.source: "qrc:/OrvoClientMaterial/icons/"
                 + (project ? orvoProjectSemantics.projectIcon : orvoTaskSemantics.taskIcon) + ".svg"
    onClicked: project ? view.openProjectRequested(guid) : view.openTaskRequested(guid)

    TaskListDataItem {
        id: taskItem
        session: orvoSession
        taskGuid: view.project ? "" : view.guid
    }
    ProjectListDataItem {
        id: projectItem
        session: orvoSession
        projectGuid: view.project ? view.guid : ""
    }
}
