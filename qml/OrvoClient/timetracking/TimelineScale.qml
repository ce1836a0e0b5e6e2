import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// One line of the time scale: a cell per unit (hour, day, week, ...) where the backend's layout
// put it, labelled with the unit's text. The unit models announce every layout, so the cells
// follow their roles.
Item {
    id: unitScale

    property var backend: null
    property var units: null
    // "years", "quarters", "months", "weeks", "days" or "hours".
    property string unit: ""

    // The label of the unit whose part inside the span begins at a timestamp.
    function labelOf(timestamp) {
        switch (unit) {
        case "years": return String(backend.timestampToYear(timestamp))
        case "quarters": return qsTr("Q%1").arg(backend.timestampToQuarter(timestamp))
        case "months": return backend.timestampToMonth(timestamp)
        case "weeks": return backend.timestampToWeek(timestamp)
        case "days": return backend.timestampToDay(timestamp)
        case "hours": return backend.timestampToHour(timestamp)
        }
        return ""
    }

    height: 20
    clip: true

    Repeater {
        model: unitScale.visible && unitScale.backend ? unitScale.units : null
        delegate: Item {
            objectName: unitScale.objectName + "." + index
            readonly property string label: model.trimmedEndTimestamp > model.trimmedBeginTimestamp
                                            ? unitScale.labelOf(model.trimmedBeginTimestamp) : ""
            x: model.contentX
            width: model.contentWidth
            height: unitScale.height
            visible: !model.hidden && model.contentWidth > 0 && label !== ""

            Rectangle {
                width: 1
                height: parent.height
                color: Material.dividerColor
            }
            Text {
                anchors { fill: parent; leftMargin: 4 }
                verticalAlignment: Text.AlignVCenter
                text: parent.label
                elide: Text.ElideRight
                color: Material.secondaryTextColor
                font.pixelSize: 11
            }
        }
    }
}
