import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// One check box per general right that a group grants, named in German; ticking grants the
// right, unticking withdraws it. The group's unsaved mark follows.
//
// Controls: "<namePrefix>.right.<right id>" ("groups.role.<guid>.right.write_task").
GridLayout {
    id: grid

    property var group: null
    property string namePrefix

    columns: 2
    columnSpacing: 4
    rowSpacing: 0

    Repeater {
        model: orvoAccessRightsSemantics.allAccess

        CheckBox {
            required property var modelData
            readonly property int accessRight: modelData

            objectName: grid.namePrefix + ".right." + orvoAccessRightsSemantics.idFromEnum(accessRight)
            text: orvoAccessRightsSemantics.textFromEnum(accessRight)
            Accessible.name: text
            font.pixelSize: 12
            topPadding: 2
            bottomPadding: 2
            // Reading access ties the box to every change of the group's rights.
            checked: grid.group !== null && grid.group.access.length >= 0 && grid.group.hasAccess(accessRight)
            onToggled: {
                grid.group.setAccess(accessRight, checked)
                // A click sets checked itself; the group stays what the box shows.
                checked = Qt.binding(function () {
                    return grid.group !== null && grid.group.access.length >= 0 && grid.group.hasAccess(accessRight)
                })
            }
        }
    }
}
