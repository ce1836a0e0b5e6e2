import QtQuick 2.15
// Before the controls: the lists keep the style's own ItemDelegate.
import OrvoClientMaterial 1.0
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import "../users"

// Where one person's time went in the chosen period: task and project pies, the hours per time
// bucket and task, the treemap of tasks and their projects, and the task and project lists with
// their hours. A click on a chart opens the task or project through the shell, or, on a chart
// that names a list, selects that entry in the list. A failed load keeps the figures shown and
// says so.
Page {
    id: page
    objectName: "statistics.page"

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    readonly property string shownUserGuid: picker.userGuid !== "" ? picker.userGuid
                                                                    : orvoSession.loggedInUserGuid
    readonly property var figures: stats.data
    property string errorText: ""
    // The least height of a chart: a pie, the bars and the tiles still read at it.
    readonly property int chartHeight: 240
    // The width a column of the grid starts from; the columns share the rest alike. The charts
    // have no width of their own, which left the pies none beside the lists.
    readonly property int columnWidth: 240

    function load() {
        errorText = ""
        stats.userGuid = shownUserGuid
        stats.load(period.values)
    }
    onShownUserGuidChanged: load()

    function hoursText(seconds) {
        const minutes = Math.round(seconds / 60)
        return Math.floor(minutes / 60) + ":" + String(minutes % 60).padStart(2, "0") + " h"
    }

    UserEffortStatsChartBackend {
        id: stats
        session: orvoSession
        onOpenTask: page.openTaskRequested(guid)
        onOpenProject: page.openProjectRequested(guid)
        onSelectInQmlList: {
            const list = chartDataPropertyName === "effortsByProjectData" ? projectList : taskList
            list.selectedGuid = guid
            const index = list.model.findIndex(function (entry) { return entry.guid === guid })
            if (index >= 0)
                list.positionViewAtIndex(index, ListView.Contain)
        }
        onLoadFailed: page.errorText = qsTr("Die Statistik konnte nicht geladen werden.")
    }

    // Each chart keeps room to be read; a window too low for all of them scrolls the page.
    Flickable {
        id: scroller
        objectName: "statistics.scroll"
        anchors.fill: parent
        contentHeight: content.height + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: 12
            y: 12
            width: scroller.width - 24
            height: Math.max(implicitHeight, scroller.height - 24)
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                UserPicker {
                    id: picker
                    objectName: "statistics.user"
                    label: qsTr("Benutzer (leer: ich)")
                    session: orvoSession
                    Layout.preferredWidth: 320
                }
                PeriodSelector {
                    id: period
                    namePrefix: "statistics.period"
                    onChanged: page.load()
                    Layout.fillWidth: true
                }
            }
            Label {
                objectName: "statistics.error"
                Accessible.name: text
                visible: text !== ""
                text: page.errorText
                color: TextColors.error(Material.theme)
            }

            GridLayout {
                columns: 3
                Layout.fillWidth: true
                Layout.fillHeight: true

                EffortChartView {
                    objectName: "statistics.taskPie"
                    Accessible.name: qsTr("Stunden je Aufgabe")
                    session: orvoSession
                    objectId: stats.objectName
                    chartKind: "pie"
                    propertyName: "echartTaskPieData"
                    selectList: "effortsByTaskData"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: page.chartHeight
                    Layout.preferredWidth: page.columnWidth
                }
                EffortChartView {
                    objectName: "statistics.projectPie"
                    Accessible.name: qsTr("Stunden je Projekt")
                    session: orvoSession
                    objectId: stats.objectName
                    chartKind: "pie"
                    propertyName: "echartProjectPieData"
                    selectList: "effortsByProjectData"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: page.chartHeight
                    Layout.preferredWidth: page.columnWidth
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: page.columnWidth
                    Label { text: qsTr("Aufgaben"); font.bold: true }
                    ListView {
                        id: taskList
                        objectName: "statistics.tasks"
                        Accessible.name: qsTr("Aufgaben mit Stunden")
                        clip: true
                        model: page.figures.effortsByTaskData
                        // The selection is kept by guid: a list view would select its first row
                        // by itself whenever new figures arrive.
                        property string selectedGuid: ""
                        delegate: statRow
                        property string rowPrefix: "statistics.tasks.row."
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: page.chartHeight / 2 - 24
                    }
                    Label { text: qsTr("Projekte"); font.bold: true }
                    ListView {
                        id: projectList
                        objectName: "statistics.projects"
                        Accessible.name: qsTr("Projekte mit Stunden")
                        clip: true
                        model: page.figures.effortsByProjectData
                        // The selection is kept by guid: a list view would select its first row
                        // by itself whenever new figures arrive.
                        property string selectedGuid: ""
                        delegate: statRow
                        property string rowPrefix: "statistics.projects.row."
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: page.chartHeight / 2 - 24
                    }
                }
                EffortChartView {
                    objectName: "statistics.bars"
                    Accessible.name: qsTr("Stunden je Zeitabschnitt")
                    session: orvoSession
                    objectId: stats.objectName
                    chartKind: "bar"
                    propertyName: "echartBarData"
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: page.chartHeight
                    Layout.preferredWidth: 2 * page.columnWidth
                }
                EffortChartView {
                    objectName: "statistics.tree"
                    Accessible.name: qsTr("Aufgaben und Projekte als Flächen")
                    session: orvoSession
                    objectId: stats.objectName
                    chartKind: "tree"
                    propertyName: "echartTreeData"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: page.chartHeight
                    Layout.preferredWidth: page.columnWidth
                }
            }
        }
    }

    // One entry of a list: its name and hours; a click selects it, a double click opens it.
    Component {
        id: statRow
        ItemDelegate {
            required property var modelData
            required property int index
            readonly property string prefix: ListView.view.rowPrefix + index
            objectName: prefix
            Accessible.name: modelData.name + " " + page.hoursText(modelData.seconds)
            width: ListView.view.width
            highlighted: modelData.guid === ListView.view.selectedGuid
            onClicked: ListView.view.selectedGuid = modelData.guid
            onDoubleClicked: {
                // The row of the time outside every project has nothing to open.
                if (modelData.guid === "")
                    return
                if (ListView.view === taskList)
                    page.openTaskRequested(modelData.guid)
                else
                    page.openProjectRequested(modelData.guid)
            }
            contentItem: RowLayout {
                Label {
                    objectName: prefix + ".name"
                    Accessible.name: text
                    text: modelData.name !== undefined ? modelData.name : ""
                    Layout.fillWidth: true
                }
                Label {
                    objectName: prefix + ".hours"
                    Accessible.name: text
                    text: page.hoursText(modelData.seconds)
                }
            }
        }
    }
}
