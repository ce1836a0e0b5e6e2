import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0

// One linked object: its name and type, and the one step its state allows: flag a stored link
// for removal, undo the flag, or take back an addition not saved yet.
RowLayout {
    id: row

    property string page
    property LinksBackend backend: null
    property LinksItem item: null
    property bool writeAccess: false

    readonly property string rowName: page + ".row." + (item ? item.guid : "")

    function typeText(entityType) {
        switch (entityType) {
        case EntitySemantics.EntityTask: return qsTr("Aufgabe")
        case EntitySemantics.EntityProject: return qsTr("Projekt")
        case EntitySemantics.EntityUser: return qsTr("Benutzer")
        default: return ""
        }
    }

    objectName: rowName
    spacing: 8

    visible: item !== null

    Label {
        objectName: row.rowName + ".name"
        Layout.fillWidth: true
        elide: Text.ElideRight
        text: !row.item ? "" : row.item.name.length > 0 ? row.item.name : row.item.guid
        font.strikeout: row.item !== null && row.item.status === LinkSemantics.StatusRemove
        font.italic: row.item !== null && row.item.status === LinkSemantics.StatusAdd
        Accessible.name: text
    }

    Label {
        objectName: row.rowName + ".type"
        visible: text.length > 0
        text: row.item ? row.typeText(row.item.entityType) : ""
        Accessible.name: text
        opacity: 0.7
    }

    Button {
        objectName: row.rowName + ".action"
        visible: row.writeAccess
        flat: true
        text: !row.item ? "" : row.item.status === LinkSemantics.StatusRemove ? qsTr("Rückgängig")
              : row.item.status === LinkSemantics.StatusAdd ? qsTr("Zurücknehmen")
              : qsTr("Entfernen")
        Accessible.name: text
        onClicked: {
            if (row.item.status === LinkSemantics.StatusAdd)
                row.backend.removeLink(row.item.guid)
            else if (row.item.status === LinkSemantics.StatusRemove)
                row.item.status = LinkSemantics.StatusAttached
            else
                row.item.status = LinkSemantics.StatusRemove
        }
    }
}
