import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// One step of the status timeline: the status's badge and name, and the day the document last
// reached it. A step not reached yet is faded.
Button {
    id: segment

    property int status: InvoiceSemantics.None
    property bool reached: false
    property bool current: false
    // The day of the editor's last history entry of the status, or empty.
    property string day

    flat: true
    highlighted: current
    opacity: reached ? 1 : 0.5
    text: orvoInvoiceSemantics.statusText(status)
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 8
        InvoiceStatusBadge {
            status: segment.status
            size: 20
        }
        ColumnLayout {
            spacing: 0
            Label {
                text: segment.text
                font.bold: segment.current
            }
            Label {
                objectName: segment.objectName + ".day"
                text: segment.day
                visible: text !== ""
                font.pixelSize: 11
                opacity: 0.7
            }
        }
    }
}
