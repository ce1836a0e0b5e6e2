import QtQuick 2.15

// A part of a PageStack that is made the first time it is shown and kept from then on, so its
// open editors and unsaved changes stay while the user works in another part. A part the user
// never opens is never made: it takes no memory and sends no request. The declaration inside
// is what the part shows; ids of the page around it reach into it only once it is made (item).
Loader {
    id: part

    // What the part shows, declared inside.
    default property Component content
    // Whether the user may see the part at all (a right); one not allowed is not made.
    property bool allowed: true
    // The part is the one its stack shows now.
    readonly property bool shown: parent !== null && parent.children[parent.currentIndex] === part
    // Set once the part was shown; it stays made.
    property bool opened: false

    onShownChanged: if (shown) opened = true
    sourceComponent: content
    active: allowed && (opened || shown)
}
