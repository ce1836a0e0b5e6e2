import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// One tax of a tax list: whether it applies, its rate in percent and its name. A read-only row
// (a business's own tax offered in an invoice) can only be ticked or unticked. Giving the row
// the focus puts it into the rate.
//
// Controls: "<name>.active", "<name>.percent", "<name>.name", "<name>.remove".
FocusScope {
    id: row

    property Tax tax: null
    property bool showCheckbox: false
    property bool readonly: false
    // Prefix of the controls' objectNames.
    property string name: "tax"

    signal removeTax()

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    RowLayout {
        id: layout
        spacing: 12

        CheckBox {
            objectName: row.name + ".active"
            Accessible.name: qsTr("Aktiv")
            visible: row.showCheckbox
            checked: row.tax !== null && row.tax.active
            Layout.preferredWidth: 42
            // The click has already turned the box: hand it on and follow the tax again.
            onToggled: {
                row.tax.active = checked
                checked = Qt.binding(function() { return row.tax !== null && row.tax.active })
            }
        }

        RowLayout {
            spacing: 4
            Layout.alignment: Qt.AlignTop
            TextField {
                id: percent
                objectName: row.name + ".percent"
                Accessible.name: placeholderText
                placeholderText: qsTr("Rate")
                focus: true
                readOnly: row.readonly
                horizontalAlignment: TextInput.AlignRight
                selectByMouse: true
                text: row.tax ? row.tax.percentText : ""
                Layout.preferredWidth: 54
                onActiveFocusChanged: if (activeFocus) selectAll()
                onEditingFinished: if (row.tax) row.tax.percentText = text
            }
            Label { text: "%" }
        }

        ColumnLayout {
            spacing: 2
            Layout.preferredWidth: 180
            TextField {
                objectName: row.name + ".name"
                Accessible.name: placeholderText
                placeholderText: qsTr("Steuername")
                readOnly: row.readonly
                selectByMouse: true
                text: row.tax ? row.tax.name : ""
                Layout.fillWidth: true
                onEditingFinished: if (row.tax) row.tax.name = text
            }
            Label {
                text: qsTr("z.B. USt.")
                opacity: 0.6
                font.pixelSize: 11
            }
        }

        ToolButton {
            objectName: row.name + ".remove"
            Accessible.name: qsTr("Steuer löschen")
            visible: !row.readonly
            icon.source: "qrc:/OrvoClientMaterial/icons/community/delete-outline.svg"
            ToolTip.visible: hovered
            ToolTip.text: Accessible.name
            Layout.alignment: Qt.AlignTop
            onClicked: row.removeTax()
        }
    }
}
