import QtQuick 2.15
import QtQuick.Controls 2.15

// A plain vertical list of short rows, as finders show their results: clipped to its bounds,
// with a scroll bar while the rows overflow, and the moves of the current row that a finder's
// keys ask for. The rows show the current one (ItemDelegate does).
ListView {
    id: list

    // One row down or up; nothing at the last or first row.
    function selectNextEntry() {
        incrementCurrentIndex()
    }
    function selectPreviousEntry() {
        decrementCurrentIndex()
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationWraps: false
    Accessible.role: Accessible.List

    ScrollBar.vertical: ScrollBar {
        objectName: list.objectName + ".scrollBar"
        Accessible.name: qsTr("Liste blättern")
    }
}
