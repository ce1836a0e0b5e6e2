import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// The lines of an invoice or offer, one row each, reordered by their drag handles. Below them an
// area that adds an empty line on a click, or a line filled from a task or project dropped on it.
// Checked rows are removed together or, on an invoice, set as efforts not to bill.
ColumnLayout {
    id: lines

    property var invoice: null
    property bool readOnly: false
    readonly property bool offer: invoice !== null && invoice.invoiceOfferStyle
    // The LineItems the user checked.
    property var checkedLines: []

    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)

    function setChecked(line, checked) {
        const others = lines.checkedLines.filter(function (each) { return each !== line })
        lines.checkedLines = checked ? others.concat([line]) : others
    }
    function removeChecked() {
        const chosen = lines.checkedLines
        lines.checkedLines = []
        chosen.forEach(function (line) { lines.invoice.removeLineItem(line) })
    }
    // The line's tasks and projects go to the efforts the invoice covers without billing them.
    function setCheckedNonBillable() {
        const chosen = lines.checkedLines
        lines.checkedLines = []
        chosen.forEach(function (line) {
            for (let i = 0; i < line.referencedTasks.length; ++i)
                lines.invoice.addIncognitoLineItem(line.referencedTasks[i], EntitySemantics.EntityTask)
            for (let j = 0; j < line.referencedProjects.length; ++j)
                lines.invoice.addIncognitoLineItem(line.referencedProjects[j], EntitySemantics.EntityProject)
            lines.invoice.removeLineItem(line)
        })
    }

    spacing: 0
    onInvoiceChanged: checkedLines = []

    Repeater {
        id: rows
        model: lines.invoice ? lines.invoice.lineItemModel : null

        delegate: LineItemDelegate {
            required property var object
            required property int index
            name: "invoice.line." + index
            line: object
            rowIndex: index
            rowCount: rows.count
            invoice: lines.invoice
            readOnly: lines.readOnly
            checked: lines.checkedLines.indexOf(object) >= 0
            Layout.fillWidth: true
            onCheckToggled: function (checked) { lines.setChecked(object, checked) }
            onMoveRequested: function (to) { lines.invoice.moveLineItem(index, to) }
            onOpenTaskRequested: lines.openTaskRequested(guid)
            onOpenProjectRequested: lines.openProjectRequested(guid)
            onCommentRequested: {
                commentDialog.line = object
                commentDialog.edit()
            }
            onTaxesRequested: {
                taxDialog.line = object
                taxDialog.edit()
            }
        }
    }

    // A click adds an empty line; a task or project dropped here adds a line filled from it.
    Button {
        id: addArea
        objectName: "invoice.lines.add"
        text: dropArea.containsDrag ? qsTr("Hier ablegen") : qsTr("Neue Zeile")
        Accessible.name: qsTr("Neue Zeile")
        flat: true
        visible: !lines.readOnly
        enabled: lines.invoice !== null
        Layout.fillWidth: true
        onClicked: lines.invoice.newLineItem()

        DropArea {
            id: dropArea
            objectName: "invoice.lines.drop"
            anchors.fill: parent
            keys: ["DragTypeTask", "DragTypeProject"]
            onDropped: function (drop) {
                const guid = drop.source ? drop.source.dragGuid : undefined
                if (!guid)
                    return
                if (drop.keys.indexOf("DragTypeProject") >= 0)
                    lines.invoice.newLineItemFromProject(guid)
                else
                    lines.invoice.newLineItemFromTask(guid)
                drop.acceptProposedAction()
            }
        }
        Rectangle {
            anchors.fill: parent
            visible: dropArea.containsDrag
            color: "transparent"
            border.color: Material.accent
            border.width: 2
            radius: 4
        }
    }

    RowLayout {
        visible: !lines.readOnly
        Button {
            id: bulk
            objectName: "invoice.lines.bulk"
            text: qsTr("Aktion auf markierte Zeilen")
            Accessible.name: text
            enabled: lines.checkedLines.length > 0
            onClicked: bulkMenu.open()

            Menu {
                id: bulkMenu
                objectName: "invoice.lines.bulk.menu"
                y: bulk.height

                MenuItem {
                    objectName: "invoice.lines.bulk.remove"
                    text: qsTr("Zeilen löschen")
                    Accessible.name: text
                    onTriggered: lines.removeChecked()
                }
                MenuItem {
                    objectName: "invoice.lines.bulk.nonBillable"
                    text: qsTr("Als nicht verrechenbaren Aufwand setzen")
                    Accessible.name: text
                    visible: !lines.offer
                    height: visible ? implicitHeight : 0
                    onTriggered: lines.setCheckedNonBillable()
                }
            }
        }
    }

    LineItemCommentDialog {
        id: commentDialog
        name: "invoice.commentDialog"
    }
    LineItemTaxDialog {
        id: taxDialog
        name: "invoice.taxDialog"
        invoice: lines.invoice
    }
}
