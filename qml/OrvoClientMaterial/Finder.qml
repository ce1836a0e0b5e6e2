import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15

// The client's search box with its result area below it: what the user types is `text`, which
// the content filters by. The children of a Finder fill the result area. The bar casts a
// shadow while `raised`, which a finder sets while its results are scrolled away from their
// top, so that the user sees rows lie under the bar.
FocusScope {
    id: finder

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property bool raised: false
    default property alias content: resultArea.data

    objectName: "finder"
    implicitWidth: 280

    Item {
        id: resultArea
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
    }

    // After the result area, so that its shadow falls on the rows.
    Pane {
        id: bar
        height: 56
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        padding: 4
        Material.elevation: finder.raised ? 4 : 0

        TextField {
            id: field
            objectName: finder.objectName + ".field"
            Accessible.name: placeholderText
            anchors.fill: parent
            focus: true
            selectByMouse: true
        }
    }
}
