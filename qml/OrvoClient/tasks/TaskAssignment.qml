import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
// After QtQuick: its Binding, with restoreMode.
import QtQml 2.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0 as Orvo
import "../projects"
import "../users"

// Who and where a task belongs to: the person responsible, the project (an existing one, or a
// new one named here that the save creates) and the branch of the project's work breakdown.
ColumnLayout {
    id: assignment

    property TaskOverviewBackend overview: null
    property bool readOnly: true

    spacing: 8

    UserPicker {
        objectName: "task.responsible"
        label: qsTr("Verantwortlich")
        session: orvoSession
        enabled: !assignment.readOnly
        userGuid: assignment.overview ? assignment.overview.responsibleUser.userGuid : ""
        onUserGuidChanged: {
            if (assignment.overview && assignment.overview.responsibleUser.userGuid !== userGuid)
                assignment.overview.responsibleUser.userGuid = userGuid
        }
        Layout.fillWidth: true
    }

    ProjectPicker {
        id: projectPicker
        objectName: "task.project"
        label: qsTr("Projekt")
        session: orvoSession
        allowNew: true
        requireWriteable: true
        enabled: !assignment.readOnly
        onProjectGuidChanged: {
            if (assignment.overview && assignment.overview.projectGuid !== projectGuid)
                assignment.overview.projectGuid = projectGuid
        }
        onNewProjectNameChanged: {
            if (assignment.overview && assignment.overview.newProjectName !== newProjectName)
                assignment.overview.newProjectName = newProjectName
        }
        Layout.fillWidth: true
    }
    // The picker shows the project of the task shown. A binding of its own properties would end
    // with the user's first pick, and the editor of the next task would show that choice
    // while the task holds none.
    Binding {
        target: projectPicker
        property: "projectGuid"
        value: assignment.overview ? assignment.overview.projectGuid : ""
        restoreMode: Binding.RestoreNone
    }
    Binding {
        target: projectPicker
        property: "newProjectName"
        value: assignment.overview ? assignment.overview.newProjectName : ""
        restoreMode: Binding.RestoreNone
    }
    Orvo.OrvoTextField {
        objectName: "task.branch"
        label: qsTr("Zweig")
        readOnly: assignment.readOnly
        text: assignment.overview && assignment.overview.branch.name !== undefined ? assignment.overview.branch.name : ""
        onEditingFinished: {
            const name = text.trim()
            if (assignment.overview && name !== (assignment.overview.branch.name || ""))
                assignment.overview.branch = { "name": name }
        }
        Layout.fillWidth: true
    }
}
