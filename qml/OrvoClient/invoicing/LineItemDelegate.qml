import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

// One line of an invoice or offer: drag handle and check box, the name, a comment, quantity and
// rate (with the line's taxes in short below), its taxes, its sum, and what it bills: the task or
// project it was filled from, or for an offer what a project made of the offer creates from it.
// Quantity and rate are read in German when the field is left. A read-only row only shows.
//
// Controls: "<name>.handle", ".check", ".name", ".comment", ".quantity", ".rate", ".taxesShorthand",
// ".taxes", ".sum", ".reference", ".spawnAs", ".expand".
Item {
    id: row

    property LineItem line: null
    property var invoice: null
    property string name: "line"
    property int rowIndex: 0
    property int rowCount: 0
    property bool readOnly: false
    property bool checked: false
    readonly property bool offer: invoice !== null && invoice.invoiceOfferStyle
    readonly property string currency: orvoLocaleSemantics.currencySymbol()
    // The vertical shift while the row is dragged by its handle.
    property real dragOffset: 0

    signal checkToggled(bool checked)
    signal moveRequested(int to)
    signal openTaskRequested(string guid)
    signal openProjectRequested(string guid)
    // The list's one comment dialog or tax dialog is to edit this line.
    signal commentRequested()
    signal taxesRequested()

    objectName: name
    implicitHeight: content.implicitHeight + 8
    implicitWidth: content.implicitWidth
    z: handleArea.drag.active ? 1 : 0

    // The row the handle was let go over, counted in rows of this row's height.
    function dropRow() {
        const steps = Math.round(row.dragOffset / Math.max(1, row.height))
        return Math.max(0, Math.min(row.rowCount - 1, row.rowIndex + steps))
    }

    // Three rows, so that a line fits the page beside the finder at the window's default size:
    // what the line is, then what it costs, then what it bills (only when it bills something).
    ColumnLayout {
        id: content
        width: parent.width
        y: 4 + row.dragOffset
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            OrvoIcon {
                id: handle
                objectName: row.name + ".handle"
                name: "community/drag"
                size: 20
                visible: !row.readOnly
                Layout.alignment: Qt.AlignVCenter

                MouseArea {
                    id: handleArea
                    anchors.fill: parent
                    cursorShape: Qt.SizeVerCursor
                    property real startY: 0
                    onPressed: function (mouse) { startY = mapToItem(row, 0, mouse.y).y }
                    onPositionChanged: function (mouse) { row.dragOffset = mapToItem(row, 0, mouse.y).y - startY }
                    onReleased: {
                        const to = row.dropRow()
                        row.dragOffset = 0
                        if (to !== row.rowIndex)
                            row.moveRequested(to)
                    }
                    onCanceled: row.dragOffset = 0
                }
            }
            CheckBox {
                id: check
                objectName: row.name + ".check"
                Accessible.name: qsTr("Zeile markieren")
                visible: !row.readOnly
                checked: row.checked
                onToggled: row.checkToggled(checked)
            }
            TextArea {
                id: nameField
                objectName: row.name + ".name"
                Accessible.name: qsTr("Name")
                placeholderText: qsTr("Name")
                text: row.line ? row.line.name : ""
                readOnly: row.readOnly
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                Layout.fillWidth: true
                Layout.minimumWidth: 160
                // Tab goes on to the next field, as in every other field of the row.
                Keys.onTabPressed: function (event) {
                    nextItemInFocusChain().forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                }
                onTextChanged: {
                    if (row.line && row.line.name !== text)
                        row.line.name = text
                }
            }
            ToolButton {
                objectName: row.name + ".comment"
                Accessible.name: qsTr("Zeile kommentieren")
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                icon.source: "qrc:/OrvoClientMaterial/icons/community/comment-text-outline.svg"
                visible: !row.readOnly
                highlighted: row.line !== null && row.line.description !== ""
                onClicked: row.commentRequested()
            }
            ToolButton {
                objectName: row.name + ".expand"
                Accessible.name: qsTr("Zeile durch Unteraufgaben ersetzen")
                ToolTip.text: Accessible.name
                ToolTip.visible: hovered
                icon.source: "qrc:/OrvoClientMaterial/icons/community/arrow-expand-all.svg"
                visible: !row.offer && !row.readOnly && row.line !== null && row.line.deep
                enabled: row.invoice !== null
                onClicked: {
                    const project = row.line.referencedProjects[0]
                    row.invoice.buildFromSource(project, project)
                }
            }
        }

        // Below the name: quantity, rate, taxes and the line's sum at the right.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: nameField.x
            spacing: 8

            LineItemNumberField {
                objectName: row.name + ".quantity"
                label: qsTr("Menge")
                shown: row.line ? row.line.quantityText : ""
                readOnly: row.readOnly
                onTyped: function (text) { row.line.quantityText = text }
            }
            // The rate reads as German money does: the amount, then the currency.
            ColumnLayout {
                spacing: 0
                RowLayout {
                    spacing: 4
                    LineItemNumberField {
                        objectName: row.name + ".rate"
                        label: qsTr("Preis")
                        shown: row.line ? row.line.rateText : ""
                        readOnly: row.readOnly
                        onTyped: function (text) { row.line.rateText = text }
                    }
                    Label {
                        text: row.currency
                    }
                }
                Label {
                    objectName: row.name + ".taxesShorthand"
                    text: row.line ? row.line.taxesShorthand : ""
                    font.pixelSize: 10
                    visible: text !== ""
                }
            }
            Button {
                objectName: row.name + ".taxes"
                text: qsTr("Steuern")
                Accessible.name: text
                ToolTip.text: qsTr("Steuern der Zeile festlegen")
                ToolTip.visible: hovered
                flat: true
                visible: !row.readOnly
                onClicked: row.taxesRequested()
            }
            Label {
                objectName: row.name + ".sum"
                text: row.line ? row.line.sumCostText + "\u00a0" + row.currency : ""
                Accessible.name: text
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth
            }
        }

        LineItemReference {
            id: reference
            name: row.name
            line: row.line
            offer: row.offer
            readOnly: row.readOnly
            visible: shown
            Layout.leftMargin: nameField.x
            Layout.maximumWidth: content.width - nameField.x
            onOpenTaskRequested: row.openTaskRequested(guid)
            onOpenProjectRequested: row.openProjectRequested(guid)
        }
    }
}
