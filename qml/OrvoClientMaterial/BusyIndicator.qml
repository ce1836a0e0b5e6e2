import QtQuick 2.15
import QtQuick.Controls 2.15 as Controls

// The style's busy indicator, still while it does not run. Stopped, Material's spinner only fades
// to transparent and goes on turning unseen, so the window draws frame after frame while nothing
// on screen changes; hidden, it stops. The control keeps its size, so a row it stands in does
// not move when work starts or ends.
Controls.BusyIndicator {
    id: control

    contentItem.visible: control.running
}
