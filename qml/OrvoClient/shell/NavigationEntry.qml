import QtQuick 2.15

// One area of the navigation (see NavigationEntries.qml).
QtObject {
    // The German label, also the accessible name.
    property string label
    // The entry's objectName: "nav." and the area.
    property string name
    // The area's first page, relative to qml/OrvoClient/; empty while the area has none.
    property string page
    // False hides the entry (the user's rights forbid the area).
    property bool allowed: true
    // The control library's icon shown before the label (an OrvoIcon name); empty for none.
    property string icon
    // A count shown after the label (unread messages); nothing while 0.
    property int badge: 0
}
