import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// One row of the sums: what is summed and the amount, right-aligned; the amount's label is named.
RowLayout {
    id: sumRow

    property string label
    property string value
    property string name
    property bool strong: false

    spacing: 16

    Label {
        text: sumRow.label
        font.weight: sumRow.strong ? Font.ExtraBold : Font.Normal
        Layout.preferredWidth: 200
    }
    Label {
        objectName: sumRow.name
        text: sumRow.value
        Accessible.name: sumRow.label + " " + text
        font.weight: sumRow.strong ? Font.ExtraBold : Font.Normal
        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: 120
    }
}
