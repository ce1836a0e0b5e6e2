import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The rights of a user's own group: a check box per general right, and the user's access to
// single projects and boards ("Kein Zugriff", "Lesen", "Voll"). Both wait for the editor's save.
//
// Controls: "user.right.<right id>", "user.restriction.<project|board>.<guid>.<none|read|full>".
ColumnLayout {
    id: panel

    property UserPersonalsBackend personals: null

    Label {
        text: qsTr("Rechte")
        font.bold: true
    }

    Repeater {
        model: panel.personals ? panel.personals.implicitGroups.groupModel : null

        ColumnLayout {
            id: ownGroup
            required property var object
            Layout.fillWidth: true

            GroupRightsGrid {
                group: ownGroup.object
                namePrefix: "user"
            }

            Repeater {
                model: [
                    { type: "project", title: qsTr("Projekte") },
                    { type: "board", title: qsTr("Boards") }
                ]

                ColumnLayout {
                    id: section
                    required property var modelData
                    readonly property var entries: ownGroup.object.contextAccess[modelData.type] || []
                    visible: entries.length > 0

                    Label {
                        text: section.modelData.title
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                    Repeater {
                        model: section.entries

                        RowLayout {
                            id: entry
                            required property var modelData
                            required property int index
                            readonly property string title: section.modelData.type === "project" && project.name.length > 0
                                                            ? project.name : entry.modelData.guid

                            ProjectListDataItem {
                                id: project
                                session: orvoSession
                                projectGuid: section.modelData.type === "project" ? entry.modelData.guid : ""
                            }
                            Label {
                                Layout.preferredWidth: 200
                                elide: Text.ElideRight
                                text: entry.title
                            }
                            // One choice per access; radio buttons keep the choice visible in the row.
                            Repeater {
                                model: [
                                    { text: qsTr("Kein Zugriff"), value: "none" },
                                    { text: qsTr("Lesen"), value: "read" },
                                    { text: qsTr("Voll"), value: "full" }
                                ]

                                RadioButton {
                                    required property var modelData
                                    objectName: "user.restriction." + section.modelData.type + "." + entry.modelData.guid
                                                + "." + modelData.value
                                    text: modelData.text
                                    Accessible.name: qsTr("%1: %2").arg(entry.title).arg(modelData.text)
                                    autoExclusive: true
                                    checked: entry.modelData.access === modelData.value
                                    onToggled: {
                                        const all = JSON.parse(JSON.stringify(ownGroup.object.contextAccess))
                                        all[section.modelData.type][entry.index].access = modelData.value
                                        ownGroup.object.contextAccess = all
                                        // Writing the context rights back alone marks nothing.
                                        ownGroup.object.dirtyObject.setToDirty()
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
