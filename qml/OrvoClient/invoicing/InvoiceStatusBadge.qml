import QtQuick 2.15
import OrvoClientMaterial 1.0

// The status of an invoice or offer as a small badge: a rounded rectangle in the status's colour
// with its icon drawn faintly over it, in the text colour that reads on that colour. The status
// text is the badge's accessible name, so a list row can be told apart without the colour.
Rectangle {
    id: badge

    // An InvoiceSemantics.Status value.
    property int status: 0
    property real size: 24

    implicitWidth: size
    implicitHeight: size
    radius: size / 4
    color: orvoInvoiceSemantics.colorFromStatus(status)
    Accessible.role: Accessible.Graphic
    Accessible.name: orvoInvoiceSemantics.statusText(status)

    OrvoIcon {
        anchors.centerIn: parent
        size: badge.size * 0.75
        name: orvoInvoiceSemantics.iconSourceFromStatus(badge.status)
        color: orvoPalette.textColor(badge.color)
        opacity: 0.35
    }
}
