import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// What a line bills: the project or task it was filled from. A line of an offer that bills
// nothing says what a project made of the offer creates from it ("Neue Aufgabe", "Neues
// Projekt", "Nichts anlegen"); a click goes to the next choice.
Item {
    id: reference

    property LineItem line: null
    property string name: "line"
    property bool offer: false
    property bool readOnly: false
    readonly property string projectGuid: line && line.referencedProjects.length > 0 ? line.referencedProjects[0] : ""
    readonly property string taskGuid: line && line.referencedTasks.length > 0 ? line.referencedTasks[0] : ""
    // Whether there is anything to show: a line of an invoice that bills nothing shows nothing.
    readonly property bool shown: objectView.visible || spawnAs.visible

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    implicitHeight: Math.max(objectView.implicitHeight, spawnAs.implicitHeight)
    implicitWidth: Math.max(objectView.implicitWidth, spawnAs.implicitWidth)

    InvoiceObjectView {
        id: objectView
        name: reference.name + ".reference"
        anchors.fill: parent
        guid: reference.projectGuid !== "" ? reference.projectGuid : reference.taskGuid
        project: reference.projectGuid !== ""
        visible: guid !== ""
        onOpenTaskRequested: reference.openTaskRequested(guid)
        onOpenProjectRequested: reference.openProjectRequested(guid)
    }

    Button {
        id: spawnAs
        objectName: reference.name + ".spawnAs"
        anchors.fill: parent
        flat: true
        visible: reference.offer && !objectView.visible
        enabled: !reference.readOnly
        readonly property int type: reference.line ? reference.line.spawnAsType : EntitySemantics.EntityAny
        text: type === EntitySemantics.EntityTask ? qsTr("Neue Aufgabe")
              : type === EntitySemantics.EntityProject ? qsTr("Neues Projekt") : qsTr("Nichts anlegen")
        Accessible.name: text
        icon.source: "qrc:/OrvoClientMaterial/icons/"
                     + (type === EntitySemantics.EntityTask ? orvoTaskSemantics.taskIcon
                        : type === EntitySemantics.EntityProject ? orvoProjectSemantics.projectIcon
                                                                 : "community/minus") + ".svg"
        onClicked: {
            reference.line.spawnAsType = type === EntitySemantics.EntityTask ? EntitySemantics.EntityProject
                                       : type === EntitySemantics.EntityProject ? EntitySemantics.EntityAny
                                                                                : EntitySemantics.EntityTask
        }
    }
}
