import QtQuick 2.15
import QtQuick.Layouts 1.15

// The parts of a page, one shown at a time (a StackLayout), for a page to fill with.
//
// The StackLayout sits in a layout of its own, never as the outermost layout: an outermost
// StackLayout of Qt 5.15 counts every change of size a part reports while the StackLayout lays it
// out as one more layout pass, even when it is due for one already. A part's layout learns its
// new sizes only in that pass, and reports each of them: a row shown or a view made changes its
// minimum, its width and its height, three reports, and the StackLayout stops with "Polish loop
// detected" and drops the further ones. A grid layout takes the reports of that pass as one.
ColumnLayout {
    // The parts, in order: the items declared inside.
    default property alias parts: stack.data
    // The index of the part shown.
    property alias currentIndex: stack.currentIndex

    spacing: 0

    StackLayout {
        id: stack
        Layout.fillWidth: true
        Layout.fillHeight: true
    }
}
