import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import OrvoClientMaterial 1.0
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The time booked on a task or project per person, as a stacked area chart drawn by the chart
// page in a web view. The section starts closed and makes its web view only when the user opens
// it: a web engine costs an editor its start-up time, and where the engine is missing the editor
// still opens. While closed the chart backend follows no effort list, so it asks the server for
// no names either.
ColumnLayout {
    id: section

    // The open task's or project's TimeEffortBackend; null charts nothing.
    property var timeEfforts: null
    property string namePrefix: "statistics"
    property bool expanded: false
    readonly property alias chartBackend: chartBackend

    spacing: 8

    TimeEffortChartBackend {
        id: chartBackend
        session: orvoSession
        effortBackend: section.expanded ? section.timeEfforts : null
    }

    ToolButton {
        objectName: section.namePrefix + ".toggle"
        text: (section.expanded ? "▾ " : "▸ ") + qsTr("Statistik")
        font.bold: true
        checkable: true
        checked: section.expanded
        onToggled: section.expanded = checked
        Accessible.name: qsTr("Statistik")
        Accessible.role: Accessible.Button
    }

    Loader {
        id: chart
        objectName: section.namePrefix + ".chart"
        active: section.expanded
        visible: active && status === Loader.Ready
        // By its file, not by its type: naming the type here would load the web engine's module
        // with the editor.
        source: active ? "EffortChartView.qml" : ""
        Layout.fillWidth: true
        Layout.preferredHeight: 280
        onLoaded: {
            item.objectName = section.namePrefix + ".chart.view"
            item.Accessible.name = qsTr("Erfasste Zeit je Person")
            item.session = Qt.binding(function () { return orvoSession })
            item.objectId = chartBackend.objectName
            item.chartKind = "area"
            item.propertyName = "stackedAreaData"
        }
    }
    Label {
        objectName: section.namePrefix + ".chart.error"
        visible: chart.status === Loader.Error
        text: qsTr("Das Diagramm kann hier nicht angezeigt werden.")
        Accessible.name: text
        color: TextColors.error(Material.theme)
    }
}
