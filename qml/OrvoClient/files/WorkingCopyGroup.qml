import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The working copies of one task or project under its name (from the shared records, so a
// rename shows at once); other objects' files under a plain heading.
ColumnLayout {
    id: group
    required property var modelData
    property LocalFileStorage storage

    signal discardRequested(string guid)

    readonly property string parentGuid: modelData.parent.guid
    readonly property int parentType: orvoEntitySemantics.entityTypeFromString(modelData.parent.entityType)

    spacing: 4

    TaskListDataItem {
        id: task
        session: group.parentType === EntitySemantics.EntityTask ? orvoSession : null
        taskGuid: group.parentType === EntitySemantics.EntityTask ? group.parentGuid : ""
    }
    ProjectListDataItem {
        id: project
        session: group.parentType === EntitySemantics.EntityProject ? orvoSession : null
        projectGuid: group.parentType === EntitySemantics.EntityProject ? group.parentGuid : ""
    }

    Label {
        objectName: "files.group." + group.parentGuid
        // Names others chose show as written, never as markup.
        textFormat: Text.PlainText
        font.bold: true
        text: {
            if (group.parentType === EntitySemantics.EntityTask)
                return qsTr("Aufgabe #%1 %2").arg(task.id).arg(task.name)
            if (group.parentType === EntitySemantics.EntityProject)
                return qsTr("Projekt #%1 %2").arg(project.id).arg(project.name)
            return qsTr("Weitere Dateien")
        }
    }
    Repeater {
        model: group.modelData.entries
        delegate: WorkingCopyRow {
            Layout.fillWidth: true
            storage: group.storage
            onDiscardRequested: group.discardRequested(guid)
        }
    }
}
