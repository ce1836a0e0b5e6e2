import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The tasks and projects the invoice covers without billing them, each in short with a button
// that takes it off the list.
ColumnLayout {
    id: incognito

    property var invoice: null
    property bool readOnly: false
    readonly property int count: entries.count

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    spacing: 2

    Label {
        text: qsTr("Nicht verrechenbare Aufwände")
        font.bold: true
    }

    Repeater {
        id: entries
        model: incognito.invoice ? incognito.invoice.incognitoLineItems : []

        delegate: RowLayout {
            required property var modelData
            required property int index

            InvoiceObjectView {
                name: "invoice.incognito." + index
                guid: modelData.guid
                project: modelData.entityType === "project"
                onOpenTaskRequested: incognito.openTaskRequested(guid)
                onOpenProjectRequested: incognito.openProjectRequested(guid)
            }
            ToolButton {
                objectName: "invoice.incognito." + index + ".remove"
                text: "✕"
                Accessible.name: qsTr("Wieder verrechnen")
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                visible: !incognito.readOnly
                // The row goes with the list; the click finishes first.
                onClicked: {
                    const guid = modelData.guid
                    Qt.callLater(function () { incognito.invoice.removeIncognitoLineItems([guid]) })
                }
            }
        }
    }
}
