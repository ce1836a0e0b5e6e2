import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The settings dialog's content of a project finder: the statuses it shows, its sorting and its
// options. It edits a copy (read from a ProjectFinderConfig, written back to one), so that the
// dialog can still discard. Controls are named "<namePrefix>.status.<bit>",
// "<namePrefix>.sortRole", "<namePrefix>.ascending" and "<namePrefix>.option.<bit>".
ColumnLayout {
    id: settings

    property string namePrefix: "projectFinder.settings"

    property int statusFilter: 0
    property string sortRole: ""
    property bool sortAscending: false
    property int options: 0

    readonly property var statuses: [ProjectSemantics.Open, ProjectSemantics.InProgress, ProjectSemantics.Paused,
                                     ProjectSemantics.Closed, ProjectSemantics.Deprecated]
    readonly property var sortRoles: [
        { role: "lastModifiedTime", text: qsTr("Zuletzt geändert") },
        { role: "synopsis", text: qsTr("Name") },
        { role: "displayId", text: qsTr("Nummer") },
        { role: "status", text: qsTr("Status") },
        { role: "priority", text: qsTr("Priorität") }
    ]
    readonly property var optionTexts: [
        { bit: ProjectFinderConfig.ProjectsFromAllUsers, text: qsTr("Projekte aller Benutzer") },
        { bit: ProjectFinderConfig.FindOnlyTop, text: qsTr("Nur oberste Projekte") }
    ]

    function read(config) {
        statusFilter = config.statusFilter
        sortRole = config.sortRole
        sortAscending = config.sortAscending
        options = config.options
    }

    function write(config) {
        config.statusFilter = statusFilter
        config.sortRole = sortRole
        config.sortAscending = sortAscending
        config.options = options
    }

    function sortIndex(role) {
        for (let i = 0; i < sortRoles.length; ++i) {
            if (sortRoles[i].role === role)
                return i
        }
        return 0
    }

    Label {
        text: qsTr("Status")
        font.bold: true
    }

    Repeater {
        model: settings.statuses

        CheckBox {
            required property int modelData
            objectName: settings.namePrefix + ".status." + modelData
            text: orvoProjectSemantics.statusText(modelData)
            Accessible.name: text
            checked: (settings.statusFilter & modelData) !== 0
            onToggled: {
                settings.statusFilter = checked ? (settings.statusFilter | modelData)
                                                : (settings.statusFilter & ~modelData)
                // The click replaced the binding; the copy stays what the box shows.
                checked = Qt.binding(function () { return (settings.statusFilter & modelData) !== 0 })
            }
        }
    }

    Label {
        text: qsTr("Sortierung")
        font.bold: true
    }

    RowLayout {
        ComboBox {
            objectName: settings.namePrefix + ".sortRole"
            Accessible.name: qsTr("Sortieren nach")
            Layout.fillWidth: true
            model: settings.sortRoles
            textRole: "text"
            currentIndex: settings.sortIndex(settings.sortRole)
            onActivated: settings.sortRole = settings.sortRoles[index].role
        }

        CheckBox {
            objectName: settings.namePrefix + ".ascending"
            text: qsTr("Aufsteigend")
            Accessible.name: text
            checked: settings.sortAscending
            onToggled: {
                settings.sortAscending = checked
                checked = Qt.binding(function () { return settings.sortAscending })
            }
        }
    }

    Label {
        text: qsTr("Optionen")
        font.bold: true
    }

    Repeater {
        model: settings.optionTexts

        CheckBox {
            required property var modelData
            objectName: settings.namePrefix + ".option." + modelData.bit
            text: modelData.text
            Accessible.name: text
            checked: (settings.options & modelData.bit) !== 0
            onToggled: {
                const bit = modelData.bit
                settings.options = checked ? (settings.options | bit) : (settings.options & ~bit)
                checked = Qt.binding(function () { return (settings.options & bit) !== 0 })
            }
        }
    }
}
