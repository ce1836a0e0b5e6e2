import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0
import "../users"

// The filters above a work breakdown: text, tags (comma-separated) and the person responsible,
// with the tree's busy indicator. Typing pauses before it asks for the tree again; Enter and a
// picked person ask at once.
RowLayout {
    id: bar

    // The session whose users the person filter offers.
    property alias session: userFilter.session
    property bool busy: false
    readonly property alias text: textField.text
    readonly property alias tagText: tagField.text
    readonly property alias userGuid: userFilter.userGuid

    // The filters changed: the tree loads again.
    signal reloadRequested()

    spacing: 8

    TextField {
        id: textField
        objectName: "wbs.filter.text"
        Accessible.name: qsTr("Suchen")
        placeholderText: qsTr("Suchen")
        Layout.fillWidth: true
        selectByMouse: true
        onTextEdited: filterDelay.restart()
        onAccepted: bar.reloadRequested()
    }
    TextField {
        id: tagField
        objectName: "wbs.filter.tags"
        Accessible.name: qsTr("Schlagwörter")
        // The hint fits the field; the way to name several shows while the pointer rests on it.
        placeholderText: qsTr("Schlagwörter")
        ToolTip.text: qsTr("Schlagwörter, mit Komma getrennt")
        ToolTip.visible: hovered
        hoverEnabled: true
        Layout.preferredWidth: 220
        selectByMouse: true
        onTextEdited: filterDelay.restart()
        onAccepted: bar.reloadRequested()
    }
    UserPicker {
        id: userFilter
        objectName: "wbs.filter.user"
        label: qsTr("Verantwortlich")
        Accessible.name: label
        Layout.preferredWidth: 260
        onUserGuidChanged: bar.reloadRequested()
    }
    BusyIndicator {
        objectName: "wbs.busy"
        Accessible.name: qsTr("Wird geladen")
        running: bar.busy
        visible: running
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
    }

    // Typing pauses before the tree loads again.
    Timer {
        id: filterDelay
        interval: 300
        onTriggered: bar.reloadRequested()
    }
}
