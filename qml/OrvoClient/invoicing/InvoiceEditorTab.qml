import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Controls.Material 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// One open editor's tab: its title and, while it holds unsaved changes, a mark
// ("<name>.unsaved").
TabButton {
    id: tab

    property OpenInvoice editor: null
    property string name
    property string title
    readonly property bool dirty: editor !== null && editor.dirtyObject.dirty

    objectName: name
    Accessible.name: dirty ? qsTr("%1, nicht gespeichert").arg(title) : title
    width: implicitWidth

    contentItem: RowLayout {
        spacing: 4
        Label {
            text: tab.title
            elide: Text.ElideRight
            Layout.maximumWidth: 200
        }
        Label {
            objectName: tab.name + ".unsaved"
            Accessible.name: qsTr("Ungespeicherte Änderungen")
            visible: tab.dirty
            text: "●"
            color: Material.accent
        }
    }
}
